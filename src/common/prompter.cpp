#include "common/prompter.h"

#include <QCoreApplication>

namespace lumora {

// The titles Qt's own message boxes would carry on this desktop, in the program's language.
QString warningTitle() { return QStringLiteral("警告"); }
QString informationTitle() { return QStringLiteral("信息"); }
QString confirmationTitle() { return QStringLiteral("确认"); }

} // namespace lumora
