#pragma once

#include <QString>
#include <QStringList>

namespace lumora::cli {

/** The exit codes of every command: done, failed, bad usage. */
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/** The commands, in the order the help lists them. */
QStringList commandNames();

/** The usage line of one command (without "usage: "), empty for an unknown name. */
QString commandUsage(const QString& command);

/** What lumora-cli COMMAND --help prints: its usage line, then what it does and its options. */
QString commandHelp(const QString& command);

/** What lumora-cli --help prints: every usage line, the exit codes and the environment. */
QString programHelp();

/** What lumora-cli --version prints. */
QString versionText();

} // namespace lumora::cli
