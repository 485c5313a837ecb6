#pragma once

#include "cli/command.h"

#include <QString>
#include <QStringList>

namespace lumora::cli {

/** The commands, in the order the help lists them. */
QStringList commandNames();

/** The usage line of one command (without "usage: "), empty for an unknown name. */
QString commandUsage(const QString& command);

/** Every usage line, joined by " | " (after a usage error of the whole line). */
QString allUsages();

/** The commands of a group ("drafts" gives "drafts list", "drafts show", ...), empty when it is none. */
QStringList groupCommands(const QString& group);

/** What lumora-cli COMMAND --help prints: its usage line, then what it does. */
QString commandHelp(const QString& command);

/** What lumora-cli GROUP --help prints: the usage lines of its commands. */
QString groupHelp(const QString& group);

/** What lumora-cli --help prints: every usage line, the exit codes and the environment. */
QString programHelp();

/** What lumora-cli --version prints. */
QString versionText();

} // namespace lumora::cli
