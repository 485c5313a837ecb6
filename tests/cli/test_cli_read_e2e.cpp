// lumora-cli read into a private PulseAudio null sink: the pause after "。" is heard as silence of its
// configured length, Ctrl+C stops the reading after the segment, and the rendering as read (export --as-read)
// has the length and the pauses of the reading heard.
#include "clirunner.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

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
    /** Starts `lumora-cli read` on a long text and returns once its voice is heard on the sink. */
    void startLongReadingUntilHeard(QProcess& p)
    {
        const QString file = writeText(QStringLiteral("你好。").repeated(30));
        ASSERT_TRUE(server.startRecording());
        p.start(cliPath(), {QStringLiteral("read"), file});
        ASSERT_TRUE(p.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (PulseServer::firstLoudFrame(server.recorded(), kLoud) < 0 && timer.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_LT(timer.elapsed(), 10000) << "nothing was heard";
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

/**
 * Where the sound starts and ends, where each pause of 250 ms or more inside it starts and where the sound starts
 * again after it, in seconds from the start.
 */
struct Heard {
    double start = -1;
    double end = -1;
    std::vector<double> pauses;
    std::vector<double> resumes;
};

Heard hear(const QByteArray& pcm)
{
    Heard h;
    const std::int64_t blocks = PulseServer::frames(pcm) / kBlock;
    std::int64_t quiet = 0;
    for (std::int64_t b = 0; b < blocks; ++b) {
        if (PulseServer::rms(pcm, b * kBlock, kBlock) <= kLoud) {
            ++quiet;
            continue;
        }
        const double t = double(b) / 100.0;
        if (h.start < 0)
            h.start = t;
        else if (quiet >= 25) {
            h.pauses.push_back(h.end - h.start);
            h.resumes.push_back(t - h.start);
        }
        h.end = t + 0.01;
        quiet = 0;
    }
    return h;
}

/** The samples of a 44.1 kHz 16-bit stereo WAV, as the monitor records them. */
QByteArray wavData(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const qsizetype data = bytes.indexOf("data");
    return data < 0 ? QByteArray() : bytes.mid(data + 8);
}

TEST_F(CliRead, TheRenderingAsReadHasTheLengthAndPausesOfTheReadingHeard)
{
    // The delivered table: 400 ms after ，, 800 ms after 。 and ！; "※" waits 800 ms.
    const QString file = writeText(QStringLiteral("欢迎光临，本店今天开业。※全场商品八折优惠！请您选购。"));
    ASSERT_TRUE(server.startRecording());
    QThread::msleep(200);
    const CliResult r = runCli({QStringLiteral("read"), file});
    QThread::msleep(300);
    const QByteArray recorded = server.stopRecording();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = folder.path() + QStringLiteral("as-read.wav");
    const CliResult e = runCli({QStringLiteral("export"), QStringLiteral("--as-read"), QStringLiteral("--format"),
                                QStringLiteral("31"), file, out});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString();

    const Heard live = hear(recorded);
    const Heard rendered = hear(wavData(out));
    ASSERT_GE(live.start, 0) << "nothing was heard";
    const double liveLength = live.end - live.start;
    const double renderedLength = rendered.end - rendered.start;
    std::printf("heard %.3f s, rendered %.3f s; pauses at", liveLength, renderedLength);
    for (std::size_t i = 0; i < live.pauses.size(); ++i)
        std::printf(" %.3f/%.3f", live.pauses[i], i < rendered.pauses.size() ? rendered.pauses[i] : -1.0);
    std::printf(" s\n");
    EXPECT_NEAR(renderedLength, liveLength, 0.02 * liveLength);
    // After ，, after 。 with the "※" wait of the next segment, after ！ (the last 。 ends the sound).
    ASSERT_EQ(live.pauses.size(), 3u);
    ASSERT_EQ(rendered.pauses.size(), live.pauses.size());
    // Each pause and each restart after it where the file has it, from the first sound on: the reading takes the
    // output's latency off its waits, so the silence heard is the table's.
    double longer = 0;
    for (std::size_t i = 0; i < live.pauses.size(); ++i) {
        EXPECT_NEAR(rendered.pauses[i], live.pauses[i], 0.050) << "pause " << i;
        EXPECT_NEAR(rendered.resumes[i], live.resumes[i], 0.050) << "the sound after pause " << i;
        longer += (live.resumes[i] - live.pauses[i]) - (rendered.resumes[i] - rendered.pauses[i]);
    }
    std::printf("each pause heard %.0f ms longer than rendered on average\n", longer / 3.0 * 1000);
}

/** A WAV image of seconds of a 440 Hz tone, 44.1 kHz 16-bit stereo. */
QByteArray toneWav(double seconds)
{
    const auto frames = static_cast<quint32>(seconds * 44100);
    QByteArray data;
    for (quint32 i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
        for (int c = 0; c < 2; ++c) {
            data.append(static_cast<char>(v & 0xff));
            data.append(static_cast<char>((v >> 8) & 0xff));
        }
    }
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(176400) + u16(4) +
           u16(16) + "data" + u32(data.size()) + data;
}

TEST_F(CliRead, TheRenderingWithMusicIsTheSameFileEveryTime)
{
    const QString file = writeText(QStringLiteral("欢迎光临，※本店今天开业。"));
    QDir(folder.path()).mkpath(QStringLiteral("music"));
    for (const char* name : {"b.wav", "a.wav"}) {
        QFile f(folder.path() + QStringLiteral("music/") + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toneWav(2.0));
    }
    QByteArray wav[2], mp3[2];
    for (int i = 0; i < 2; ++i) {
        // The same name in two folders: the MP3's title tag is its file name.
        QDir(folder.path()).mkpath(QStringLiteral("run%1").arg(i));
        const QString out = folder.path() + QStringLiteral("run%1/music.mp3").arg(i);
        const CliResult e = runCli({QStringLiteral("export"), QStringLiteral("--as-read"), QStringLiteral("--music"),
                                    folder.path() + QStringLiteral("music"), QStringLiteral("--music-volume"),
                                    QStringLiteral("50"), QStringLiteral("--reading-volume"), QStringLiteral("20"), file,
                                    out});
        ASSERT_EQ(e.exitCode, 0) << e.err.toStdString();
        QFile w(folder.path() + QStringLiteral("run%1/music.wav").arg(i));
        QFile m(out);
        ASSERT_TRUE(w.open(QIODevice::ReadOnly) && m.open(QIODevice::ReadOnly));
        wav[i] = w.readAll();
        mp3[i] = m.readAll();
    }
    EXPECT_GT(wav[0].size(), 1000);
    EXPECT_TRUE(wav[0] == wav[1]) << "the WAV differs between two runs";
    EXPECT_TRUE(mp3[0] == mp3[1]) << "the MP3 differs between two runs";
}

TEST_F(CliRead, InterruptStopsAfterTheSegment)
{
    QProcess p;
    startLongReadingUntilHeard(p);
    if (HasFatalFailure())
        return;
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(p.waitForFinished(5000)); // the whole text would take more than 30 seconds
    const qint64 stoppedAfter = timer.elapsed();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::printf("the reading ended %lld ms after Ctrl+C\n", static_cast<long long>(stoppedAfter));
}

TEST_F(CliRead, AServerThatDiesMidReadingEndsItWithTheReason)
{
    QProcess p;
    startLongReadingUntilHeard(p);
    if (HasFatalFailure())
        return;
    server.kill();
    ASSERT_TRUE(p.waitForFinished(5000)) << "the reading does not wait for a dead server";
    const QString error = QString::fromUtf8(p.readAllStandardError());
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("声音服务器连接中断"))) << error.toStdString();
}
