#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace lumora::test {

/**
 * The real lumora program of the build (LUMORA_BUILD_DIR) started with this process's environment on the
 * harness's X server (QT_QPA_PLATFORM removed), extra variables added, with arguments on its command line.
 * Null when it does not start.
 */
std::unique_ptr<QProcess> startLumora(const QProcessEnvironment& extra = {}, const QStringList& arguments = {});
/** Ends a program started by startLumora: terminate, then kill when it does not end within 5 s. */
void endLumora(QProcess& lumora);
/**
 * Runs xdotool with arguments (in environment, when one is given); returns its standard output, trimmed. A
 * search that a window destroyed meanwhile broke off is run again.
 */
QString xdotool(const QStringList& arguments, const QProcessEnvironment& environment = {});
/** The id of the visible main window of process pid; empty when it has none (yet). */
QString mainWindowOf(qint64 pid);
/** utime + stime of process pid, in seconds; -1 when it cannot be read. */
double cpuSeconds(qint64 pid);
/** Calls condition until it holds, letting events run between calls, for at most ms milliseconds. */
bool waitUntil(const std::function<bool()>& condition, int ms);

} // namespace lumora::test
