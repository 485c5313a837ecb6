#pragma once

#include <QStringList>

namespace lumora::cli {

/**
 * lumora-cli remote text|file|draft|stop|loop|play|status ...: tells the running window what to do over
 * this user's session bus. Returns the exit code (0 done, 1 failed or no window running, 2 bad usage).
 */
int runRemote(const QStringList& args);

} // namespace lumora::cli
