// libFuzzer target for the settings file's text: the input's front is the file's bytes, its last bytes
// pick a section, a key and a value to write. Reading any file must not crash, and an integer read writes
// back as itself. Writing a key must read back as written (blanks around it dropped, line breaks as
// blanks) and leave every other key's value as it was.
#include "settings/settingsfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

// Names as the seeds spell them, in other letter cases too, so that mutations keep hitting real keys.
const std::array<QString, 5> kSections{QStringLiteral("System"), QStringLiteral("SYSTEM"), QStringLiteral("character"),
                                       QStringLiteral("播放"), QStringLiteral("x")};
const std::array<QString, 6> kKeys{QStringLiteral("Delay2"), QStringLiteral("delay2"), QStringLiteral("reader1"),
                                   QStringLiteral("Rate"), QStringLiteral("音量"), QStringLiteral("k")};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r')); }

// What a read gives back for a written value.
QString expectedValue(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    qsizetype b = 0;
    qsizetype e = value.size();
    while (b < e && isBlank(value[b]))
        ++b;
    while (e > b && isBlank(value[e - 1]))
        --e;
    value = value.mid(b, e - b);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString& section = kSections[in.ConsumeIntegralInRange<std::size_t>(0, kSections.size() - 1)];
    const QString& key = kKeys[in.ConsumeIntegralInRange<std::size_t>(0, kKeys.size() - 1)];
    const std::size_t valueBytes = in.ConsumeIntegralInRange<std::size_t>(0, 40);
    const std::string fileBytes = in.ConsumeBytesAsString(in.remaining_bytes() > valueBytes
                                                              ? in.remaining_bytes() - valueBytes
                                                              : 0);
    const std::string valueText = in.ConsumeRemainingBytesAsString();
    const QString value = QString::fromUtf8(valueText.data(), qsizetype(valueText.size()));

    const SettingsText file(QByteArray::fromStdString(fileBytes));
    constexpr std::size_t kPairs = kSections.size() * kKeys.size();
    std::array<std::optional<QString>, kPairs> before;
    for (std::size_t i = 0; i < kPairs; ++i) {
        before[i] = file.value(kSections[i / kKeys.size()], kKeys[i % kKeys.size()]);
        // An integer read is written back as the same integer.
        if (const std::optional<int> n = before[i] ? parseIniInteger(*before[i]) : std::nullopt;
            n && parseIniInteger(QString::number(*n)) != n)
            std::abort();
    }

    const SettingsText written(file.withValue(section, key, value));
    if (written.value(section, key) != expectedValue(value))
        std::abort();
    for (std::size_t i = 0; i < kPairs; ++i) {
        const QString& s = kSections[i / kKeys.size()];
        const QString& k = kKeys[i % kKeys.size()];
        if (s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        if (written.value(s, k) != before[i])
            std::abort();
    }
    return 0;
}
