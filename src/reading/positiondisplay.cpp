#include "reading/positiondisplay.h"

#include "common/text.h"

namespace lumora {

QString positionDisplayText(int line, QStringView lineBeforeCaret)
{
    return QStringLiteral("   %1:%2").arg(line).arg(text::gbLength(lineBeforeCaret) + 1);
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
