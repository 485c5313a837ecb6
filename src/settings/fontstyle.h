#pragma once

#include <QString>
#include <QStringView>

namespace lumora {

/** The editor font's style as the settings key FontStyle stores it. */
struct FontStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const FontStyle&) const = default;
};

/**
 * The style text names: each of "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut" that occurs anywhere
 * in text (spelled so) switches that style on; order, brackets and other text do not matter. Never
 * fails: a text without any of the names is no style.
 */
FontStyle parseFontStyle(QStringView text);

/**
 * The text written for style: the names that are set, in the order bold, italic, underline, strike-out,
 * comma-separated without blanks in square brackets: "[]", "[fsBold]", "[fsBold,fsItalic]".
 */
QString fontStyleToText(const FontStyle& style);

} // namespace lumora
