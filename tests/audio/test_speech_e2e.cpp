// The espeak-ng voice through the audio engine's voice stream, heard on a private server's monitor.
#include "audio/offlineaudioengine.h"
#include "audio/pulseaudioengine.h"
#include "speech/neuralengine.h"
#include "speech/onnxruntime.h"
#include "speech/speechengines.h"
#include "support/pulseserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {

// The file and the monitor recording are both measured with this one threshold, so quiet
// beginnings and endings are trimmed alike and the lengths can be compared.
constexpr double kLoud = 0.02;
// Kept as a double so that dividing a frame count by it gives fractions of a second.
constexpr double kRate = PulseServer::kRate;

const QString kLongText = QStringLiteral("欢迎光临本店，今天全场商品八折优惠，欢迎选购。");
const QString kShortText = QStringLiteral("谢谢。");

// Set up from the bottom: the server, then the audio engine that connects to it, then the speech
// engine that writes to its voice sink. Tear-down goes the other way.
class SpeechEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << qPrintable(error);
        ASSERT_TRUE(m_audio.init(&error)) << qPrintable(error);
        m_speech = createSpeechEngine(m_audio.voiceSink(), false);
        ASSERT_FALSE(m_speech->voices().isEmpty());
        ASSERT_TRUE(m_speech->selectVoice(0));
    }
    void TearDown() override
    {
        // The speech engine was made with m_audio's voice sink, so it has to go before the audio
        // engine is freed.
        m_speech.reset();
        m_audio.free();
    }

    // The span from the first to the last loud sample of text as the voice synthesizes it, in seconds.
    double synthesizedSeconds(const QString& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("speech.wav"));
        EXPECT_TRUE(m_speech->speakToFile(text, AudioFormat{44100, 16, 2}, path));
        // The offline engine renders as fast as the loop below asks, so measuring a text does not
        // take its playing time.
        OfflineAudioEngine offline;
        offline.init();
        const AudioHandle h = offline.createFileStream(path);
        EXPECT_NE(h, 0u);
        offline.play(h, false);
        // The recording has to run before the first render, or the beginning of the speech would
        // be missing from pcm.
        offline.recordInit();
        QByteArray pcm;
        offline.recordStart(44100, 2, [&](const void* data, std::size_t bytes) {
            pcm.append(static_cast<const char*>(data), static_cast<qsizetype>(bytes));
            return true;
        });
        while (!offline.hasEnded(h))
            offline.render(4096);
        return span(pcm);
    }
    static double span(const QByteArray& pcm)
    {
        const std::int64_t first = PulseServer::firstLoudFrame(pcm, kLoud);
        // A recording without a loud frame counts as zero seconds, not as a span worked out from
        // the -1 marker.
        return first < 0 ? 0.0 : static_cast<double>(PulseServer::lastLoudFrame(pcm, kLoud) - first) / kRate;
    }

    QTemporaryDir m_dir;
    PulseServer m_server{QStringLiteral("lumora_speech_e2e")};
    PulseAudioEngine m_audio;
    std::unique_ptr<SpeechEngine> m_speech;
};

} // namespace

TEST_F(SpeechEndToEnd, SpeechIsHeardForAboutItsSynthesizedLength)
{
    const double expected = synthesizedSeconds(kLongText);
    // With nothing synthesized and nothing heard, both lengths would be 0 and the comparison below
    // would pass.
    ASSERT_GT(expected, 1.0);
    ASSERT_TRUE(m_server.startRecording());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(m_speech->speakPurge(kLongText));
    const double spoke = static_cast<double>(timer.elapsed()) / 1000.0;
    // The end of the sound gets time to reach the monitor before the recording stops.
    std::this_thread::sleep_for(200ms);
    const QByteArray pcm = m_server.stopRecording();
    const double heard = span(pcm);
    std::printf("synthesized %.3f s, heard %.3f s, speakPurge returned after %.3f s\n", expected, heard, spoke);
    EXPECT_NEAR(heard, expected, 0.05);
    EXPECT_GE(spoke, expected) << "speakPurge returned before the speech was played";
    EXPECT_LT(spoke, expected + 1.0);
}

TEST_F(SpeechEndToEnd, PurgeBeforeSpeakCutsThePreviousTextOff)
{
    const double longSeconds = synthesizedSeconds(kLongText);
    const double shortSeconds = synthesizedSeconds(kShortText);
    // The long text must last well beyond the cut at 0.8 s. With a short text of, say, 0.6 s the
    // limit below is 1.7 s, which an uncut long text would exceed.
    ASSERT_GT(longSeconds, 2.5);
    ASSERT_TRUE(m_server.startRecording());
    m_speech->speakAsync(kLongText);
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(m_speech->speakPurge(kShortText));
    std::this_thread::sleep_for(300ms);
    const QByteArray pcm = m_server.stopRecording();
    const double heard = span(pcm);
    std::printf("long text %.3f s, short %.3f s; heard %.3f s in all\n", longSeconds, shortSeconds, heard);
    EXPECT_LT(heard, 0.8 + shortSeconds + 0.3) << "the first text was not cut off";
    EXPECT_GT(heard, 0.8 + shortSeconds - 0.3) << "the second text was not heard after the first";
    // Nothing of the first text follows the second.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(m_audio.mixer().isActive());
}

namespace {

/** The natural English test voice through the same voice stream; skipped without the runtime or the voice. */
class NaturalSpeechEndToEnd : public SpeechEndToEnd {
protected:
    void SetUp() override
    {
        if (!speech::OnnxRuntime::shared())
            GTEST_SKIP() << "ONNX Runtime is not installed";
        const QString models = qEnvironmentVariable("LUMORA_TEST_MODELS", QStringLiteral(LUMORA_TEST_MODELS));
        if (!QFile::exists(models + QStringLiteral("/en_US-ljspeech-medium/en_US-ljspeech-medium.onnx")))
            GTEST_SKIP() << "the test voice is not there (scripts/neural-runtime.sh test fetches it)";
        SpeechEndToEnd::SetUp();
        QString message;
        m_speech = speech::NeuralEngine::create(m_audio.voiceSink(), {models}, &message, {}, 2);
        ASSERT_NE(m_speech, nullptr) << qPrintable(message);
    }
};

} // namespace

TEST_F(NaturalSpeechEndToEnd, TheNaturalVoiceIsHeardAndAPurgeCutsItOff)
{
    const QString text = QStringLiteral("The train to Shanghai Hongqiao is now boarding at platform seven.");
    ASSERT_TRUE(m_server.startRecording());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(m_speech->speakPurge(text));
    const double spoke = static_cast<double>(timer.elapsed()) / 1000.0;
    std::this_thread::sleep_for(200ms);
    const double heard = span(m_server.stopRecording());
    std::printf("natural voice: heard %.3f s, speakPurge returned after %.3f s\n", heard, spoke);
    EXPECT_GT(heard, 2.0);
    EXPECT_GE(spoke, heard - 0.1) << "speakPurge returned before the speech was played";

    // A long text cut off after 0.8 s by a short one: about 0.8 s of the first, then the second alone.
    QString longText;
    for (int i = 0; i < 6; ++i)
        longText += text + QLatin1Char(' ');
    ASSERT_TRUE(m_server.startRecording());
    m_speech->speakAsync(longText);
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(m_speech->speakPurge(QStringLiteral("Thank you.")));
    std::this_thread::sleep_for(300ms);
    const double cut = span(m_server.stopRecording());
    std::printf("natural voice: long text cut off, heard %.3f s in all\n", cut);
    EXPECT_LT(cut, 3.0) << "the first text was not cut off";
    EXPECT_GT(cut, 0.8);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(m_audio.mixer().isActive());
}
