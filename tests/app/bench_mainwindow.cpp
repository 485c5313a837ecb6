// Figures of the real program on the harness's X server: the time from start to the main window shown,
// with an empty database and with 10,000 drafts and 10,000 history rows, and the processor time the
// running program takes while idle (its timers must not keep a core busy). Prints, never fails on a
// slow machine. The idle window is 10 s; pass --idle-seconds=30 for the longer measurement by hand.
#include "support/lumoraprocess.h"
#include "support/tempdatafolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>

using namespace lumora;

namespace {

int idleSeconds()
{
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.startsWith(QLatin1String("--idle-seconds=")))
            return std::max(1, arg.mid(15).toInt());
    }
    return 10;
}

bool windowShown(qint64 pid) { return !test::mainWindowOf(pid).isEmpty(); }

/** The time the program's main thread has run, in ms (the first field of its schedstat, in ns). */
double mainThreadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return double(stat.readAll().split(' ').value(0).toLongLong()) / 1e6;
}

/** Empties the drafts and the history, then adds rows of each (in one transaction). */
void fillDatabase(const QString& path, int rows)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("delete from draft")));
        ASSERT_TRUE(q.exec(QStringLiteral("delete from history")));
        db.transaction();
        QSqlQuery draft(db);
        draft.prepare(QStringLiteral("insert into draft (name, memory, orderno) values (?, ?, ?)"));
        QSqlQuery history(db);
        history.prepare(QStringLiteral("insert into history (filename, opendate) values (?, ?)"));
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
        for (int i = 0; i < rows; ++i) {
            draft.addBindValue(QStringLiteral("广告%1").arg(i));
            draft.addBindValue(QStringLiteral("尊敬的顾客朋友们，欢迎光临本店，今日特价商品第%1号。").arg(i));
            draft.addBindValue(i);
            ASSERT_TRUE(draft.exec()) << draft.lastError().text().toStdString();
            history.addBindValue(QStringLiteral("/home/user/文稿/通知%1.txt").arg(i));
            history.addBindValue(base.addSecs(i).toString(Qt::ISODate));
            ASSERT_TRUE(history.exec()) << history.lastError().text().toStdString();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

struct Figures {
    double startMs = -1;
    // The time the main thread (which builds the window) ran until the window showed: steadier than the
    // wall time on a machine that other work shares.
    double startCpuMs = -1;
    double idlePercent = -1;
};

Figures measure(int rows, int idle)
{
    Figures out;
    test::TempDataFolder folder;
    fillDatabase(folder.databasePath(), rows);
    folder.writeSettings("[System]\r\nTts_information=1\r\n");
    QProcess lumora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("LUMORA_PROMPTER_LOG"), folder.path() + QStringLiteral("prompts.log"));
    lumora.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    lumora.start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), {});
    if (!lumora.waitForStarted(5000))
        return out;
    while (clock.elapsed() < 20000 && !windowShown(lumora.processId()))
        QThread::msleep(5);
    if (windowShown(lumora.processId())) {
        out.startMs = double(clock.nsecsElapsed()) / 1e6;
        out.startCpuMs = mainThreadCpuMs(lumora.processId());
        if (idle > 0) {
            QThread::sleep(1); // let the start settle
            const double before = test::cpuSeconds(lumora.processId());
            QThread::sleep(idle);
            const double after = test::cpuSeconds(lumora.processId());
            out.idlePercent = 100.0 * (after - before) / idle;
        }
    }
    lumora.terminate();
    if (!lumora.waitForFinished(5000)) {
        lumora.kill();
        lumora.waitForFinished(2000);
    }
    return out;
}

TEST(MainWindowBench, StartTimeAndIdleProcessorUse)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X server of scripts/test";
    const int idle = idleSeconds();
    for (int rows : {0, 10000}) {
        const Figures f = measure(rows, rows == 0 ? idle : 2);
        ASSERT_GE(f.startMs, 0) << "the window did not show";
        std::printf("[bench] lumora start to window shown, %5d drafts and %5d history rows: %7.1f ms\n", rows, rows,
                    f.startMs);
        std::printf("[bench] idle processor use over %2d s (%5d rows): %.2f %% of one core\n", rows == 0 ? idle : 2,
                    rows, f.idlePercent);
    }
    // The machine is shared: the fastest of nine alternating starts of each is the figure to compare (the
    // starts of one build differ by more than the rows cost, so a few are not enough). These only start.
    constexpr int kRounds = 9;
    double fastest[2] = {1e12, 1e12};
    double fastestCpu[2] = {1e12, 1e12};
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const Figures f = measure(k == 0 ? 0 : 10000, 0);
            if (f.startMs >= 0) {
                fastest[k] = std::min(fastest[k], f.startMs);
                fastestCpu[k] = std::min(fastestCpu[k], f.startCpuMs);
            }
        }
    }
    std::printf("[bench] fastest of %d starts: none %.1f ms, 10,000 drafts and history rows %.1f ms, ratio %.2f\n",
                kRounds, fastest[0], fastest[1], fastest[1] / fastest[0]);
    std::printf("[bench] main thread's processor time to window shown, least of %d: none %.1f ms, 10,000 drafts and history "
                "rows %.1f ms, ratio %.2f\n",
                kRounds, fastestCpu[0], fastestCpu[1], fastestCpu[1] / fastestCpu[0]);
}

} // namespace
