#include "app/windowplacement.h"

#include "settings/settingsfile.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace lumora {

namespace {

const QString kSection = QStringLiteral("Window");
const QString kGeometry = QStringLiteral("Geometry");
const QString kMaximised = QStringLiteral("Maximized");
const QString kSplitter = QStringLiteral("Splitter");

// "a,b,c" as integers; none when a part is not a number.
std::optional<QList<int>> numbers(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        out.append(n);
    }
    return out;
}

QString joined(const QList<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

} // namespace

WindowPlacement WindowPlacement::read(const SettingsFile& settings)
{
    WindowPlacement p;
    const auto g = numbers(settings.readText(kSection, kGeometry));
    if (g && g->size() == 4 && (*g)[2] > 0 && (*g)[3] > 0)
        p.normal = QRect((*g)[0], (*g)[1], (*g)[2], (*g)[3]);
    p.maximised = settings.readBool(kSection, kMaximised, true);
    const auto s = numbers(settings.readText(kSection, kSplitter));
    if (s && std::all_of(s->begin(), s->end(), [](int v) { return v >= 0; }))
        p.splitter = *s;
    return p;
}

bool WindowPlacement::write(SettingsFile& settings) const
{
    const QList<int> g{normal.x(), normal.y(), normal.width(), normal.height()};
    return (!normal.isValid() || settings.writeText(kSection, kGeometry, joined(g)))
           && settings.writeBool(kSection, kMaximised, maximised)
           && (splitter.isEmpty() || settings.writeText(kSection, kSplitter, joined(splitter)));
}

QRect fitInto(const QRect& window, const QRect& available)
{
    if (!window.isValid() || !available.isValid())
        return window;
    QRect r(window.topLeft(), window.size().boundedTo(available.size()));
    r.moveLeft(std::clamp(r.left(), available.left(), available.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), available.top(), available.bottom() - r.height() + 1));
    return r;
}

} // namespace lumora
