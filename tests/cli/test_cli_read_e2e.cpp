// lumora-cli read into a private PulseAudio null sink: the pause after "。" is heard as silence of its
// configured length, and Ctrl+C stops the reading after the segment.
#include "clirunner.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace lumora::test;

namespace {

constexpr std::int64_t kBlock = PulseServer::kRate / 100; // 10 ms
constexpr double kLoud = 0.01;

/** The longest run of quiet 10 ms blocks between the first and the last loud one, in milliseconds. */
int longestInnerSilenceMs(const QByteArray& pcm)
{
    const std::int64_t blocks = PulseServer::frames(pcm) / kBlock;
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (std::int64_t b = 0; b < blocks; ++b) {
        if (PulseServer::rms(pcm, b * kBlock, kBlock) > kLoud) {
            if (first < 0)
                first = b;
            last = b;
        }
    }
    std::int64_t best = 0;
    std::int64_t run = 0;
    for (std::int64_t b = first; first >= 0 && b <= last; ++b) {
        if (PulseServer::rms(pcm, b * kBlock, kBlock) > kLoud) {
            run = 0;
        } else {
            best = std::max(best, ++run);
        }
    }
    return static_cast<int>(best * 10);
}

bool setFullStopDelay(const QString& database, int ms)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e"));
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("update delaytime set delaytime = ? where descript = ?"));
            q.addBindValue(ms);
            q.addBindValue(QStringLiteral("。"));
            ok = q.exec() && q.numRowsAffected() == 1;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e"));
    return ok;
}

class CliRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("LUMORA_AUDIO");
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
    }
    QString writeText(const QString& text)
    {
        const QString path = folder.path() + QStringLiteral("in.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }

    PulseServer server;
    TempDataFolder folder;
};

} // namespace

TEST_F(CliRead, PauseAfterFullStopIsSilenceOfItsConfiguredLength)
{
    const QString file = writeText(QStringLiteral("你好。欢迎"));
    int gaps[2] = {0, 0};
    const int delays[2] = {0, 1500};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(setFullStopDelay(folder.databasePath(), delays[i]));
        ASSERT_TRUE(server.startRecording());
        QThread::msleep(200);
        const CliResult r = runCli({QStringLiteral("read"), file});
        QThread::msleep(300);
        const QByteArray pcm = server.stopRecording();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_GT(PulseServer::rms(pcm), 0.001) << "nothing was heard";
        gaps[i] = longestInnerSilenceMs(pcm);
    }
    std::printf("silence between the segments: %d ms with the pause at 0 ms, %d ms with it at 1500 ms; "
                "the pause adds %d ms\n",
                gaps[0], gaps[1], gaps[1] - gaps[0]);
    EXPECT_GE(gaps[1], 1500);
    EXPECT_NEAR(gaps[1] - gaps[0], 1500, 150);
}

TEST_F(CliRead, InterruptStopsAfterTheSegment)
{
    const QString file = writeText(QStringLiteral("你好。").repeated(30));
    ASSERT_TRUE(server.startRecording());
    QProcess p;
    p.start(cliPath(), {QStringLiteral("read"), file});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (PulseServer::firstLoudFrame(server.recorded(), kLoud) < 0 && timer.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_LT(timer.elapsed(), 10000) << "nothing was heard";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    timer.restart();
    ASSERT_TRUE(p.waitForFinished(5000)); // the whole text would take more than 30 seconds
    const qint64 stoppedAfter = timer.elapsed();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::printf("the reading ended %lld ms after Ctrl+C\n", static_cast<long long>(stoppedAfter));
}
