// Stream lifecycle, lengths and positions, recording and the voice on the engine without a server; a real engine
// with no server behind it.
#include "audio/audioengines.h"
#include "audio/offlineaudioengine.h"
#include "common/pcmsink.h"
#include "audio/pulseaudioengine.h"
#include "audiotestfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Checks lengths, positions, levels and waits on an engine that, in this fixture, renders only
// when asked, so results are exact to the frame and need no sound hardware. A test creates a
// stream, plays it, calls render() for a chosen number of frames and compares the engine's
// answers. drain() blocks, so it runs on a second thread while the test renders. Positions and
// lengths are bytes of the source's 16-bit samples, while render() counts output frames at 44100
// Hz. Helpers further down play a server lost during a drain and one that never answers.
class OfflineEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(engine.init());
    }
    // Writes the bytes into the test's folder and returns the full path. It checks with EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    QString file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    QString dir() const { return m_dir.path(); }
    // Renders until the stream ends; returns the frames rendered.
    std::int64_t renderToEnd(AudioHandle h)
    {
        // Counts whole blocks, not the exact end: a stream of 44100 output frames takes 11 blocks
        // and gives 45056. A stream that has already ended gives 0.
        std::int64_t frames = 0;
        // The bound of one minute of output stops the loop for a stream that does not end, such as
        // a handle that does not exist, for which hasEnded() stays false.
        while (!engine.hasEnded(h) && frames < 60 * 44100) {
            engine.render(4096);
            frames += 4096;
        }
        return frames;
    }

    QTemporaryDir m_dir;
    OfflineAudioEngine engine;
};

} // namespace

TEST_F(OfflineEngineTest, StreamsComeFromFilesAndMemoryAndBadInputGivesNoHandle)
{
    const QByteArray wav = wavImage(22050, 1, sine(22050, 1, 2205, 440.0, 0.5));
    const QString mp3 = makeToneMp3(dir(), QStringLiteral("tone"), 44100, 2, 0.5);
    ASSERT_FALSE(mp3.isEmpty()) << "sox or lame failed";
    // 30 bytes break off inside the usual 44-byte header, before any sample data.
    QByteArray truncated = wav.left(30);

    // Each case holds a function and not a handle, so its stream is created inside the loop, where
    // a failure is reported with the case's name.
    struct Case {
        const char* name;
        std::function<AudioHandle()> create;
        bool valid;
    };
    const Case cases[] = {
        {"WAV file", [&] { return engine.createFileStream(file(QStringLiteral("a.wav"), wav)); }, true},
        {"MP3 file", [&] { return engine.createFileStream(mp3); }, true},
        {"WAV image in memory", [&] { return engine.createMemoryStream(wav); }, true},
        {"missing file", [&] { return engine.createFileStream(dir() + QStringLiteral("/none.mp3")); }, false},
        {"a folder", [&] { return engine.createFileStream(dir()); }, false},
        {"empty file", [&] { return engine.createFileStream(file(QStringLiteral("e.mp3"), {})); }, false},
        {"text named .mp3",
         [&] { return engine.createFileStream(file(QStringLiteral("t.mp3"), QByteArray(5000, 'x'))); }, false},
        {"text named .wav",
         [&] { return engine.createFileStream(file(QStringLiteral("t.wav"), "RIFF but not really a wave")); },
         false},
        {"truncated WAV header", [&] { return engine.createFileStream(file(QStringLiteral("c.wav"), truncated)); },
         false},
        {"empty memory image", [&] { return engine.createMemoryStream({}); }, false},
        {"garbage memory image", [&] { return engine.createMemoryStream(QByteArray(3000, '\x7f')); }, false},
        {"MP3 bytes as a WAV image", [&] {
             // The data that opens as a file above is refused here, because createMemoryStream()
             // expects a WAV image.
             QFile f(mp3);
             f.open(QIODevice::ReadOnly);
             return engine.createMemoryStream(f.readAll());
         },
         false},
    };
    for (const Case& c : cases) {
        const AudioHandle h = c.create();
        if (c.valid) {
            EXPECT_GE(h, kAudioHandleFirst) << c.name;
            EXPECT_GT(engine.length(h), 0) << c.name;
            EXPECT_FALSE(engine.isPlaying(h)) << c.name << ": a new stream waits for play";
        } else {
            // Handle 0 means failure, with the reason left in lastError(); valid handles start at
            // kAudioHandleFirst.
            EXPECT_EQ(h, 0u) << c.name;
            EXPECT_FALSE(engine.lastError().isEmpty()) << c.name;
        }
    }
}

TEST_F(OfflineEngineTest, HandlesAreNeverReusedAndFreedHandlesFailSafely)
{
    const QByteArray wav = wavImage(44100, 2, sine(44100, 2, 4410, 440.0, 0.5));
    const AudioHandle first = engine.createMemoryStream(wav);
    ASSERT_GE(first, kAudioHandleFirst);
    // Freed while playing, so the silence check at the end would hear it if the mixer still held
    // it.
    ASSERT_TRUE(engine.play(first, true));
    ASSERT_TRUE(engine.freeStream(first));
    // Each new handle must be greater than the one before, although that one was freed. A reused
    // number would let a stale handle act on another stream.
    AudioHandle last = first;
    for (int i = 0; i < 5; ++i) {
        const AudioHandle h = engine.createMemoryStream(wav);
        EXPECT_GT(h, last);
        last = h;
        engine.freeStream(h);
    }
    const AudioHandle record = engine.recordInit() ? engine.recordStart(44100, 2, [](const void*, std::size_t) {
        return true;
    })
                                                   : 0;
    EXPECT_GT(record, last) << "recordings draw from the same handles";

    // Covers a stream freed while playing, one freed before play, the failure value 0 and a number
    // never given out. Volume, length and position answer -1, so a real value of 0 cannot be
    // mistaken for a missing stream.
    for (AudioHandle gone : {first, last, AudioHandle{0}, AudioHandle{999999}}) {
        EXPECT_FALSE(engine.play(gone, false)) << gone;
        EXPECT_FALSE(engine.play(gone, true)) << gone;
        EXPECT_FALSE(engine.stop(gone)) << gone;
        EXPECT_FALSE(engine.freeStream(gone)) << gone;
        EXPECT_FALSE(engine.setVolume(gone, 0.5f, 100)) << gone;
        EXPECT_EQ(engine.volume(gone), -1.0f) << gone;
        EXPECT_EQ(engine.length(gone), -1) << gone;
        EXPECT_EQ(engine.position(gone), -1) << gone;
        EXPECT_EQ(engine.bytesToSeconds(gone, 1000), -1.0) << gone;
        EXPECT_FALSE(engine.isPlaying(gone)) << gone;
        EXPECT_FALSE(engine.hasEnded(gone)) << gone;
    }
    // The freed stream is silent, and rendering with only freed handles is silence.
    EXPECT_EQ(rmsStereo(engine.render(1000)), 0.0);
}

TEST_F(OfflineEngineTest, NothingIsCreatedBeforeInitOrAfterFree)
{
    OfflineAudioEngine fresh;
    const QByteArray wav = wavImage(44100, 1, constant(1, 100, 1000));
    EXPECT_EQ(fresh.createMemoryStream(wav), 0u);
    EXPECT_FALSE(fresh.recordInit());
    const AudioHandle h = engine.createMemoryStream(wav);
    ASSERT_NE(h, 0u);
    engine.free();
    EXPECT_FALSE(engine.isInitialized());
    EXPECT_EQ(engine.length(h), -1) << "free releases every stream";
    EXPECT_EQ(engine.createMemoryStream(wav), 0u);
    ASSERT_TRUE(engine.init());
    // Handle numbers carry on across free() and init(), so a handle kept from before cannot match
    // a new stream.
    EXPECT_GT(engine.createMemoryStream(wav), h);
}

TEST_F(OfflineEngineTest, PlayContinuesOrRestartsAndStopKeepsThePosition)
{
    const AudioHandle h = engine.createMemoryStream(wavImage(44100, 2, constant(2, 44100, 1000)));
    ASSERT_TRUE(engine.play(h, false));
    EXPECT_TRUE(engine.isPlaying(h));
    engine.render(10000);
    ASSERT_TRUE(engine.stop(h));
    EXPECT_FALSE(engine.isPlaying(h));
    engine.render(10000);
    // A stereo frame of 16-bit samples is 4 bytes, so 10000 frames are 40000 bytes. The second
    // render came after stop() and must not move the position.
    EXPECT_EQ(engine.position(h), 10000 * 4);
    engine.play(h, false);
    engine.render(5000);
    EXPECT_EQ(engine.position(h), 15000 * 4);
    engine.play(h, true);
    // A restart resets the position at once, before anything is rendered.
    EXPECT_EQ(engine.position(h), 0);
    renderToEnd(h);
    EXPECT_TRUE(engine.hasEnded(h));
    EXPECT_FALSE(engine.isPlaying(h));
    EXPECT_EQ(engine.position(h), engine.length(h));
}

TEST_F(OfflineEngineTest, WavLengthAndPositionAreSampleExact)
{
    struct Case {
        int rate;
        int channels;
        std::int64_t frames;
    };
    // The cases mix 44100 Hz stereo with rates that need conversion and with odd lengths, down to
    // a single frame.
    for (const Case c : {Case{44100, 2, 44100}, Case{22050, 1, 12345}, Case{48000, 2, 7001}, Case{8000, 1, 1}}) {
        const QString path = file(QStringLiteral("len%1.wav").arg(c.rate),
                                  wavImage(c.rate, c.channels, sine(c.rate, c.channels, c.frames, 300.0, 0.3)));
        const AudioHandle h = engine.createFileStream(path);
        ASSERT_NE(h, 0u) << c.rate;
        // Two bytes a sample at the file's own rate and channels, not the mixer's: 12345 mono
        // frames are 24690 bytes, although at 22050 Hz they fill about twice as many output
        // frames.
        const std::int64_t bytes = c.frames * c.channels * 2;
        EXPECT_EQ(engine.length(h), bytes) << c.rate;
        EXPECT_DOUBLE_EQ(engine.bytesToSeconds(h, engine.length(h)), static_cast<double>(c.frames) / c.rate);
        engine.play(h, false);
        // Rendering goes on to the end of a block, past the last sample, and the position must
        // still stop at the length.
        renderToEnd(h);
        EXPECT_EQ(engine.position(h), bytes) << c.rate;
        EXPECT_EQ(engine.length(h), bytes) << c.rate;
    }
}

TEST_F(OfflineEngineTest, Mp3LengthIsExactWithALameTagAndConsistentWithout)
{
    struct Case {
        const char* name;
        int rate;
        int channels;
        double seconds;
        bool tag;
    };
    const Case cases[] = {
        {"stereo 44100 with tag", 44100, 2, 1.5, true},
        {"mono 22050 with tag", 22050, 1, 2.0, true},
        {"stereo 44100 without tag", 44100, 2, 1.5, false},
    };
    for (const Case& c : cases) {
        const QString mp3 = makeToneMp3(dir(), QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')),
                                        c.rate, c.channels, c.seconds, c.tag);
        ASSERT_FALSE(mp3.isEmpty()) << c.name;
        const AudioHandle h = engine.createFileStream(mp3);
        ASSERT_NE(h, 0u) << c.name;
        // For 1.5 s of stereo at 44100 Hz this is 66150 frames of 4 bytes, 264600. It is rounded
        // because rate times seconds is a double.
        const auto exact = static_cast<std::int64_t>(std::llround(c.rate * c.seconds)) * c.channels * 2;
        const std::int64_t length = engine.length(h);
        if (c.tag) {
            // The tag records how many samples the encoder added at both ends, which lets a
            // decoder cut them off and give the tone's exact length.
            EXPECT_EQ(length, exact) << c.name;
            EXPECT_DOUBLE_EQ(engine.bytesToSeconds(h, length), c.seconds) << c.name;
        } else {
            // Without the tag the encoder's delay and padding stay in: a little longer, never shorter.
            EXPECT_GE(length, exact) << c.name;
            EXPECT_LT(engine.bytesToSeconds(h, length), c.seconds + 0.1) << c.name;
        }
        engine.play(h, false);
        renderToEnd(h);
        EXPECT_EQ(engine.position(h), length) << c.name << ": the end is where the length said";
        EXPECT_EQ(engine.length(h), length) << c.name;
    }
}

// The exact length of an MP3 without a LAME tag takes a scan of the whole file (seconds for a long mix):
// the stream opens without waiting for it, and its length becomes exact when the scan is done.
TEST_F(OfflineEngineTest, LongMp3OpensWithoutWaitingForTheLengthScan)
{
    const QString tone = makeToneMp3(dir(), QStringLiteral("piece"), 44100, 2, 10.0, false);
    ASSERT_FALSE(tone.isEmpty());
    QFile piece(tone);
    ASSERT_TRUE(piece.open(QIODevice::ReadOnly));
    const QByteArray frames = piece.readAll();
    // MP3 frames one after the other are one longer MP3: about 60 MB, over an hour.
    const QString longMix = dir() + QStringLiteral("/long.mp3");
    {
        QFile out(longMix);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        while (out.size() < 60 * 1024 * 1024)
            ASSERT_EQ(out.write(frames), frames.size());
    }
    // What a scan of that file costs here, as the open did before.
    QElapsedTimer timer;
    timer.start();
    std::int64_t scannedFrames = 0;
    {
        mpg123_init();
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        ASSERT_EQ(mpg123_open(h, QFile::encodeName(longMix).constData()), MPG123_OK);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        mpg123_scan(h);
        scannedFrames = mpg123_length(h);
        mpg123_close(h);
        mpg123_delete(h);
    }
    const qint64 scanMs = timer.restart();

    const AudioHandle h = engine.createFileStream(longMix);
    const qint64 openMs = timer.elapsed();
    ASSERT_NE(h, 0u);
    EXPECT_LT(openMs * 4, scanMs) << "open " << openMs << " ms, a scan " << scanMs << " ms";
    // The estimate first, the exact length (16-bit stereo bytes) once the scan is done.
    ASSERT_GT(scannedFrames, 0);
    const std::int64_t exactBytes = scannedFrames * 2 * 2;
    QElapsedTimer waited;
    waited.start();
    while (engine.length(h) != exactBytes && waited.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(engine.length(h), exactBytes);
}

TEST_F(OfflineEngineTest, VolumeIsClampedAndApplied)
{
    const AudioHandle h = engine.createMemoryStream(wavImage(44100, 2, constant(2, 44100, 16384)));
    struct Case {
        float set;
        float expected;
    };
    // Values outside 0 to 1 are accepted and moved to the nearest bound, so 1.7 becomes 1.0 and
    // -0.5 becomes 0.0.
    for (const Case c : {Case{0.8f, 0.8f}, Case{1.7f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.0f, 0.0f}}) {
        ASSERT_TRUE(engine.setVolume(h, c.set));
        EXPECT_FLOAT_EQ(engine.volume(h), c.expected) << c.set;
    }
    engine.setVolume(h, 0.4f);
    engine.play(h, false);
    // A sample of 16384 is 0.5 of full scale, and times the volume of 0.4 that makes 0.2. The RMS
    // of a constant signal equals its level.
    EXPECT_NEAR(rmsStereo(engine.render(100)), 0.2, 1e-4);
    // 20 ms at 44100 Hz are 882 frames, so the next render covers the ramp exactly.
    engine.setVolume(h, 1.0f, 20);
    EXPECT_FLOAT_EQ(engine.volume(h), 1.0f) << "volume reports the ramp's target";
    const auto ramp = engine.render(882);
    // Samples are interleaved, so 2 * 881 is the left sample of the last frame, where the volume
    // has reached about 1.0 and the level 0.5. The first sample must still be near the old 0.2: a
    // ramp, not a jump.
    EXPECT_NEAR(ramp[2 * 881], 0.5, 1e-3);
    EXPECT_LT(ramp[0], 0.21);
}

TEST_F(OfflineEngineTest, RecordingTheMonitorGetsWhatIsRendered)
{
    EXPECT_TRUE(engine.recordInputName(0).isNull()) << "no inputs before recordInit";
    ASSERT_TRUE(engine.recordInit());
    EXPECT_EQ(engine.recordInputName(0), OfflineAudioEngine::monitorName());
    EXPECT_TRUE(engine.recordInputName(1).isNull());
    RecordInputState state;
    EXPECT_FALSE(engine.recordInput(1, &state));
    EXPECT_FALSE(engine.setRecordInputOn(1, true));
    EXPECT_FALSE(engine.setRecordInputVolume(-1, 0.5f));
    ASSERT_TRUE(engine.recordInput(0, &state));
    EXPECT_TRUE(state.on);
    ASSERT_TRUE(engine.setRecordInputOn(0, false));
    ASSERT_TRUE(engine.recordInput(0, &state));
    EXPECT_FALSE(state.on);
    ASSERT_TRUE(engine.setRecordInputVolume(0, 0.5f));

    EXPECT_EQ(engine.recordStart(22050, 1, [](const void*, std::size_t) { return true; }), 0u)
        << "the monitor records 44100 Hz stereo only";

    QByteArray recorded;
    int blocks = 0;
    const AudioHandle rec = engine.recordStart(44100, 2, [&](const void* data, std::size_t bytes) {
        recorded.append(static_cast<const char*>(data), static_cast<qsizetype>(bytes));
        return ++blocks < 3; // the third block asks to stop
    });
    ASSERT_NE(rec, 0u);
    const AudioHandle h = engine.createMemoryStream(wavImage(44100, 2, constant(2, 44100, 16384)));
    engine.play(h, false);
    for (int i = 0; i < 5; ++i)
        engine.render(1000);
    // Each render gives the callback one block. The block it answers with false is kept, and none
    // follow, so five renders leave 3 blocks of 1000 frames at 4 bytes, 12000 bytes.
    EXPECT_EQ(blocks, 3);
    ASSERT_EQ(recorded.size(), 3 * 1000 * 4);
    const auto* samples = reinterpret_cast<const std::int16_t*>(recorded.constData());
    // The sample of 16384 times the input level of 0.5 is 8192.
    EXPECT_EQ(samples[0], 8192) << "half of the 0.5 the stream plays: the input's level";
    EXPECT_FALSE(engine.stop(rec)) << "the callback ended it already";

    // A recording ended by its callback leaves the input free for a new one. This one never asks
    // to stop, so stop() succeeds, but just once.
    const AudioHandle again = engine.recordStart(44100, 2, [&](const void*, std::size_t) { return true; });
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(engine.stop(again));
    EXPECT_FALSE(engine.stop(again));
}

TEST_F(OfflineEngineTest, VoiceDrainWaitsForTheRenderAndFlushWakesIt)
{
    PcmSink* sink = engine.voiceSink();
    ASSERT_NE(sink, nullptr);
    ASSERT_TRUE(sink->open(22050, 1));
    EXPECT_TRUE(sink->drain()) << "nothing written: nothing to wait for";

    const auto tone = sine(22050, 1, 22050, 440.0, 0.5);
    sink->write(tone.data(), 22050);
    // Nothing is rendered unless this thread asks for it, so a drain() called directly here would
    // block the very thread it waits for.
    auto drained = std::async(std::launch::async, [&] { return sink->drain(); });
    EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "drain returned before the sound was rendered";
    std::vector<float> out;
    // One second of voice becomes 44100 output frames, or 20 blocks of 2205. The first 18 must not
    // release the drain; the last two are left open, since it may finish close to the end.
    for (int i = 0; i < 20; ++i) {
        const auto block = engine.render(2205);
        out.insert(out.end(), block.begin(), block.end());
        if (i < 18) {
            EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << i;
        }
    }
    for (int i = 0; i < 5; ++i)
        engine.render(2205);
    ASSERT_EQ(drained.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(drained.get());
    EXPECT_NEAR(rmsStereo(out, 100, 40000), 0.5 / std::sqrt(2.0), 0.01);

    sink->write(tone.data(), 22050);
    engine.render(1000);
    auto* voice = dynamic_cast<MixerVoiceSink*>(sink);
    ASSERT_NE(voice, nullptr);
    auto flushed = std::async(std::launch::async, [&] { return sink->drain(); });
    // The flush must come while the drain waits: one before it would leave it nothing to wait for.
    while (voice->waitingDrains() == 0 && flushed.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout)
        std::this_thread::yield();
    // The loop above also ends when the drain returns, so that it cannot spin for ever; this check
    // tells the two exits apart.
    ASSERT_EQ(voice->waitingDrains(), 1) << "the drain returned before the flush";
    sink->flush();
    ASSERT_EQ(flushed.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "flush must wake drain";
    EXPECT_FALSE(flushed.get());
    EXPECT_EQ(rmsStereo(engine.render(4000)), 0.0) << "flushed speech must not sound";
}

namespace {

// An engine whose answers take a loop lock, as the server engine's do, and whose "server" goes away on another
// thread with that lock held. Armed, the first look at the played position waits until the loss holds the lock,
// which is the order that deadlocked a drain: the lock is tried with a bound, so a drain that still holds its
// own lock while asking the engine shows up as a failed try, not as a hang.
class LoopLockedEngine : public OfflineAudioEngine {
public:
    std::int64_t playedFrames() const override
    {
        // exchange() makes this a one-time step: the first look after arm() signals the test and
        // then waits for the loss to take the lock, while later looks go straight to the lock. The
        // wait is limited, so a loss that never comes cannot hang the drain.
        if (m_armed.exchange(false)) {
            m_asking.set_value();
            m_lossHoldsLock.get_future().wait_for(std::chrono::seconds(2));
        }
        std::unique_lock lock(m_loopLock, std::defer_lock);
        // loseServer() calls dropVoice() with this lock held. If the drain kept the voice's own
        // lock while asking here, each side would wait for the other; after two seconds the failed
        // try is noted and the drain goes on.
        if (!lock.try_lock_for(std::chrono::seconds(2))) {
            m_lockRefused = true;
            return 0;
        }
        return OfflineAudioEngine::playedFrames();
    }
    // Reads a flag without taking the loop lock, so a drain woken while the loss still holds that
    // lock can ask whether the output is gone.
    bool outputAvailable() const override { return !m_lost && OfflineAudioEngine::outputAvailable(); }

    /** The next look at the played position is the one the loss meets. */
    std::future<void> arm()
    {
        // Can be armed once per engine, because a promise hands out its future a single time.
        m_armed = true;
        return m_asking.get_future();
    }
    /** The server goes away: with the loop lock held, the voice is dropped and its drain woken. */
    void loseServer()
    {
        std::lock_guard lock(m_loopLock);
        // The flag is set before the voice is dropped, so the woken drain finds the output gone.
        // The promise is fulfilled with the lock already held; otherwise playedFrames() could take
        // the lock first and the order under test would not occur.
        m_lost = true;
        m_lossHoldsLock.set_value();
        dropVoice();
    }
    bool lockRefused() const { return m_lockRefused; }

private:
    mutable std::timed_mutex m_loopLock;
    mutable std::atomic<bool> m_armed{false};
    mutable std::atomic<bool> m_lockRefused{false};
    std::atomic<bool> m_lost{false};
    mutable std::promise<void> m_asking;
    mutable std::promise<void> m_lossHoldsLock;
};

} // namespace

TEST(VoiceDrain, AServerLostWhileTheDrainAsksForThePositionEndsTheDrainWithoutADeadlock)
{
    LoopLockedEngine engine;
    ASSERT_TRUE(engine.init());
    PcmSink* sink = engine.voiceSink();
    ASSERT_TRUE(sink->open(22050, 1));
    const auto tone = sine(22050, 1, 22050, 440.0, 0.5);
    sink->write(tone.data(), 22050);
    // Armed after the write and before the drain starts, so that the drain's own look at the
    // position is the one held up.
    std::future<void> asking = engine.arm();
    auto drained = std::async(std::launch::async, [&] { return sink->drain(); });
    // Once this is ready the drain is inside playedFrames(), and only then may the loss begin.
    ASSERT_EQ(asking.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::thread loop([&] { engine.loseServer(); });
    // Ten seconds outlast the two waits of two seconds in playedFrames(), so the lock conflict
    // shows up as a refused lock and not as this timeout.
    const auto status = drained.wait_for(std::chrono::seconds(10));
    // Joined before the assertion, since leaving the test with the thread still joinable would
    // terminate the program.
    loop.join();
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_FALSE(drained.get()) << "a drain whose output went away fails";
    EXPECT_FALSE(engine.lockRefused()) << "the drain asked for the position while holding what the loss needs";
    EXPECT_FALSE(sink->failure().isEmpty());
}

TEST_F(OfflineEngineTest, ClockedEngineRendersByItself)
{
    // No render() call follows: drain() blocks this thread and can return only because the engine
    // renders by its own clock.
    OfflineAudioEngine clocked(20.0);
    ASSERT_TRUE(clocked.init());
    clocked.setCapture(true);
    PcmSink* sink = clocked.voiceSink();
    ASSERT_TRUE(sink->open(22050, 1));
    const auto tone = sine(22050, 1, 11025, 440.0, 0.5);
    sink->write(tone.data(), 11025);
    EXPECT_TRUE(sink->drain());
    const auto captured = clocked.takeCaptured();
    // Half a second of voice is 22050 output frames of two floats each; asking for 22000 leaves 50
    // frames of slack.
    EXPECT_GE(captured.size(), 2u * 22000);
    EXPECT_GT(rmsStereo(captured), 0.1);
}

TEST(AudioEngineSelector, EnvironmentChoosesTheOfflineEngine)
{
    // The variable belongs to the whole process, so it is removed again before the default choice
    // is checked.
    qputenv("LUMORA_AUDIO", "offline");
    auto offline = createAudioEngine();
    EXPECT_NE(dynamic_cast<OfflineAudioEngine*>(offline.get()), nullptr);
    qunsetenv("LUMORA_AUDIO");
    auto real = createAudioEngine();
    EXPECT_NE(dynamic_cast<PulseAudioEngine*>(real.get()), nullptr);
    // Asked for by argument, the offline engine comes without the variable being set.
    EXPECT_NE(dynamic_cast<OfflineAudioEngine*>(createAudioEngine(AudioBackend::Offline).get()), nullptr);
}

namespace {

// A socket that takes connections and never answers: a server that hangs.
class SilentSocket {
public:
    explicit SilentSocket(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        // Copies at most one byte less than the array holds; as the address was zeroed, the path
        // stays terminated.
        std::strncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path) - 1);
        // listen() is enough for clients to connect: the system queues them although accept() is
        // never called, and a client then waits for a reply that does not come.
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
               && ::listen(m_fd, 4) == 0;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace

// The parameter tells whether a silent server listens. False leaves the path without a socket, so
// connecting fails outright; true lets the connection succeed and the client wait.
class PulseAudioEngineWithoutServer : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(RefusedOrSilent, PulseAudioEngineWithoutServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ServerThatNeverAnswers" : "NoServer"; });

TEST_P(PulseAudioEngineWithoutServer, InitFailsQuicklyWithAMessageAndNothingCrashes)
{
    QTemporaryDir dir;
    const QString socketPath = dir.path() + QStringLiteral("/native");
    std::unique_ptr<SilentSocket> silent;
    if (GetParam()) {
        silent = std::make_unique<SilentSocket>(socketPath);
        ASSERT_TRUE(silent->ok());
    }
    const QByteArray saved = qgetenv("PULSE_SERVER");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Both variables point into the temporary folder, so the client library cannot fall back on a
    // real server of the user running the tests.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socketPath).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());

    PulseAudioEngine engine;
    QString error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(engine.init(&error));
    const qint64 elapsed = timer.elapsed();
    std::printf("init without a server failed after %lld ms: %s\n", static_cast<long long>(elapsed),
                qPrintable(error));
    // The bound matters most for the silent server: the connection itself succeeds, so a time
    // limit has to end the wait.
    EXPECT_LT(elapsed, 10000) << "init must not hang";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(engine.isInitialized());

    const QByteArray wav = wavImage(44100, 2, constant(2, 100, 100));
    EXPECT_EQ(engine.createMemoryStream(wav), 0u);
    EXPECT_FALSE(engine.play(kAudioHandleFirst, true));
    QString recordError;
    EXPECT_FALSE(engine.recordInit(&recordError));
    EXPECT_FALSE(recordError.isEmpty());
    EXPECT_TRUE(engine.recordInputName(0).isNull());
    EXPECT_EQ(engine.recordStart(44100, 2, [](const void*, std::size_t) { return true; }), 0u);

    PcmSink* sink = engine.voiceSink();
    EXPECT_FALSE(sink->open(22050, 1));
    const auto tone = sine(22050, 1, 100, 440.0, 0.5);
    sink->write(tone.data(), 100);
    EXPECT_FALSE(sink->drain()) << "drain must not wait for an output that is not there";
    sink->flush();

    EXPECT_FALSE(engine.init(&error)) << "a second try fails the same way";
    engine.free();
    // free() may be called twice in a row, and also after an init() that failed.
    engine.free();

    qputenv("PULSE_SERVER", saved);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    // qgetenv() gives an empty array for a variable that was not set, so empty means unset it
    // again; a variable left set to nothing is not the same as none.
    if (saved.isEmpty())
        qunsetenv("PULSE_SERVER");
    if (savedRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
}
