// Figures: how long the voice takes from the first sample written to being played, and what the mixer costs.
#include "audio/mixer.h"
#include "common/pcmsink.h"
#include "audio/pulseaudioengine.h"
#include "audiotestfiles.h"
#include "support/pulseserver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace lumora;
using namespace lumora::test;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Collects the latencies of one situation and prints them on one line. For an even count the
// median is the upper of the two middle values: with ten values, the sixth smallest.
struct Figures {
    std::vector<double> values;
    void print(const char* what) const
    {
        if (values.empty())
            return;
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-58s median %7.2f ms  min %7.2f  max %7.2f  (n=%zu)\n", what, sorted[sorted.size() / 2],
                    sorted.front(), sorted.back(), sorted.size());
    }
};

// Writes a short tone to the sink and waits until the server reports its first sample played.
double voiceLatencyMs(PulseAudioEngine& engine)
{
    PcmSink* sink = engine.voiceSink();
    // A tenth of a second of sound (2205 samples at 22050 Hz), made once and before the clock
    // starts, so its cost is not part of the figure.
    static const auto tone = sine(22050, 1, 2205, 440.0, 0.3);
    // Has to be read before the write. A start frame below this mark belongs to an earlier tone
    // and must not end the wait.
    const std::int64_t before = engine.mixer().renderedFrames();
    const auto start = Clock::now();
    sink->write(tone.data(), tone.size());
    for (;;) {
        const Mixer::VoiceStatus status = engine.mixer().voiceStatus();
        // The tone has been heard once the played position has passed its first frame.
        if (status.startFrame >= before && engine.playedFrames() > status.startFrame)
            break;
        // The negative value marks a tone that did not play within 5 s; the test checks for it at
        // the end.
        if (Clock::now() - start > std::chrono::seconds(5))
            return -1.0;
        // The polling step limits the precision of the result to roughly 0.2 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Taken before drain, so waiting for the rest of the tone is not counted.
    const double latency = ms(Clock::now() - start);
    sink->drain();
    return latency;
}

} // namespace

TEST(AudioBenchmark, VoiceLatencyFromWriteToPlayed)
{
    PulseServer server(QStringLiteral("lumora_bench"));
    QString error;
    ASSERT_TRUE(server.start(&error)) << qPrintable(error);
    PulseAudioEngine engine;
    ASSERT_TRUE(engine.init(&error)) << qPrintable(error);
    ASSERT_TRUE(engine.voiceSink()->open(22050, 1));

    Figures idle;
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300)); // the output pauses after 1 s of silence
        idle.values.push_back(voiceLatencyMs(engine));
    }
    // With music playing the output runs already.
    const AudioHandle music = engine.createMemoryStream(wavImage(44100, 2, constant(2, 44100 * 20, 0)));
    // The stream is 20 s of zero samples: it keeps the output busy without adding sound.
    engine.play(music, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Figures running;
    for (int i = 0; i < 10; ++i)
        running.values.push_back(voiceLatencyMs(engine));
    std::printf("server-reported output latency while running: %.2f ms\n",
                static_cast<double>(engine.outputLatencyUsec()) / 1000.0);
    idle.print("voice write -> played, output paused (idle)");
    running.print("voice write -> played, output running");
    // The checks come after the printing, so the figures are shown even when a run timed out.
    for (double v : idle.values)
        EXPECT_GE(v, 0.0) << "the voice was never played";
    for (double v : running.values)
        EXPECT_GE(v, 0.0) << "the voice was never played";
}

TEST(AudioBenchmark, MixerRenderCostPerSecondOfAudio)
{
    QTemporaryDir dir;
    const QString mp3 = makeToneMp3(dir.path(), QStringLiteral("music"), 44100, 2, 30.0);
    ASSERT_FALSE(mp3.isEmpty());
    constexpr std::size_t kBlock = 1024;
    constexpr int kSeconds = 20;

    // Each case gets a mixer of its own, and setUp runs before the clock starts, so opening files
    // and queueing the voice are not timed.
    auto measure = [&](const char* what, auto setUp) {
        Mixer mixer;
        setUp(mixer);
        std::vector<float> out(kBlock * 2);
        const auto start = Clock::now();
        const std::size_t total = static_cast<std::size_t>(kSeconds) * Mixer::kSampleRate;
        // Whole blocks are rendered, so the last one may pass the total. At 44100 Hz, 20 s are
        // 882000 frames, which take 862 blocks or 882688 frames.
        for (std::size_t done = 0; done < total; done += kBlock)
            mixer.render(out.data(), kBlock);
        const double perSecond = ms(Clock::now() - start) / kSeconds;
        // The speed is the inverse of the cost: 5 ms per second of audio is 200 times real time.
        std::printf("%-58s %7.3f ms per second of audio (%.0fx real time)\n", what, perSecond, 1000.0 / perSecond);
    };
    // Voice and WAV last the full 20 s that are measured and the MP3 lasts 30 s, so the sources do
    // not run dry early and make the mixer look cheaper.
    const auto voice = sine(22050, 1, 22050 * kSeconds, 300.0, 0.3);
    const QByteArray wav22 = wavImage(22050, 1, sine(22050, 1, 22050 * kSeconds, 440.0, 0.3));

    {
        // Opening is timed here by itself because measure leaves it out.
        const auto start = Clock::now();
        auto source = openFileSource(mp3);
        ASSERT_TRUE(source);
        std::printf("%-58s %7.3f ms\n", "open and scan a 30 s MP3 (exact length)", ms(Clock::now() - start));
    }
    measure("nothing playing", [](Mixer&) {});
    measure("MP3 44100 stereo (decode, gain)", [&](Mixer& m) { m.play(m.addStream(openFileSource(mp3)), false); });
    measure("WAV 22050 mono (resampled)", [&](Mixer& m) { m.play(m.addStream(openWavImage(wav22)), false); });
    measure("MP3 + voice 22050 mono (resampled) + ramp", [&](Mixer& m) {
        const AudioHandle h = m.addStream(openFileSource(mp3));
        m.setGain(h, 0.1f);
        // The ramp starts from the gain of 0.1 set just before, so the two calls must stay in this
        // order.
        m.setGain(h, 0.4f, 10000);
        m.play(h, false);
        m.voiceOpen(22050, 1);
        m.voiceWrite(voice.data(), voice.size());
    });
}
