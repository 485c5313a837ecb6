#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace lumora::test {

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QStringList lines() const { return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts); }
};

/** The built lumora-cli. */
inline QString cliPath() { return qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora-cli"); }

/**
 * Runs lumora-cli with args in this process's environment (its LUMORA_HOME), input on standard input;
 * inChild, when given, runs in the child before the program starts (a resource limit, say); extraEnv
 * overrides variables of the environment (PATH, to choose which helper programs it finds). exitCode is
 * -1 when the program was ended by a signal.
 */
inline CliResult runCli(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60000,
                        const std::function<void()>& inChild = {}, const QProcessEnvironment& extraEnv = {})
{
    static QTemporaryDir runtime; // espeak-ng's sound library wants a runtime folder
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(extraEnv);
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(cliPath(), args);
    CliResult r;
    if (!p.waitForStarted())
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace lumora::test
