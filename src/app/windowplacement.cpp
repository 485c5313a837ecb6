#include "app/windowplacement.h"

#include "settings/settingsfile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace lumora {

namespace {

const QString kSection = QStringLiteral("Window");
const QString kGeometry = QStringLiteral("Geometry");
const QString kMaximised = QStringLiteral("Maximized");
const QString kSplitter = QStringLiteral("Splitter");
// No screen is this large; within it a position plus a size still fits an int (QRect's right() and
// bottom(), the fitting's sums), which a value near INT_MAX in the file would overflow.
constexpr int kLargest = 1 << 24;

bool withinScreens(int v) { return v >= -kLargest && v <= kLargest; }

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
    if (g && g->size() == 4 && (*g)[2] > 0 && (*g)[3] > 0 && std::all_of(g->begin(), g->end(), withinScreens))
        p.normal = QRect((*g)[0], (*g)[1], (*g)[2], (*g)[3]);
    p.maximised = settings.readBool(kSection, kMaximised, true);
    const auto s = numbers(settings.readText(kSection, kSplitter));
    if (s && std::all_of(s->begin(), s->end(), [](int v) { return v >= 0 && v <= kLargest; }))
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

QMargins frameAtLeast(const QMargins& known, const QRect& available)
{
    const int border = available.width() / 100;
    const int title = std::max(available.height() / 20 - border, 0);
    return QMargins(std::max(known.left(), border), std::max(known.top(), title), std::max(known.right(), border),
                    std::max(known.bottom(), border));
}

QRect roomFor(const QRect& available, const QMargins& frame, qreal devicePixelRatio)
{
    if (!available.isValid())
        return QRect();
    const double r = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The toolkit rounds each position, size and margin from device to logical pixels and back, so a
    // logical value v stands for a device value in [(v - 0.5) r, (v + 0.5) r). The room takes the area at the
    // smallest and the frame at the largest device size they can stand for. The small tolerance keeps a
    // product such as 2.4 * 1.25 = 3 from landing a hair beside a whole pixel.
    constexpr double eps = 1e-9;
    const auto atLeast = [](double v) { return std::ceil(v - eps); };
    const auto smallest = [&](int v) { return atLeast((v - 0.5) * r); };
    const auto largest = [&](int v) { return atLeast((v + 0.5) * r) - 1; };
    const double areaLeft = smallest(available.left()), areaTop = smallest(available.top());
    const double areaRight = areaLeft + smallest(available.width());
    const double areaBottom = areaTop + smallest(available.height());
    const double left = std::max(areaLeft, largest(available.left())) + largest(frame.left());
    const double top = std::max(areaTop, largest(available.top())) + largest(frame.top());
    const double right = areaRight - largest(frame.right());
    const double bottom = areaBottom - largest(frame.bottom());
    // The contents at the first logical pixel at or after the room's edge, as large as fits: a logical
    // size s becomes round(s r) device pixels.
    const int x = int(atLeast(left / r));
    const int y = int(atLeast(top / r));
    const auto fitting = [&](double from, double to) { return int(atLeast((to - from + 0.5) / r)) - 1; };
    const int width = fitting(std::round(x * r), right);
    const int height = fitting(std::round(y * r), bottom);
    if (width <= 0 || height <= 0)
        return QRect();
    return QRect(x, y, width, height);
}

} // namespace lumora
