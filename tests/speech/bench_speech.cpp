// Prints how long a long Chinese export takes against the espeak-ng program on the same text, and how
// soon after a purging speak the first sample reaches the sound output. Figures only; nothing here fails
// on a slow machine.
#include "common/pcmsink.h"
#include "speech/espeakengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumora;
using namespace lumora::speech;
using Clock = std::chrono::steady_clock;

namespace {

QString chineseText(qsizetype length)
{
    const QString paragraph = QStringLiteral(
        "各位顾客朋友们，欢迎光临本商场。今天是周末促销活动的第一天，三楼服装区全场八折，五楼家电区满一千元减二百元。"
        "请您照看好随身携带的物品，注意安全。如有需要，请到一楼服务台咨询，我们将竭诚为您服务。祝您购物愉快，谢谢！");
    QString text;
    while (text.size() < length)
        text += paragraph;
    text.truncate(length);
    return text;
}

/** Notes when the first sample after the first flush that follows arm() arrives. */
class TimingSink final : public PcmSink {
public:
    bool open(int, int) override { return true; }
    void write(const std::int16_t*, std::size_t) override
    {
        std::lock_guard lock(m_mutex);
        if (m_flushed && !m_seen) {
            m_seen = true;
            m_first = Clock::now();
            m_changed.notify_all();
        }
    }
    bool drain() override { return true; }
    void flush() override
    {
        std::lock_guard lock(m_mutex);
        m_flushed = true;
    }
    /** Starts a measurement; countFromNow skips waiting for a flush. */
    void arm(bool countFromNow = false)
    {
        std::lock_guard lock(m_mutex);
        m_seen = false;
        m_flushed = countFromNow;
    }
    Clock::time_point waitFirst()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_seen; });
        return m_first;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_seen = true;
    bool m_flushed = true;
    Clock::time_point m_first;
};

/** Processor seconds (user and system) of this process, or of its children that have been waited for. */
double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    return seconds + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/** Seconds of sound in a WAV file, from its header; 0 when it cannot be read. */
double speechSeconds(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return 0;
    sf_close(file);
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : 0;
}

/** How many times to measure each side: LUMORA_BENCH_RUNS, 1 when unset (one run keeps the test run short). */
int benchRuns()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("LUMORA_BENCH_RUNS", &ok);
    return ok ? std::clamp(runs, 1, 20) : 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Measured {
    double wall = 0;
    double cpu = 0;
    double speech = 0;
};

TEST(SpeechBench, LongChineseExportAgainstTheEspeakProgram)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (program.isEmpty())
        GTEST_SKIP() << "the espeak-ng program is not installed";
    QTemporaryDir dir;
    const QString text = chineseText(20000);
    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    {
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Lumora Mandarin Male, and the very espeak-ng voice it uses for the program; the text has no Latin letters,
    // so both read all of it with that voice, at espeak-ng's normal 175 words per minute.
    constexpr int kVoice = 1;
    EspeakEngine engine(nullptr);
    ASSERT_TRUE(engine.selectVoice(kVoice));
    const QString voice = QString::fromLatin1(espeakVoices().at(kVoice).voice);
    const AudioFormat format = AudioFormat::fromIndex(24);
    engine.speakToFile(QStringLiteral("预热"), format, dir.filePath(QStringLiteral("warm.wav")));

    auto runLumora = [&] {
        const QString path = dir.filePath(QStringLiteral("lumora.wav"));
        const double cpu = processorSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool ok = engine.speakToFile(text, format, path, {}, {}, &error);
        Measured m{timer.nsecsElapsed() / 1e9, processorSeconds(RUSAGE_SELF) - cpu, speechSeconds(path)};
        EXPECT_TRUE(ok) << qPrintable(error);
        QFile::remove(path);
        return m;
    };
    auto runProgram = [&] {
        const QString path = dir.filePath(QStringLiteral("program.wav"));
        const double cpu = processorSeconds(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        QProcess espeak;
        espeak.start(program,
                     {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, QStringLiteral("-f"), textFile});
        const bool finished = espeak.waitForFinished(120000);
        Measured m{timer.nsecsElapsed() / 1e9, processorSeconds(RUSAGE_CHILDREN) - cpu, speechSeconds(path)};
        EXPECT_TRUE(finished && espeak.exitCode() == 0) << espeak.readAllStandardError().constData();
        QFile::remove(path);
        return m;
    };

    // Alternating which side goes first evens out what a busy machine does to one of them.
    std::vector<double> lumoraWall, programWall, lumoraCpu, programCpu, ratios;
    const int runs = benchRuns();
    for (int run = 0; run < runs; ++run) {
        Measured lumora, reference;
        if (run % 2 == 0) {
            lumora = runLumora();
            reference = runProgram();
        } else {
            reference = runProgram();
            lumora = runLumora();
        }
        std::printf("  run %d: Lumora %.2f s (processor %.2f s, %.1f s of speech), espeak-ng %.2f s (processor %.2f s, "
                    "%.1f s of speech), ratio %.3f\n",
                    run + 1, lumora.wall, lumora.cpu, lumora.speech, reference.wall, reference.cpu, reference.speech,
                    lumora.wall / reference.wall);
        EXPECT_NEAR(lumora.speech, reference.speech, 0.01 * reference.speech) << "the two did not say the same";
        lumoraWall.push_back(lumora.wall);
        programWall.push_back(reference.wall);
        lumoraCpu.push_back(lumora.cpu);
        programCpu.push_back(reference.cpu);
        ratios.push_back(lumora.wall / reference.wall);
    }
    std::printf("speech export, 20000 Chinese characters, voice %s at 175 words per minute, median of %d: Lumora to "
                "32 kHz 8-bit mono WAV %.2f s (processor %.2f s), espeak-ng -w (22050 Hz 16-bit) %.2f s "
                "(processor %.2f s), ratio %.3f\n",
                qPrintable(voice), runs, median(lumoraWall), median(lumoraCpu), median(programWall), median(programCpu),
                median(ratios));
}

TEST(SpeechBench, LatencyFromAPurgingSpeakToTheFirstSample)
{
    TimingSink sink;
    EspeakEngine engine(&sink);
    engine.speakPurge(QStringLiteral("预热"));
    auto measure = [&](bool busy) {
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            if (busy) {
                engine.speakAsync(chineseText(3000)); // keeps the engine synthesizing when the purge comes
                sink.arm(true);
                sink.waitFirst();
            }
            sink.arm();
            const Clock::time_point start = Clock::now();
            std::thread speaker([&] { engine.speakPurge(QStringLiteral("请注意，列车即将进站。")); });
            const Clock::time_point first = sink.waitFirst();
            speaker.join();
            ms.push_back(std::chrono::duration<double, std::milli>(first - start).count());
        }
        std::sort(ms.begin(), ms.end());
        return std::pair{ms[ms.size() / 2], ms.back()};
    };
    const auto [idleMedian, idleMax] = measure(false);
    const auto [busyMedian, busyMax] = measure(true);
    std::printf("speakPurge to first sample: idle engine median %.2f ms (max %.2f), while synthesizing median %.2f ms "
                "(max %.2f)\n",
                idleMedian, idleMax, busyMedian, busyMax);
    EXPECT_GT(idleMedian, 0.0);

    // The engine thread is shared: a purging speak on one engine while another engine exports a file.
    EspeakEngine exporting(nullptr);
    QTemporaryDir dir;
    const QString exportText = chineseText(3000);
    std::vector<double> waits, exports;
    for (int i = 0; i < 5; ++i) {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        const Clock::time_point exportStart = Clock::now();
        std::thread exporter([&] {
            exporting.speakToFile(exportText, AudioFormat::fromIndex(24), dir.filePath(QStringLiteral("e.wav")), {},
                                  [&](double) {
                                      std::lock_guard lock(mutex);
                                      started = true;
                                      changed.notify_all();
                                      return true;
                                  });
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started; });
        }
        sink.arm();
        const Clock::time_point start = Clock::now();
        std::thread speaker([&] { engine.speakPurge(QStringLiteral("请注意，列车即将进站。")); });
        const Clock::time_point first = sink.waitFirst();
        speaker.join();
        exporter.join();
        waits.push_back(std::chrono::duration<double, std::milli>(first - start).count());
        exports.push_back(std::chrono::duration<double, std::milli>(Clock::now() - exportStart).count());
    }
    std::sort(waits.begin(), waits.end());
    std::sort(exports.begin(), exports.end());
    std::printf("speakPurge to first sample while another engine exports 3000 characters (%.0f ms each): median %.1f ms "
                "(max %.1f)\n",
                exports[exports.size() / 2], waits[waits.size() / 2], waits.back());
}

} // namespace
