/*
 * Fallbacks that build the richer questions from the simpler pure virtual ones.
 */
#include "common/prompter.h"

#include <QCoreApplication>

namespace lumora {

Prompter::Answer Prompter::ask(const QString& text) { return confirm(text) ? Answer::Yes : Answer::No; }

QString Prompter::saveFileNameAndFilter(const QString& caption, const QString& folder, const QString& filter,
                                       QString* selectedFilter)
{
    // Set before the dialog runs, so even a cancelled one reports "A (*.a)" from "A (*.a);;B
    // (*.b)".
    if (selectedFilter)
        *selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return saveFileName(caption, folder, filter);
}

} // namespace lumora
