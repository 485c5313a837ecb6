// Exports on every core, measured in one run with the built command line: the 20,000-character export on 2, 4
// and all processors (taskset) against espeak-ng's own program writing the same text and against the export in
// order (ExportThreads=1, the path before the workers); the MP3 export against the WAV export; a batch of 200
// drafts exported to MP3 side by side against in order. The machine is shared: compare the ratios, measured
// back to back. And the time to first sound of lumora-cli read against espeak-ng's own program, heard on a
// private sound server. Prints the figures; it never fails on a slow machine.
#include "export/soundcheck.h"
#include "speech/chinesetext.h"
#include "speech/espeakengine.h"
#include "speech/mandarinreadings.h"
#include "speech/synthpool.h"
#include "storage/datamodule.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

QString cliPath() { return qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora-cli"); }

/** Runs program under taskset on processors 0 to cores - 1; the seconds it took, -1 when it failed. */
double timedOn(int cores, const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), QStringLiteral("0-%1").arg(cores - 1), program} +
                                           arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardOutput().toStdString();
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int benchRuns()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("LUMORA_BENCH_RUNS", &ok);
    return ok ? std::clamp(runs, 1, 20) : 1;
}

TEST(ParallelExportBench, OnTwoFourAndAllCores)
{
    TempDataFolder data;
    QTemporaryDir dir;
    QString text;
    const QString sentence = QStringLiteral("欢迎光临本店，今天全场商品八折优惠，请您选购。Welcome to our shop. ");
    while (text.size() < 20000)
        text += sentence;
    text.truncate(20000);
    const QString input = dir.filePath(QStringLiteral("text.txt"));
    const QString pinyin = dir.filePath(QStringLiteral("pinyin.txt"));
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        QFile g(pinyin);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(speech::MandarinReadings::instance()
                    .toPinyin(speech::normalizeChinese(text, speech::ChineseVariant::Mandarin))
                    .toUtf8());
    }
    const QString voice = QString::fromLatin1(speech::espeakVoices().at(0).voice);
    auto settings = [&](int threads) {
        data.writeSettings(QStringLiteral("[System]\nExportThreads=%1\n").arg(threads).toUtf8());
    };
    auto exportOn = [&](int cores, int threads, const QString& name) {
        settings(threads);
        return timedOn(cores, cliPath(), {QStringLiteral("export"), input, dir.filePath(name)});
    };
    auto espeakOn = [&](int cores) {
        return timedOn(cores, QStringLiteral("espeak-ng"),
                       {QStringLiteral("-v"), voice, QStringLiteral("-w"), dir.filePath(QStringLiteral("e.wav")),
                        QStringLiteral("-f"), pinyin});
    };

    const int all = speech::hardwareThreads();
    std::vector<int> coreCounts{2, 4, all};
    coreCounts.erase(std::remove_if(coreCounts.begin(), coreCounts.end(), [&](int c) { return c > all; }),
                     coreCounts.end());
    coreCounts.erase(std::unique(coreCounts.begin(), coreCounts.end()), coreCounts.end());
    const int runs = benchRuns();
    std::printf("export of %lld characters to WAV (default format), voice %s, median of %d, load %.1f:\n",
                static_cast<long long>(text.size()), qPrintable(voice), runs, [] {
                    double load = 0;
                    return getloadavg(&load, 1) == 1 ? load : -1.0;
                }());
    std::printf("  cores  espeak-ng -w  in order  workers  workers/espeak-ng  workers/in order\n");
    for (const int cores : coreCounts) {
        std::vector<double> program, serial, parallel;
        for (int run = 0; run < runs; ++run) {
            program.push_back(espeakOn(cores));
            serial.push_back(exportOn(cores, 1, QStringLiteral("s.wav")));
            parallel.push_back(exportOn(cores, 0, QStringLiteral("p.wav")));
        }
        std::printf("  %5d  %10.2f s  %6.2f s  %5.2f s  %17.2f  %16.2f\n", cores, median(program), median(serial),
                    median(parallel), median(parallel) / median(program), median(parallel) / median(serial));
    }
    const auto serialWav = soundcheck::checkWav(dir.filePath(QStringLiteral("s.wav")));
    const auto parallelWav = soundcheck::checkWav(dir.filePath(QStringLiteral("p.wav")));
    ASSERT_TRUE(serialWav.ok && parallelWav.ok);
    std::printf("  sound: in order %.1f s, over the workers %.1f s\n", double(serialWav.frames) / serialWav.sampleRate,
                double(parallelWav.frames) / parallelWav.sampleRate);

    // The MP3 export (the WAV and the MP3, encoded as the speech comes) against the WAV export.
    std::printf("MP3 export against WAV export, over the workers:\n");
    for (const int cores : coreCounts) {
        if (cores < 3)
            continue;
        std::vector<double> wav, mp3;
        for (int run = 0; run < runs; ++run) {
            wav.push_back(exportOn(cores, 0, QStringLiteral("w.wav")));
            mp3.push_back(exportOn(cores, 0, QStringLiteral("m.mp3")));
        }
        std::printf("  %2d cores: WAV %.2f s, MP3 %.2f s, ratio %.2f\n", cores, median(wav), median(mp3),
                    median(mp3) / median(wav));
    }

    // 200 drafts of about 200 characters each, exported to MP3, after the delivered ones.
    qsizetype drafts = 0;
    {
        TDM dm;
        ASSERT_TRUE(dm.open(data.databasePath()));
        for (int i = 0; i < 200; ++i) {
            QString body;
            while (body.size() < 200)
                body += QStringLiteral("尊敬的顾客，第%1号商品今天特价，欢迎选购。").arg(i + 1);
            ASSERT_TRUE(dm.addDraft(DraftRow{0, QStringLiteral("稿件%1").arg(i + 1), body, false, 0}));
        }
        drafts = dm.draftRows().size();
    }
    std::printf("drafts export --mp3 of %lld drafts (200 of 200 characters):\n", static_cast<long long>(drafts));
    for (const int cores : coreCounts) {
        if (cores < 4)
            continue;
        std::vector<double> serial, parallel;
        for (int run = 0; run < runs; ++run) {
            const QString a = dir.filePath(QStringLiteral("batch-s%1").arg(run));
            const QString b = dir.filePath(QStringLiteral("batch-p%1").arg(run));
            settings(1);
            serial.push_back(timedOn(cores, cliPath(), {QStringLiteral("drafts"), QStringLiteral("export"),
                                                        QStringLiteral("--mp3"), a}));
            settings(0);
            parallel.push_back(timedOn(cores, cliPath(), {QStringLiteral("drafts"), QStringLiteral("export"),
                                                          QStringLiteral("--mp3"), b}));
            EXPECT_EQ(QDir(b).entryList(QDir::Files).size(), 2 * drafts);
            QDir(a).removeRecursively();
            QDir(b).removeRecursively();
        }
        std::printf("  %2d cores: in order %.2f s, side by side %.2f s, ratio %.2f\n", cores, median(serial),
                    median(parallel), median(parallel) / median(serial));
    }
}

} // namespace

namespace {

/** From the start of program to the first sound heard on the private server's sink, in seconds; -1 if none. */
double firstSound(lumora::test::PulseServer& pulse, const QString& program, const QStringList& arguments)
{
    if (!pulse.startRecording())
        return -1;
    // The recorder runs in real time: the frames it has when the program starts are that moment.
    QElapsedTimer settle;
    settle.start();
    while (lumora::test::PulseServer::frames(pulse.recorded()) < lumora::test::PulseServer::kRate / 5 &&
           settle.elapsed() < 3000)
        QThread::msleep(5);
    QProcess p;
    const std::int64_t start = lumora::test::PulseServer::frames(pulse.recorded());
    p.start(program, arguments);
    p.waitForFinished(30000);
    QThread::msleep(300);
    const QByteArray pcm = pulse.stopRecording();
    const std::int64_t loud = lumora::test::PulseServer::firstLoudFrame(pcm, 0.02, start);
    return loud < 0 ? -1 : double(loud - start) / lumora::test::PulseServer::kRate;
}

TEST(ParallelExportBench, TimeToFirstSoundOfTheCommandLineReading)
{
    lumora::test::PulseServer pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    TempDataFolder data;
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("read.txt"));
    const QString text = QStringLiteral("欢迎光临本店。");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    const QString spoken = speech::MandarinReadings::instance().toPinyin(text);
    const QString voice = QString::fromLatin1(speech::espeakVoices().at(0).voice);
    std::vector<double> lumora, program;
    const int runs = std::max(3, benchRuns());
    for (int run = 0; run < runs; ++run) {
        lumora.push_back(firstSound(pulse, cliPath(), {QStringLiteral("read"), input}));
        program.push_back(firstSound(pulse, QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, spoken}));
    }
    std::printf("time to first sound of \"%s\" on a private sound server, median of %d:\n", qPrintable(text), runs);
    std::printf("  lumora-cli read  %.0f ms\n  espeak-ng        %.0f ms\n  ratio %.2f\n", 1000 * median(lumora),
                1000 * median(program), median(lumora) / median(program));
}

} // namespace
