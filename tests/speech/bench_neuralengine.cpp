// Prints what the natural voice costs with the real runtime and the English test voice: the memory the loaded
// model takes (RSS), how soon after a purging speak the first sound of a 20-character segment reaches the
// sink (the engine's part of F7 to the first sound), and the real-time factor of an export (synthesis time over
// the length of the speech). ctest runs it twice: as it comes, and pinned to two cores with taskset. Figures
// only; nothing here fails on a slow machine, and without the runtime or the voice it says so and passes.
#include "recordingsink.h"

#include "speech/neuralengine.h"
#include "speech/onnxruntime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace lumora;
using namespace lumora::speech;
using lumora::test::RecordingSink;
using namespace std::chrono_literals;

namespace {

/** This process's resident memory in MB, from /proc. */
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return 0;
}

int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

class CountingStream final : public SpeechStream {
public:
    bool begin(int sampleRate, QString*) override
    {
        rate = sampleRate;
        return true;
    }
    bool write(const std::int16_t*, std::size_t count, QString*) override
    {
        frames += count;
        return true;
    }
    int rate = 0;
    std::size_t frames = 0;
};

TEST(BenchNaturalVoice, MemoryFirstSoundAndRealTimeFactor)
{
    QString why;
    if (!OnnxRuntime::shared(&why))
        GTEST_SKIP() << "ONNX Runtime is not installed: " << qPrintable(why);
    const QString models = qEnvironmentVariable("LUMORA_TEST_MODELS", QStringLiteral(LUMORA_TEST_MODELS));
    if (!QFileInfo::exists(models + QStringLiteral("/en_US-ljspeech-medium/en_US-ljspeech-medium.onnx")))
        GTEST_SKIP() << "the test voice is not there (scripts/neural-runtime.sh test fetches it)";
    const int threads = std::clamp(coresAllowed(), 1, 4);

    const double before = residentMegabytes();
    RecordingSink sink(1.0);
    QElapsedTimer timer;
    timer.start();
    QString message;
    const auto engine = NeuralEngine::create(&sink, {models}, &message, {}, threads);
    ASSERT_NE(engine, nullptr) << qPrintable(message);
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    const double loaded = residentMegabytes();

    // The engine's part of F7 to the first sound: a 20-character segment handed over with purge-before-speak.
    const QString segment = QStringLiteral("Platform two, please"); // 20 characters
    ASSERT_EQ(segment.size(), 20);
    std::vector<double> firstSound;
    for (int i = 0; i < 5; ++i) {
        sink.clearFirstWrite();
        const auto start = RecordingSink::Clock::now();
        std::thread speaker([&] { engine->speakPurge(segment); });
        ASSERT_TRUE(sink.waitForFrames(sink.frameCount() + 1, 5000ms));
        firstSound.push_back(std::chrono::duration<double, std::milli>(sink.firstWrite() - start).count());
        speaker.join();
    }
    std::sort(firstSound.begin(), firstSound.end());

    // An export of announcements: synthesis time over the length of the speech.
    QString text;
    const QString announcements = QStringLiteral(
        "Attention please. The train to Shanghai Hongqiao, G 1234, is now boarding at platform seven. "
        "Customers are reminded that the store closes at ten o'clock tonight. "
        "Ticket number A 0 5 8, please come to counter three. "
        "Flight C A 1502 to Beijing has been delayed by forty minutes. We apologise for the inconvenience. "
        "Please keep your belongings with you at all times, and report unattended bags to the staff. ");
    for (int i = 0; i < 4; ++i)
        text += announcements;
    CountingStream stream;
    timer.restart();
    ASSERT_TRUE(engine->speakToStream(text, stream, {}, {}, &why)) << qPrintable(why);
    const double synthSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double speechSeconds = double(stream.frames) / stream.rate;
    const double peak = residentMegabytes();

    std::printf("natural voice en_US-ljspeech-medium, ONNX Runtime %s, %d cores allowed, %d operator threads\n",
                qPrintable(OnnxRuntime::shared()->version()), coresAllowed(), threads);
    std::printf("  model load            %7.0f ms\n", loadMs);
    std::printf("  RSS before / loaded / after export  %.0f / %.0f / %.0f MB (model: +%.0f MB)\n", before, loaded,
                peak, loaded - before);
    std::printf("  first sound, 20 chars  median %.0f ms (min %.0f, max %.0f of 5)\n", firstSound[2],
                firstSound.front(), firstSound.back());
    std::printf("  export: %.1f s of speech in %.2f s: real-time factor %.3f (one hour in %.1f min)\n", speechSeconds,
                synthSeconds, synthSeconds / speechSeconds, 60.0 * synthSeconds / speechSeconds);
}

} // namespace
