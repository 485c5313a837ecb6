// Prints how long a long Chinese export takes against the espeak-ng program on the same text, and how
// soon after a purging speak the first sample reaches the sound output. Figures only; nothing here fails
// on a slow machine.
#include "audio/pcmsink.h"
#include "reading/speech/espeakengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EspeakEngine engine(nullptr);
    ASSERT_TRUE(engine.selectVoice(1)); // Lumora Mandarin Male: the program's cmn-latn-pinyin voice
    engine.speakToFile(QStringLiteral("预热"), AudioFormat::fromIndex(24), dir.filePath(QStringLiteral("warm.wav")));

    QElapsedTimer timer;
    timer.start();
    QString error;
    ASSERT_TRUE(engine.speakToFile(text, AudioFormat::fromIndex(24), dir.filePath(QStringLiteral("lumora.wav")), {}, {},
                                   &error))
        << qPrintable(error);
    const double lumora = timer.nsecsElapsed() / 1e9;
    const qint64 lumoraBytes = QFile(dir.filePath(QStringLiteral("lumora.wav"))).size();
    QFile::remove(dir.filePath(QStringLiteral("lumora.wav")));

    QProcess espeak;
    timer.restart();
    espeak.start(program, {QStringLiteral("-v"), QStringLiteral("cmn-latn-pinyin"), QStringLiteral("-w"),
                           dir.filePath(QStringLiteral("out.wav")), QStringLiteral("-f"), textFile});
    ASSERT_TRUE(espeak.waitForFinished(120000));
    const double reference = timer.nsecsElapsed() / 1e9;
    ASSERT_EQ(espeak.exitCode(), 0) << espeak.readAllStandardError().constData();
    const qint64 referenceBytes = QFile(dir.filePath(QStringLiteral("out.wav"))).size();

    std::printf("speech export, 20000 Chinese characters: Lumora to 32 kHz 8-bit mono WAV %.2f s (%lld bytes), "
                "espeak-ng -v cmn-latn-pinyin -w %.2f s (%lld bytes), ratio %.3f\n",
                lumora, static_cast<long long>(lumoraBytes), reference, static_cast<long long>(referenceBytes),
                lumora / reference);
    EXPECT_GT(lumoraBytes, 1000000);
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
}

} // namespace
