// The PulseAudio engine against a private server that comes and goes: an engine made before its server
// connects when it appears, a killed server ends the voice and the recording with a reason, and the engine
// plays again once the server is back. Each test has its own server on its own socket.
#include "audio/pulseaudioengine.h"
#include "audiotestfiles.h"
#include "common/pcmsink.h"
#include "support/pulseserver.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {

constexpr double kLoud = 0.02;

// What the engine's listener was told, in order.
class ServerNews {
public:
    AudioEngine::ServerListener listener()
    {
        return [this](bool available, const QString& reason) {
            std::lock_guard lock(m_mutex);
            m_news.push_back({available, reason});
            m_changed.notify_all();
        };
    }
    /** Waits until the listener has been told count times; the last news. */
    bool waitFor(std::size_t count, std::chrono::milliseconds limit, bool* available = nullptr,
                 QString* reason = nullptr)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return m_news.size() >= count; }))
            return false;
        if (available)
            *available = m_news.at(count - 1).first;
        if (reason)
            *reason = m_news.at(count - 1).second;
        return true;
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_news.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<bool, QString>> m_news;
};

double cpuSecondsOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class ServerComingAndGoing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine looks for the server where this one will run; none runs there yet.
        server.applyEnvironment();
        engine.setServerListener(news.listener());
    }
    void TearDown() override
    {
        engine.free();
        server.stop();
    }

    bool startServer()
    {
        QString error;
        const bool started = server.start(&error);
        EXPECT_TRUE(started) << qPrintable(error);
        return started;
    }

    // Speaks seconds of a tone through the voice and waits for the drain; whether it was played and heard.
    ::testing::AssertionResult voiceIsHeard(double seconds)
    {
        PcmSink* sink = engine.voiceSink();
        if (!sink->open(22050, 1))
            return ::testing::AssertionFailure() << "the voice does not open: " << qPrintable(sink->failure());
        if (!server.startRecording())
            return ::testing::AssertionFailure() << "the monitor cannot be recorded";
        const auto frames = std::size_t(22050 * seconds);
        const auto tone = sine(22050, 1, std::int64_t(frames), 440.0, 0.5);
        QElapsedTimer timer;
        timer.start();
        sink->write(tone.data(), frames);
        const bool drained = sink->drain();
        const double took = double(timer.elapsed()) / 1000.0;
        std::this_thread::sleep_for(150ms);
        const QByteArray pcm = server.stopRecording();
        const std::int64_t first = PulseServer::firstLoudFrame(pcm, kLoud);
        const std::int64_t last = PulseServer::lastLoudFrame(pcm, kLoud);
        const double heard = first < 0 ? 0.0 : double(last - first + 1) / PulseServer::kRate;
        std::printf("voice of %.2f s: drain %s after %.3f s, heard %.3f s\n", seconds, drained ? "true" : "false",
                    took, heard);
        if (!drained)
            return ::testing::AssertionFailure() << "the drain failed: " << qPrintable(sink->failure());
        if (took > seconds + 1.0)
            return ::testing::AssertionFailure() << "the drain waited " << took << " s for " << seconds << " s";
        if (std::abs(heard - seconds) > 0.05)
            return ::testing::AssertionFailure() << "heard " << heard << " s of " << seconds << " s";
        return ::testing::AssertionSuccess();
    }

    PulseServer server{QStringLiteral("lumora_comes_goes")};
    ServerNews news; // outlives the engine that tells it
    PulseAudioEngine engine;
};

} // namespace

TEST_F(ServerComingAndGoing, AnEngineMadeBeforeItsServerWaitsWithoutWorkConnectsWhenItAppearsAndAfterItDied)
{
    // No server: the call returns at once, the listener hears "unavailable" with a reason, the voice is refused.
    QElapsedTimer timer;
    timer.start();
    engine.connectInBackground();
    EXPECT_LT(timer.elapsed(), 100) << "connecting in the background does not wait";
    EXPECT_TRUE(engine.isInitialized());
    bool available = true;
    QString reason;
    ASSERT_TRUE(news.waitFor(1, 4s, &available, &reason)) << "the first attempt is reported";
    EXPECT_FALSE(available);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(engine.voiceSink()->open(22050, 1));
    EXPECT_FALSE(engine.voiceSink()->failure().isEmpty()) << "the voice says why it cannot sound";
    EXPECT_FALSE(engine.voiceSink()->drain());

    // Waiting costs next to nothing: a pause between attempts, not a busy loop.
    const double cpuBefore = cpuSecondsOfThisProcess();
    std::this_thread::sleep_for(2s);
    const double cpu = cpuSecondsOfThisProcess() - cpuBefore;
    std::printf("processor time while waiting 2 s for the server: %.4f s\n", cpu);
    EXPECT_LT(cpu, 0.2);
    EXPECT_EQ(news.count(), 1u) << "failed attempts after the first are not told again";

    // The server appears: the engine connects by itself within a bound, and the voice is heard.
    ASSERT_TRUE(startServer());
    timer.restart();
    ASSERT_TRUE(news.waitFor(2, 6s, &available));
    std::printf("connected %lld ms after the server was up\n", static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(available);
    EXPECT_TRUE(voiceIsHeard(0.5));

    // The server dies under a running voice and a running recording: both end, with a reason.
    ASSERT_TRUE(engine.recordInit());
    std::promise<void> lost;
    int lostCalls = 0;
    std::int64_t recordedBytes = 0;
    const AudioHandle recording = engine.recordStart(44100, 2, [&](const void* data, std::size_t bytes) {
        if (!data) {
            if (++lostCalls == 1)
                lost.set_value();
            return false;
        }
        recordedBytes += std::int64_t(bytes);
        return true;
    });
    ASSERT_NE(recording, 0u);
    PcmSink* sink = engine.voiceSink();
    ASSERT_TRUE(sink->open(22050, 1));
    const auto tone = sine(22050, 1, 3 * 22050, 440.0, 0.5);
    sink->write(tone.data(), tone.size());
    auto drained = std::async(std::launch::async, [&] { return sink->drain(); });
    std::this_thread::sleep_for(400ms);
    server.kill();
    timer.restart();
    ASSERT_EQ(drained.wait_for(2s), std::future_status::ready) << "the drain does not wait for a dead server";
    EXPECT_FALSE(drained.get());
    std::printf("the drain ended %lld ms after the kill: %s\n", static_cast<long long>(timer.elapsed()),
                qPrintable(sink->failure()));
    EXPECT_FALSE(sink->failure().isEmpty()) << "a lost server is a reason, not silence";
    ASSERT_EQ(lost.get_future().wait_for(2s), std::future_status::ready) << "the recording hears of the loss";
    EXPECT_GT(recordedBytes, 0);
    ASSERT_TRUE(news.waitFor(3, 2s, &available, &reason));
    EXPECT_FALSE(available);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(engine.isInitialized()) << "the engine keeps trying";
    EXPECT_FALSE(sink->open(22050, 1));
    EXPECT_TRUE(engine.stop(recording)) << "the ended recording is still stopped as usual";
    EXPECT_EQ(lostCalls, 1);

    // Back again: the engine reconnects, and a drain waits for this connection's sound, not the last one's.
    ASSERT_TRUE(startServer());
    ASSERT_TRUE(news.waitFor(4, 6s, &available));
    EXPECT_TRUE(available);
    EXPECT_TRUE(voiceIsHeard(0.5));
    EXPECT_TRUE(engine.recordInit()) << "recording can be prepared again";
}

TEST_F(ServerComingAndGoing, AStreamPlayingWhenTheServerDiedGoesOnWhenItIsBack)
{
    ASSERT_TRUE(startServer());
    QString error;
    ASSERT_TRUE(engine.init(&error)) << qPrintable(error);
    const QByteArray wav = wavImage(44100, 2, sine(44100, 2, 44100 * 3, 330.0, 0.5));
    const AudioHandle music = engine.createMemoryStream(wav);
    ASSERT_NE(music, 0u);
    ASSERT_TRUE(engine.play(music, true));
    std::this_thread::sleep_for(500ms);
    server.kill();
    bool available = true;
    ASSERT_TRUE(news.waitFor(2, 2s, &available)); // available at init, then lost
    EXPECT_FALSE(available);
    const std::int64_t atLoss = engine.position(music);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(engine.position(music), atLoss) << "nothing renders without a server";
    EXPECT_TRUE(engine.isPlaying(music));

    ASSERT_TRUE(startServer());
    ASSERT_TRUE(news.waitFor(3, 6s, &available));
    EXPECT_TRUE(available);
    ASSERT_TRUE(server.startRecording());
    std::this_thread::sleep_for(500ms);
    const QByteArray pcm = server.stopRecording();
    EXPECT_GT(engine.position(music), atLoss) << "the stream goes on where it was";
    EXPECT_GT(PulseServer::rms(pcm), 0.1) << "and is heard";
}

TEST_F(ServerComingAndGoing, InitWithoutAServerGivesUpAndTriesNoMore)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(engine.init(&error));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(engine.isInitialized());
    ASSERT_TRUE(startServer());
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(engine.isInitialized()) << "a failed init leaves the engine off";
    EXPECT_FALSE(engine.outputAvailable());
    EXPECT_TRUE(engine.init(&error)) << qPrintable(error);
}
