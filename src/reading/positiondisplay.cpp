/*
 * Formats the caret's line and byte column for display and reads the line back, so the part before
 * the colon has to remain a plain integer.
 */
#include "reading/positiondisplay.h"

#include "common/text.h"
#include "reading/texts.h"

namespace lumora {

QString positionDisplayText(int line, QStringView lineBeforeCaret)
{
    return readingtexts::position(line, text::gbLength(lineBeforeCaret) + 1);
}

int positionDisplayLine(QStringView display)
{
    const qsizetype colon = display.indexOf(u':');
    if (colon < 0)
        return 0;
    bool ok = false;
    const int line = display.left(colon).trimmed().toInt(&ok);
    return ok ? line : 0;
}

} // namespace lumora
