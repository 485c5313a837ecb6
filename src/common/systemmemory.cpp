/*
 * Turns the kernel's memory report into a total and a load percentage, and formats both for
 * display. systemMemory() reads the file and hands its text to parseMeminfo(), which looks up
 * single lines with meminfoValue() and so works on any given text.
 */
#include "common/systemmemory.h"

#include "common/texts.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// The value of a "Name:   12345 kB" line in kibibytes, or nothing.
std::optional<std::uint64_t> meminfoValue(const QByteArray& meminfo, const QByteArray& name)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The whole name must match, or "SwapCached" would answer for "Cached".
        if (colon <= 0 || line.left(colon).trimmed() != name)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const std::uint64_t value = parts.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

QString SystemMemory::physMemText() const
{
    QString digits = QString::number(totalBytes / 1024);
    // Working from the right keeps earlier positions valid: 2097152 gets commas at 4, then 1,
    // giving 2,097,152. Stopping at 0 avoids a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return commontexts::kilobytes(digits);
}

QString SystemMemory::loadText() const { return commontexts::percent(loadPercent); }

std::optional<SystemMemory> parseMeminfo(const QByteArray& meminfo)
{
    const std::optional<std::uint64_t> total = meminfoValue(meminfo, "MemTotal");
    if (!total || *total == 0)
        return std::nullopt;
    std::optional<std::uint64_t> available = meminfoValue(meminfo, "MemAvailable");
    if (!available) {
        available = meminfoValue(meminfo, "MemFree").value_or(0) + meminfoValue(meminfo, "Buffers").value_or(0)
                    + meminfoValue(meminfo, "Cached").value_or(0);
    }
    // The subtraction below is unsigned and would wrap if more were available than the total.
    const std::uint64_t free = std::min(*available, *total);
    SystemMemory out;
    out.totalBytes = *total * 1024;
    // Total 8000 with 5000 free gives 37.5, rounded to 38.
    out.loadPercent = int(std::lround(100.0 * double(*total - free) / double(*total)));
    return out;
}

SystemMemory systemMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMeminfo(file.readAll()).value_or(SystemMemory{});
}

} // namespace lumora
