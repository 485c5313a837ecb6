#include "support/lumoraprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace lumora::test {

std::unique_ptr<QProcess> startLumora(const QProcessEnvironment& extra, const QStringList& arguments)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(extra);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), arguments);
    if (!p->waitForStarted(5000))
        return nullptr;
    return p;
}

void endLumora(QProcess& lumora)
{
    if (lumora.state() == QProcess::NotRunning)
        return;
    lumora.terminate();
    if (!lumora.waitForFinished(5000)) {
        lumora.kill();
        lumora.waitForFinished(2000);
    }
}

QString xdotool(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // xdotool 3.20160805 (Debian 12) ends a search with an X error when any window of the display is
    // destroyed while it looks at it (BadWindow), and prints nothing: to a caller the windows it looks for
    // seem gone. A search only reads, so it is asked again; other commands are not, as they may have
    // acted before the error.
    const bool search = arguments.value(0) == QLatin1String("search");
    for (int attempt = 0;; ++attempt) {
        QProcess p;
        if (!environment.isEmpty())
            p.setProcessEnvironment(environment);
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(10000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (!search || attempt == 20 || !p.readAllStandardError().contains("BadWindow"))
            return out;
        QThread::msleep(5);
    }
}

QString mainWindowOf(qint64 pid)
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QStringLiteral("专业版")})
        .section(QLatin1Char('\n'), 0, 0);
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return condition();
}

} // namespace lumora::test
