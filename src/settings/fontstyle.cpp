/*
 * Turns a font style into bracketed text and back through four shared names, so what is written is
 * what the reader looks for.
 */
#include "settings/fontstyle.h"

#include <QStringList>

namespace lumora {

namespace {

const QString kBold = QStringLiteral("fsBold");
const QString kItalic = QStringLiteral("fsItalic");
const QString kUnderline = QStringLiteral("fsUnderline");
const QString kStrikeOut = QStringLiteral("fsStrikeOut");

} // namespace

FontStyle parseFontStyle(QStringView text)
{
    FontStyle style;
    // Each flag is a separate case-sensitive substring search. None of the four names occurs
    // inside another, so one name cannot switch on a second style.
    style.bold = text.contains(kBold);
    style.italic = text.contains(kItalic);
    style.underline = text.contains(kUnderline);
    style.strikeOut = text.contains(kStrikeOut);
    return style;
}

QString fontStyleToText(const FontStyle& style)
{
    QStringList names;
    if (style.bold)
        names.append(kBold);
    if (style.italic)
        names.append(kItalic);
    if (style.underline)
        names.append(kUnderline);
    if (style.strikeOut)
        names.append(kStrikeOut);
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace lumora
