#include "common/prompter.h"

#include <QCoreApplication>

namespace lumora {

// The titles Qt's own message boxes would carry on this desktop, in the program's language.
QString warningTitle() { return QStringLiteral("警告"); }
QString informationTitle() { return QStringLiteral("信息"); }
QString confirmationTitle() { return QStringLiteral("确认"); }

Prompter::Answer Prompter::ask(const QString& text) { return confirm(text) ? Answer::Yes : Answer::No; }

QString Prompter::saveFileNameAndFilter(const QString& caption, const QString& folder, const QString& filter,
                                       QString* selectedFilter)
{
    if (selectedFilter)
        *selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return saveFileName(caption, folder, filter);
}

} // namespace lumora
