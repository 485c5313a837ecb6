// The recorder on a private PulseAudio server: a reading recorded from the monitor of the default output,
// music and voice recorded together, and a recorder process killed mid-recording whose file the next
// start mends and plays back whole.
#include "audio/pulseaudioengine.h"
#include "export/exporttestsupport.h"
#include "music/musicplayer.h"
#include "recorder/recordercontroller.h"
#include "recorder/recordingfile.h"
#include "recorder/recordertestsupport.h"
#include "speech/speechengines.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

using namespace lumora;
using namespace lumora::test;
using namespace lumora::recordingformat;
using namespace std::chrono_literals;

namespace {

// loudStretches compares against a quarter of this, so a 10 ms block counts as loud from an RMS of
// 0.005 up.
constexpr double kLoud = 0.02;
constexpr std::int64_t kRate = 44100;
// Set in the environment of the process that the kill test starts from this same binary. It turns
// RecorderChild on and the fixture's tests off.
const char* const kChildVariable = "LUMORA_RECORDER_CHILD";

// Builds a stereo 16-bit WAV in memory, header included. At four bytes a frame, 2.0 s gives 88200
// frames and 352800 bytes of samples. An amplitude of 1.0 peaks at 32767, the most a sample can
// hold, so callers must not go above it.
QByteArray sineWav(double seconds, double frequency, double amplitude)
{
    const int frames = int(seconds * kRate);
    QByteArray samples(frames * 4, '\0');
    auto* s = reinterpret_cast<std::int16_t*>(samples.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / kRate)));
        // Both channels get the same sample, so toneAmplitude can measure the left one alone.
        s[2 * i] = s[2 * i + 1] = v;
    }
    return header(std::uint32_t(samples.size())) + samples;
}

// The samples of a recorder's WAV file, after its header.
QByteArray pcmOf(const QString& path) { return fileBytes(path).mid(44); }

// The amplitude of frequency in the left channel over [from, from + frames), 0..1 of full scale.
double toneAmplitude(const QByteArray& pcm, std::int64_t from, std::int64_t frames, double frequency)
{
    // Correlates the samples with a cosine and a sine of the frequency and joins the sums with
    // hypot, so the phase at which the tone enters the window does not matter. A sine of amplitude
    // A sums to A * frames / 2, which the factor 2 / frames turns back into A. That is exact over
    // whole periods, as with 440 Hz over 8820 frames, which is 88 periods. The caller must keep
    // the window inside pcm.
    const auto* s = reinterpret_cast<const std::int16_t*>(pcm.constData());
    double re = 0, im = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double x = s[2 * (from + i)] / 32768.0;
        re += x * std::cos(2.0 * M_PI * frequency * double(i) / kRate);
        im += x * std::sin(2.0 * M_PI * frequency * double(i) / kRate);
    }
    return 2.0 * std::hypot(re, im) / double(frames);
}

// The loud stretches of pcm (frames), joined across gaps shorter than minGap seconds.
std::vector<std::pair<std::int64_t, std::int64_t>> loudStretches(const QByteArray& pcm, double minGap)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    // Blocks of 441 frames, 10 ms, set the resolution of both ends of a stretch; a last partial
    // block is left out.
    const std::int64_t block = kRate / 100;
    const std::int64_t n = PulseServer::frames(pcm) / block;
    for (std::int64_t b = 0; b < n; ++b) {
        if (PulseServer::rms(pcm, b * block, block) < kLoud / 4)
            continue;
        const std::int64_t at = b * block;
        // The gap runs from the end of the last stretch to this block. With minGap 0.3, 200 ms of
        // quiet extends that stretch, while 400 ms starts a new one.
        if (!out.empty() && at - out.back().second < std::int64_t(minGap * kRate))
            out.back().second = at + block;
        else
            out.emplace_back(at, at + block);
    }
    return out;
}

class RecorderEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A child that ran the fixture's tests would reach the kill test and start a child of its
        // own. GoogleTest still calls TearDown after a skip here, so that must cope with a null
        // controller and no thread.
        if (qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "the child process runs RecorderChild only";
        QString error;
        ASSERT_TRUE(server.start(&error)) << qPrintable(error);
        ASSERT_TRUE(audio.init(&error)) << qPrintable(error);
        ASSERT_TRUE(audio.recordInit(&error)) << qPrintable(error);
    }
    void TearDown() override
    {
        // The thread speaks through speech and may still run when an ASSERT has left the test
        // early, so it is joined before speech goes; destroying a joinable std::thread would also
        // end the process. The controller and the voice, both made over audio, go before
        // audio.free().
        if (reader.joinable())
            reader.join();
        controller.reset();
        speech.reset();
        audio.free();
    }

    void makeController(RecorderHooks hooks)
    {
        controller = std::make_unique<RecorderController>(audio, prompter, std::move(hooks));
        controller->listInputs();
        ASSERT_GE(controller->selectedInput(), 0);
        // The tests measure what the output plays, so the input picked by default has to be the
        // output's monitor and not a microphone.
        ASSERT_EQ(controller->selectedInput(), audio.recordMonitorInput());
    }

    // A reading of two sentences with a pause between, on a thread of its own as the reading worker is.
    void startReading(std::chrono::milliseconds pause)
    {
        speech = createSpeechEngine(audio.voiceSink(), false);
        ASSERT_TRUE(speech && !speech->voices().isEmpty());
        ASSERT_TRUE(speech->selectVoice(0));
        // reader must not be joinable here, because assigning over such a thread calls
        // std::terminate: one reading per test.
        reader = std::thread([this, pause] {
            std::this_thread::sleep_for(300ms); // the worker's start
            // The pause in the recording comes out right only if speakPurge returns once the
            // sentence has been spoken, since the sleep is counted from its return.
            speech->speakPurge(QStringLiteral("欢迎光临本店，今天全场商品八折优惠。"));
            std::this_thread::sleep_for(pause);
            speech->speakPurge(QStringLiteral("谢谢。"));
        });
    }

    QString temp() const { return data.path() + QStringLiteral("Temp.wav"); }

    // Members are destroyed from the last to the first, so the engine goes before the server it
    // plays on.
    PulseServer server;
    TempDataFolder data{false};
    PulseAudioEngine audio;
    std::unique_ptr<SpeechEngine> speech;
    ExportPrompter prompter;
    std::unique_ptr<RecorderController> controller;
    std::thread reader;
};

TEST_F(RecorderEndToEnd, AReadingRecordedFromTheMonitorIsInTheFileWithItsLengthAndItsPause)
{
    makeController({[this] { startReading(1500ms); }, {}});
    QElapsedTimer clock;
    controller->bass_rec2Click();
    // The clock starts after the click and is read after the stop, so it misses the time to start
    // and includes the time to stop. The 0.25 s tolerance below absorbs both.
    clock.start();
    ASSERT_EQ(controller->state(), RecorderState::Recording);
    reader.join();
    // Leaves time for the end of the voice to pass through the monitor into the file.
    std::this_thread::sleep_for(500ms);
    controller->bass_stopClick();
    const double elapsed = clock.elapsed() / 1000.0;

    const WavSizes sizes = wavSizes(temp());
    const qint64 size = fileSize(temp());
    // The header takes 44 bytes, and the RIFF size leaves out the first 8 bytes of the file. One
    // second is 44100 frames of 4 bytes, 176400 bytes.
    EXPECT_EQ(sizes.data, std::uint32_t(size - 44));
    EXPECT_EQ(sizes.riff, std::uint32_t(size - 8));
    const double seconds = double(size - 44) / 176400.0;
    std::printf("recorded %.2f s in %.2f s\n", seconds, elapsed);
    EXPECT_NEAR(seconds, elapsed, 0.25) << "the file holds the time it recorded";

    const QByteArray pcm = pcmOf(temp());
    // Gaps under 0.7 s, such as a breath at the comma, stay inside a sentence, while the 1.5 s
    // pause still splits the two.
    const auto stretches = loudStretches(pcm, 0.7);
    ASSERT_EQ(stretches.size(), 2u) << "two sentences, apart";
    const double first = double(stretches[0].second - stretches[0].first) / kRate;
    const double gap = double(stretches[1].first - stretches[0].second) / kRate;
    const double second = double(stretches[1].second - stretches[1].first) / kRate;
    std::printf("voice %.2f s, pause %.2f s, voice %.2f s\n", first, gap, second);
    EXPECT_GT(first, 1.5);
    EXPECT_GT(second, 0.2);
    // The pause, and the voice's own silence at the end of one sentence and the start of the next.
    EXPECT_GE(gap, 1.45);
    EXPECT_LT(gap, 2.2);
    // 100 ms are trimmed from both ends, because a fading voice under the loud limit of 0.005 can
    // still exceed the 0.001 asked here. A gap of 1.45 s leaves 1.25 s to measure.
    const std::int64_t pauseFrom = stretches[0].second + kRate / 10;
    EXPECT_LT(PulseServer::rms(pcm, pauseFrom, stretches[1].first - pauseFrom - kRate / 10), 0.001)
        << "the pause is silence";
    EXPECT_GT(stretches[0].first, kRate / 10) << "the recording started before the voice";
}

TEST_F(RecorderEndToEnd, MusicReadingAndRecordingRecordsTheToneAndTheVoiceTogether)
{
    // The background music player over a folder with one tone, ducked under the voice while it reads.
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("music")));
    {
        QFile song(data.path() + QStringLiteral("music/tone.wav"));
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.write(sineWav(8.0, 440.0, 0.5));
    }
    std::atomic<bool> reading{false};
    // The player asks this whether a voice is reading. The flag goes up before the reading thread
    // starts and down after it has been joined, so it covers both sentences.
    MusicPlayer player(audio, [&] { return reading.load(); });
    player.setFolder(data.path() + QStringLiteral("music"));
    // Both hooks refer to locals of this test, while the controller lives until TearDown, so
    // neither may run once the test body has ended.
    makeController({[&] {
                        reading = true;
                        startReading(200ms);
                    },
                    [&] { player.bj_playClick(); }});
    controller->bass_rec3Click();
    ASSERT_EQ(controller->state(), RecorderState::Recording);
    EXPECT_TRUE(player.bjPlaying());
    // The player's timers run on this thread while the reading speaks on its own.
    std::atomic<bool> done{false};
    // Joining the reader on this thread would stop the player's timers, and with them the ducking.
    // A second thread joins it instead, which also leaves TearDown nothing to join.
    std::thread watch([&] {
        reader.join();
        done = true;
    });
    waitUntil([&] { return done.load(); }, 30000);
    watch.join();
    reading = false;
    // The predicate is never true, so this is a plain 300 ms wait that lets the timers run on.
    waitUntil([] { return false; }, 300);
    controller->bass_stopClick();
    player.bj_stopClick();

    const QByteArray pcm = pcmOf(temp());
    const std::int64_t frames = PulseServer::frames(pcm);
    ASSERT_GT(frames, 3 * kRate);
    // Before the voice (the reading waits 300 ms): the tone alone.
    const double toneAlone = toneAmplitude(pcm, kRate / 20, kRate / 5, 440.0);
    // Frames 2205 to 11025, 50 to 250 ms, end before the 300 ms the reading thread sleeps. A
    // shorter sleep there would let the voice into this window.
    const double levelAlone = PulseServer::rms(pcm, kRate / 20, kRate / 5);
    // Within the first sentence: the tone and the voice.
    const std::int64_t from = kRate / 2;
    const double toneWithVoice = toneAmplitude(pcm, from, kRate, 440.0);
    // The window covers 0.5 to 1.5 s. With levels of 0.05 alone and 0.13 together, the voice comes
    // out as sqrt(0.0169 - 0.0025) = 0.12. Music ducked here is softer than in levelAlone, so the
    // voice is if anything underestimated, and max keeps the root's argument from going negative.
    const double levelWithVoice = PulseServer::rms(pcm, from, kRate);
    // The voice and the tone are unrelated: their energies add.
    const double voice = std::sqrt(std::max(0.0, levelWithVoice * levelWithVoice - levelAlone * levelAlone));
    std::printf("440 Hz alone %.3f, with the voice %.3f; level %.3f, with the voice %.3f; the voice's own %.3f\n",
                toneAlone, toneWithVoice, levelAlone, levelWithVoice, voice);
    EXPECT_GT(toneAlone, 0.01) << "the music is in the recording";
    EXPECT_GT(toneWithVoice, 0.01) << "and stays while the voice speaks";
    EXPECT_GT(voice, 0.03) << "the voice is in the recording";
}

// Run only in the child process: records until it is killed.
TEST(RecorderChild, RecordsUntilKilled)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "started by KilledRecordingIsWholeAtTheNextStartAndPlaysBackWhole";
    PulseAudioEngine audio;
    QString error;
    ASSERT_TRUE(audio.init(&error) && audio.recordInit(&error)) << qPrintable(error);
    ScriptedPrompter prompter;
    RecorderController controller(audio, prompter, {});
    controller.listInputs();
    controller.bass_rec1Click();
    ASSERT_EQ(controller.state(), RecorderState::Recording);
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

TEST_F(RecorderEndToEnd, KilledRecordingIsWholeAtTheNextStartAndPlaysBackWhole)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RecorderChild.*")});
    ASSERT_TRUE(child.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (!child.readAllStandardOutput().contains("recording") && waited.elapsed() < 10000)
        child.waitForReadyRead(100);
    ASSERT_LT(waited.elapsed(), 10000) << child.readAllStandardError().constData();

    const AudioHandle tone = audio.createMemoryStream(sineWav(2.0, 440.0, 0.3));
    ASSERT_TRUE(audio.play(tone, true));
    while (!audio.hasEnded(tone))
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(400ms);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The header is brought up to date after every block: the file the kill left is a whole WAV already.
    const qint64 size = fileSize(temp());
    ASSERT_GT(size, 44 + 2 * 176400) << "every sample up to the kill is in the file";
    const std::int64_t dataBytes = (size - 44) / 4 * 4;
    const WavSizes left = wavSizes(temp());
    EXPECT_EQ(left.data, std::uint32_t(dataBytes)) << "killed: the sizes cover what was written";
    EXPECT_EQ(left.riff, std::uint32_t(dataBytes + 36));
    EXPECT_EQ(size, 44 + dataBytes) << "whole frames only";
    const QByteArray before = pcmOf(temp());

    // The next start has nothing to mend.
    makeController({});
    EXPECT_TRUE(controller->repairLeftRecording().isEmpty());
    EXPECT_EQ(fileSize(temp()), size);
    EXPECT_EQ(pcmOf(temp()), before);
    const auto stretches = loudStretches(before, 0.3);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_NEAR(double(stretches[0].second - stretches[0].first) / kRate, 2.0, 0.05) << "the tone, whole";

    // It plays back whole.
    const AudioHandle played = audio.createFileStream(temp());
    ASSERT_NE(played, 0u);
    EXPECT_EQ(audio.length(played), dataBytes);
    ASSERT_TRUE(server.startRecording());
    ASSERT_TRUE(audio.play(played, true));
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!audio.hasEnded(played) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(audio.hasEnded(played));
    EXPECT_EQ(audio.position(played), dataBytes);
    const QByteArray heard = server.stopRecording();
    const auto heardStretches = loudStretches(heard, 0.3);
    ASSERT_EQ(heardStretches.size(), 1u);
    EXPECT_NEAR(double(heardStretches[0].second - heardStretches[0].first) / kRate, 2.0, 0.05);
}

} // namespace
