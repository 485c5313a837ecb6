#pragma once

#include <QString>
#include <QStringView>

namespace lumora {

/**
 * The position display of the first status panel: three blanks, the caret's line number, ":" and its
 * column, both counted from 1. lineBeforeCaret is the text of the caret's displayed line up to the
 * caret; the column is its length in GB18030 bytes plus 1.
 */
QString positionDisplayText(int line, QStringView lineBeforeCaret);

/**
 * The line number a command takes from the position display: the characters before its ":" as an
 * integer. 0 when the display holds no number there (nothing shown yet).
 */
int positionDisplayLine(QStringView display);

} // namespace lumora
