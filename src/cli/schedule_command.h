#pragma once

#include <QStringList>

namespace lumora::cli {

/**
 * lumora-cli schedule list|add|remove|enable|disable|log ...: args are the arguments after "schedule".
 * Returns the exit code (0 done, 1 failed, 2 bad usage). Safe while the window runs: each command is one
 * transaction on draft.dat, which waits while the window writes.
 */
int runSchedule(const QStringList& args);

} // namespace lumora::cli
