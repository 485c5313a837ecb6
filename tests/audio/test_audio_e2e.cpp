// The PulseAudio engine on a private server with a null sink: what is heard on the sink's monitor.
#include "audio/offlineaudioengine.h"
#include "common/pcmsink.h"
#include "audio/pulseaudioengine.h"
#include "audiotestfiles.h"
#include "support/pulseserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {

// Plays tones through the engine, captures what comes out and measures the capture in frames and
// RMS, so timing and level are judged by the sound itself. The suite shares one server, while each
// test gets a fresh engine and temporary folder. A typical test starts the recording, plays, waits
// until the sound has passed through, stops the recording and lets heard() find the loud span in
// which the RMS windows are placed. Tests run in real time, and what they change on the server
// must be put back for the next.
constexpr double kLoud = 0.02;
constexpr std::int64_t kRate = PulseServer::kRate;

class AudioEndToEnd : public ::testing::Test {
protected:
    // A failed start is reported per test: the error text is kept and the pointer goes back to
    // null, so SetUp fails with that text before a test body touches the server.
    static void SetUpTestSuite()
    {
        s_server = new PulseServer(QStringLiteral("lumora_e2e"));
        QString error;
        if (!s_server->start(&error)) {
            s_error = error;
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, so engine.free() also runs on
        // an engine whose init failed or was never reached.
        ASSERT_NE(s_server, nullptr) << qPrintable(s_error);
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(engine.init(&error)) << qPrintable(error);
    }
    void TearDown() override { engine.free(); }

    // Polls every 10 ms and gives false if the limit passes first. Call it before stopping a
    // recording, or the tail still in the buffer would be missing from the capture.
    bool waitEnded(AudioHandle h, std::chrono::milliseconds limit = 10s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!engine.hasEnded(h) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        // What the mixer has rendered still has to pass the server's buffer.
        std::this_thread::sleep_for(250ms);
        return engine.hasEnded(h);
    }
    // The RMS of the file decoded and mixed at gain 1, without a server.
    static double referenceRms(const QString& path)
    {
        OfflineAudioEngine offline;
        offline.init();
        const AudioHandle h = offline.createFileStream(path);
        offline.play(h, false);
        std::vector<float> all;
        while (!offline.hasEnded(h)) {
            const auto block = offline.render(4096);
            all.insert(all.end(), block.begin(), block.end());
        }
        // The window starts a fifth of a second in and is two fifths shorter than the whole, so a
        // 2 s file is measured from 0.2 s to about 1.8 s. The edges of the tone and the end of the
        // last block stay out of the level.
        return rmsStereo(all, kRate / 5, static_cast<std::int64_t>(all.size() / 2) - 2 * kRate / 5);
    }

    static PulseServer* s_server;
    static QString s_error;
    QTemporaryDir m_dir;
    // Declared after the folder and so destroyed before it: the streams go before their files do.
    PulseAudioEngine engine;
};

PulseServer* AudioEndToEnd::s_server = nullptr;
QString AudioEndToEnd::s_error;

struct Heard {
    std::int64_t first = -1;
    std::int64_t last = -1;
    // Both ends count, hence the + 1: frames 0 to kRate - 1 make exactly 1.0 s. Silence gives 0,
    // not the single frame that -1 to -1 would make.
    double seconds() const { return first < 0 ? 0.0 : static_cast<double>(last - first + 1) / kRate; }
};

Heard heard(const QByteArray& pcm)
{
    return Heard{PulseServer::firstLoudFrame(pcm, kLoud), PulseServer::lastLoudFrame(pcm, kLoud)};
}

} // namespace

TEST_F(AudioEndToEnd, Mp3PlaysAtTheVolumeSet)
{
    const QString mp3 = makeToneMp3(m_dir.path(), QStringLiteral("tone"), 44100, 2, 2.0);
    ASSERT_FALSE(mp3.isEmpty());
    const double fileRms = referenceRms(mp3);
    ASSERT_GT(fileRms, 0.3);

    // Recording starts before play, so that the onset is in the capture and the length can be
    // measured.
    ASSERT_TRUE(s_server->startRecording());
    const AudioHandle h = engine.createFileStream(mp3);
    ASSERT_GE(h, kAudioHandleFirst);
    ASSERT_TRUE(engine.setVolume(h, 0.5f));
    ASSERT_TRUE(engine.play(h, false));
    EXPECT_TRUE(engine.isPlaying(h));
    ASSERT_TRUE(waitEnded(h));
    const QByteArray pcm = s_server->stopRecording();

    const Heard tone = heard(pcm);
    ASSERT_GE(tone.first, 0) << "nothing was heard";
    EXPECT_NEAR(tone.seconds(), 2.0, 0.05);
    // Cuts 0.2 s from each end of the heard span, as referenceRms() does, so both levels come from
    // the steady part of the tone.
    const double level = PulseServer::rms(pcm, tone.first + kRate / 5, tone.last - tone.first - 2 * kRate / 5);
    std::printf("file RMS %.4f, heard at volume 0.5: %.4f\n", fileRms, level);
    // Dividing by the file's own level takes out whatever MP3 coding did to the amplitude, which
    // leaves the volume of 0.5.
    EXPECT_NEAR(level / fileRms, 0.5, 0.02);
    EXPECT_EQ(engine.position(h), engine.length(h));
}

TEST_F(AudioEndToEnd, VolumeChangedDuringPlaybackChangesTheLevelHeard)
{
    const QString mp3 = makeToneMp3(m_dir.path(), QStringLiteral("long"), 44100, 2, 3.0);
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_TRUE(s_server->startRecording());
    const AudioHandle h = engine.createFileStream(mp3);
    engine.setVolume(h, 1.0f);
    engine.play(h, false);
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(engine.position(h), 0);
    EXPECT_LT(engine.position(h), engine.length(h));
    engine.setVolume(h, 0.25f);
    ASSERT_TRUE(waitEnded(h));
    const QByteArray pcm = s_server->stopRecording();

    const Heard tone = heard(pcm);
    ASSERT_GE(tone.first, 0);
    // Covers 0.2 s to 1.0 s after the onset, well before the change at about 1.5 s.
    const double before = PulseServer::rms(pcm, tone.first + kRate / 5, kRate * 8 / 10);
    // Placed from the end: 1.0 s to 0.2 s before the last loud frame, about 2.0 s to 2.8 s into
    // the tone. The gap after the change keeps sound buffered at the old level out of the window.
    const double after = PulseServer::rms(pcm, tone.last - kRate, kRate * 8 / 10);
    std::printf("level before %.4f, after the change to 0.25: %.4f\n", before, after);
    EXPECT_NEAR(after / before, 0.25, 0.02);
}

TEST_F(AudioEndToEnd, RecordingTheMonitorCapturesWhatPlaysAtTheInputLevel)
{
    QString error;
    ASSERT_TRUE(engine.recordInit(&error)) << qPrintable(error);
    // The private server has one source: the monitor of its null sink, which is on at first.
    const QString name = engine.recordInputName(0);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(engine.recordInputName(1).isNull());
    RecordInputState state;
    ASSERT_TRUE(engine.recordInput(0, &state));
    EXPECT_TRUE(state.on) << "the monitor of the default output is the first recording input";
    EXPECT_FALSE(engine.recordInput(1, &state));
    EXPECT_FALSE(engine.setRecordInputOn(1, false));
    EXPECT_FALSE(engine.setRecordInputVolume(1, 0.5f));

    // The level goes to the server, cubic: half the amplitude is 79% of its volume scale.
    ASSERT_TRUE(engine.setRecordInputVolume(0, 0.5f));
    const QByteArray volume = s_server->pactl({QStringLiteral("get-source-volume"), s_server->monitorName()});
    EXPECT_TRUE(volume.contains("79%")) << volume.constData();
    ASSERT_TRUE(engine.recordInput(0, &state));
    EXPECT_NEAR(state.volume, 0.5f, 0.001f);

    const QByteArray wav = wavImage(44100, 2, sine(44100, 2, 44100, 440.0, 0.5));
    auto recordTone = [&](float level) {
        engine.setRecordInputVolume(0, level);
        std::mutex mutex;
        QByteArray pcm;
        // The callback may run on another thread while this one waits, so the buffer is guarded.
        // It refers to locals of this lambda, so the recording must be stopped before they go out
        // of scope.
        const AudioHandle rec = engine.recordStart(44100, 2, [&](const void* data, std::size_t bytes) {
            std::lock_guard lock(mutex);
            pcm.append(static_cast<const char*>(data), static_cast<qsizetype>(bytes));
            return true;
        });
        EXPECT_GE(rec, kAudioHandleFirst);
        const AudioHandle h = engine.createMemoryStream(wav);
        engine.play(h, true);
        EXPECT_TRUE(waitEnded(h));
        EXPECT_TRUE(engine.stop(rec));
        EXPECT_FALSE(engine.stop(rec)) << "a stopped recording is gone";
        engine.freeStream(h);
        std::lock_guard lock(mutex);
        return pcm;
    };
    const QByteArray full = recordTone(1.0f);
    const Heard tone = heard(full);
    ASSERT_GE(tone.first, 0) << "the recording did not capture the playback";
    EXPECT_NEAR(tone.seconds(), 1.0, 0.03);
    const double level = PulseServer::rms(full, tone.first + kRate / 10, kRate * 8 / 10);
    // A sine of amplitude 0.5 has an RMS of 0.5 / √2 = 0.354.
    EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.01);

    const QByteArray half = recordTone(0.5f);
    const Heard halfTone = heard(half);
    ASSERT_GE(halfTone.first, 0);
    const double halfLevel = PulseServer::rms(half, halfTone.first + kRate / 10, kRate * 8 / 10);
    std::printf("recorded RMS at input level 1: %.4f, at 0.5: %.4f\n", level, halfLevel);
    EXPECT_NEAR(halfLevel / level, 0.5, 0.02);
    // The server holds the level and outlives this test's engine, so full level is restored for
    // the tests that follow.
    engine.setRecordInputVolume(0, 1.0f);
}

TEST_F(AudioEndToEnd, VoiceDrainReturnsWhenTheSoundHasBeenPlayed)
{
    PcmSink* sink = engine.voiceSink();
    ASSERT_TRUE(sink->open(22050, 1));
    ASSERT_TRUE(s_server->startRecording());
    const auto tone = sine(22050, 1, 22050, 440.0, 0.5);
    // The timer starts before the write because playback may begin at once; started later, it
    // could show less than the full second for a correct drain.
    QElapsedTimer timer;
    timer.start();
    sink->write(tone.data(), 22050);
    EXPECT_TRUE(sink->drain());
    const double drained = static_cast<double>(timer.elapsed()) / 1000.0;
    std::this_thread::sleep_for(200ms);
    const QByteArray pcm = s_server->stopRecording();
    const Heard voice = heard(pcm);
    std::printf("drain of one second returned after %.3f s; heard %.3f s\n", drained, voice.seconds());
    EXPECT_GE(drained, 1.0) << "drain returned before the sound was played";
    EXPECT_LT(drained, 2.0);
    EXPECT_NEAR(voice.seconds(), 1.0, 0.03);
}

TEST_F(AudioEndToEnd, VoiceFlushCutsTheSoundOffAndWakesTheDrain)
{
    PcmSink* sink = engine.voiceSink();
    ASSERT_TRUE(sink->open(22050, 1));
    ASSERT_TRUE(s_server->startRecording());
    const auto tone = sine(22050, 1, 3 * 22050, 440.0, 0.5);
    sink->write(tone.data(), 3 * 22050);
    // drain() blocks until the sound is over or cut off, so it waits on a second thread while this
    // one flushes.
    auto drained = std::async(std::launch::async, [&] { return sink->drain(); });
    std::this_thread::sleep_for(500ms);
    QElapsedTimer timer;
    timer.start();
    sink->flush();
    ASSERT_EQ(drained.wait_for(1s), std::future_status::ready);
    const qint64 woke = timer.elapsed();
    EXPECT_FALSE(drained.get());
    std::this_thread::sleep_for(700ms);
    const QByteArray pcm = s_server->stopRecording();
    const Heard voice = heard(pcm);
    std::printf("flush woke the drain after %lld ms; heard %.3f s of 3 s\n", static_cast<long long>(woke),
                voice.seconds());
    ASSERT_GE(voice.first, 0);
    // The flush came about 500 ms in. A delayed start shortens what is heard and buffered sound
    // lengthens it, so 0.2 s is allowed either way.
    EXPECT_GT(voice.seconds(), 0.3);
    EXPECT_LT(voice.seconds(), 0.7) << "the flushed sound went on";
    // Silence after the cut, to the end of the recording.
    EXPECT_GT(PulseServer::frames(pcm) - voice.last, kRate / 2);
    // Far stricter than kLoud: a faint remainder of the tone, too quiet to count as loud, would
    // fail here.
    EXPECT_LT(PulseServer::rms(pcm, voice.last + kRate / 20), 0.001);
}

// Last in the suite: it changes the server's default output and puts it back.
TEST_F(AudioEndToEnd, TheComputersOwnSoundIsTheMonitorOfTheDefaultOutput)
{
    // pactl prints the index of the loaded module, which unload-module needs later.
    const QByteArray module = s_server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                               QStringLiteral("sink_name=lumora_second"),
                                               QStringLiteral("sink_properties=device.description=Second")});
    ASSERT_FALSE(module.trimmed().isEmpty());
    // The clean-up sits in a destructor, so it also runs when an ASSERT leaves the test early.
    struct Restore {
        PulseServer* server;
        QByteArray module;
        ~Restore()
        {
            server->pactl({QStringLiteral("set-default-sink"), server->sinkName()});
            server->pactl({QStringLiteral("unload-module"), QString::fromLatin1(module.trimmed())});
        }
    } restore{s_server, module};
    ASSERT_FALSE(s_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("lumora_second")}).isEmpty());

    EXPECT_EQ(engine.recordMonitorInput(), -1) << "before recordInit";
    QString error;
    // SetUp initialised the engine before the second sink existed, so the input list has to
    // reflect the server as it is now.
    ASSERT_TRUE(engine.recordInit(&error)) << qPrintable(error);
    QStringList names;
    for (int i = 0; !engine.recordInputName(i).isNull(); ++i)
        names << engine.recordInputName(i);
    ASSERT_EQ(names.size(), 2) << qPrintable(names.join(QStringLiteral(", ")));
    const int monitor = engine.recordMonitorInput();
    ASSERT_GE(monitor, 0);
    EXPECT_TRUE(names.at(monitor).contains(QStringLiteral("Second"))) << "the server's own description: "
                                                                       << qPrintable(names.at(monitor));
    RecordInputState state;
    ASSERT_TRUE(engine.recordInput(monitor, &state));
    EXPECT_TRUE(state.on) << "and it is the input that is on at first";
    // With two inputs, numbered 0 and 1, this is the other one: the monitor of the sink that is no
    // longer the default.
    ASSERT_TRUE(engine.recordInput(1 - monitor, &state));
    EXPECT_FALSE(state.on);
}
