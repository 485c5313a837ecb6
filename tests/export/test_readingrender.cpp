// Rendering as read with the real espeak-ng: the segments lie where the reading plan puts them, each pause is
// silence of its table length, role and rate marks switch the voice and rate in the file, a cancel leaves nothing,
// the MP3 decodes to the WAV's length.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "common/pcmsink.h"
#include "exporttestsupport.h"
#include "speech/speechengines.h"
#include "voices/voicecatalogue.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

// 22 kHz, 16 bit, mono: the engine's own rate, so samples compare without a resampler between them.
constexpr int kEngineFormat = 18;
// espeak-ng carries its wave generator's state from one text to the next: the same text comes out a few samples
// longer or shorter, up to a pitch period of the voice, from one call to the next.
constexpr double kSpeechSlack = 0.010;

int zeroCrossings(const short* samples, std::size_t count)
{
    int n = 0;
    for (std::size_t k = 1; k < count; ++k)
        n += (samples[k - 1] < 0) != (samples[k] < 0);
    return n;
}

std::vector<short> samplesOf(const QString& path, int* rate = nullptr)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<short> out(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, out.data(), info.frames);
    sf_close(f);
    if (rate)
        *rate = info.samplerate;
    return out;
}

class ReadingRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sink = new SilentPcmSink;
        // espeak-ng is initialised once per process and never terminated, so the engine stays.
        s_engine = createSpeechEngine(s_sink, false).release();
    }

    ReadingRender()
    {
        m_settings.pauseTable = PauseTable::getdelaystring({
            {QStringLiteral("逗号"), QStringLiteral("，"), 500, true},
            {QStringLiteral("句号"), QStringLiteral("。"), 1000, true},
            {QStringLiteral("叹号"), QStringLiteral("！"), 700, true},
            {QStringLiteral("问号"), QStringLiteral("？"), 300, false}, // not enabled: no segment, no pause
        });
        m_settings.markPauseMs = 800;
        const VoiceCatalogue voices(s_engine->voices());
        m_settings.roleVoices[1] = voices.description(1); // role 2: Mandarin male
        m_settings.roleVoices[2] = voices.description(0); // role 3: Mandarin female
    }

    ExportRequest request(const QString& text, int format = kEngineFormat) const
    {
        ExportRequest r;
        r.text = text;
        r.voiceIndex = 0;
        r.rate = 0;
        r.formatIndex = format;
        r.asRead = true;
        r.render.reading = m_settings;
        r.render.volume = 100;
        r.render.now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2));
        return r;
    }

    ExportOutcome render(const ExportRequest& r, const QString& name, ExportKind kind = ExportKind::Wav)
    {
        return m_exporter.run(r, exportfiles::forBaseName(m_dir.filePath(name), kind));
    }

    /** The engine's own speech of text by voice at rate, as a reading plan measures it. */
    std::vector<short> spoken(const QString& text, int voice, int rate)
    {
        s_engine->selectVoice(voice);
        s_engine->setRate(rate);
        const QString path = m_dir.filePath(QStringLiteral("plan.wav"));
        EXPECT_TRUE(s_engine->speakToFile(text, AudioFormat::fromIndex(kEngineFormat), path));
        std::vector<short> samples = samplesOf(path);
        QFile::remove(path);
        return samples;
    }

    static SpeechEngine* s_engine;
    static SilentPcmSink* s_sink;
    QTemporaryDir m_dir;
    ExportPrompter m_prompter;
    Exporter m_exporter{*s_engine, m_prompter};
    ReadingSettings m_settings;
};
SpeechEngine* ReadingRender::s_engine = nullptr;
SilentPcmSink* ReadingRender::s_sink = nullptr;

TEST_F(ReadingRender, SegmentsLieWhereThePlanPutsThemAndEachPauseIsSilenceOfItsLength)
{
    // 。 1000 ms, ， 500 ms, ！ 700 ms, "※" 800 ms before its segment; ？ is not enabled and ends nothing.
    const ExportOutcome outcome =
        render(request(QStringLiteral("欢迎光临，本店今天开业。※请您慢慢选购？谢谢！")), QStringLiteral("p"));
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    int rate = 0;
    const std::vector<short> file = samplesOf(m_dir.filePath(QStringLiteral("p.wav")), &rate);
    ASSERT_EQ(rate, 22050);

    struct Expected {
        const char* text;
        int markMs;
        int pauseMs;
    };
    const Expected expected[] = {{"欢迎光临，", 0, 500}, {"本店今天开业。", 0, 1000}, {"※请您慢慢选购？谢谢！", 800, 700}};
    ASSERT_EQ(outcome.segments.size(), std::size(expected));
    double plan = 0; // the plan's clock: each segment's "※" wait, its speech and its pause, one after another
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const RenderedSegment& s = outcome.segments[i];
        SCOPED_TRACE(s.report.text.toStdString());
        EXPECT_EQ(s.report.text, QString::fromUtf8(expected[i].text));
        EXPECT_NEAR(s.start, plan, kSpeechSlack * double(i));
        EXPECT_NEAR(s.speechStart - s.start, expected[i].markMs / 1000.0, 0.001);
        const std::vector<short> alone = spoken(*s.report.spoken, 0, 0);
        EXPECT_NEAR(s.speechEnd - s.speechStart, alone.size() / 22050.0, kSpeechSlack);
        EXPECT_NEAR(s.end - s.speechEnd, expected[i].pauseMs / 1000.0, 0.001);
        plan += expected[i].markMs / 1000.0 + alone.size() / 22050.0 + expected[i].pauseMs / 1000.0;

        // The waits are digital silence; the speech between them is not.
        const auto first = [](double t) { return static_cast<std::size_t>(std::llround(t * 22050)); };
        for (auto [from, to] : {std::pair{s.start, s.speechStart}, std::pair{s.speechEnd, s.end}}) {
            for (std::size_t k = first(from); k < first(to) && k < file.size(); ++k)
                ASSERT_EQ(file[k], 0) << "at " << k / 22050.0 << " s";
        }
        int loud = 0;
        for (std::size_t k = first(s.speechStart); k < first(s.speechEnd); ++k)
            loud = std::max(loud, std::abs(int(file[k])));
        EXPECT_GT(loud, 3000);
    }
    EXPECT_NEAR(outcome.seconds, plan, kSpeechSlack * double(std::size(expected)));
    EXPECT_EQ(file.size(), static_cast<std::size_t>(std::llround(outcome.seconds * 22050)));
}

TEST_F(ReadingRender, RoleAndRateMarksSwitchTheVoiceAndRateInTheFile)
{
    const ExportOutcome outcome = render(
        request(QStringLiteral("【角色2】今天天气很好。【角色3】今天天气很好。【语速10】今天天气很好。")), QStringLiteral("r"));
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    const std::vector<short> file = samplesOf(m_dir.filePath(QStringLiteral("r.wav")));
    struct Expected {
        int voice;
        int rate;
    };
    const Expected expected[] = {{1, 0}, {0, 0}, {0, 10}};
    ASSERT_EQ(outcome.segments.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const RenderedSegment& s = outcome.segments[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(*s.report.spoken, QStringLiteral("今天天气很好。"));
        EXPECT_EQ(s.report.rate, expected[i].rate);
        // The file holds the speech of that voice at that rate: its length, and its pitch (counted in zero
        // crossings) nearer that voice's than the other's.
        const std::vector<short> want = spoken(*s.report.spoken, expected[i].voice, expected[i].rate);
        const std::vector<short> other = spoken(*s.report.spoken, 1 - expected[i].voice, expected[i].rate);
        const auto from = static_cast<std::size_t>(std::llround(s.speechStart * 22050));
        const auto count = static_cast<std::size_t>(std::llround((s.speechEnd - s.speechStart) * 22050));
        ASSERT_LE(from + count, file.size());
        EXPECT_NEAR(double(count), double(want.size()), kSpeechSlack * 22050);
        const int got = zeroCrossings(file.data() + from, count);
        EXPECT_LT(std::abs(got - zeroCrossings(want.data(), want.size())) * 4,
                  std::abs(got - zeroCrossings(other.data(), other.size())))
            << "zero crossings: file " << got << ", this voice " << zeroCrossings(want.data(), want.size())
            << ", the other " << zeroCrossings(other.data(), other.size());
    }
    // Rate 10 speaks markedly faster than rate 0.
    EXPECT_LT(outcome.segments[2].speechEnd - outcome.segments[2].speechStart,
              0.7 * (outcome.segments[1].speechEnd - outcome.segments[1].speechStart));
}

TEST_F(ReadingRender, Mp3DecodesToTheLengthOfTheWav)
{
    const ExportRequest r = request(QStringLiteral("【角色2】欢迎光临，※今天%Date%开业。谢谢！"), exportformat::kDefaultIndex);
    const ExportOutcome first = render(r, QStringLiteral("a"), ExportKind::Mp3);
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    const auto wav = soundcheck::checkWav(m_dir.filePath(QStringLiteral("a.wav")));
    const auto mp3 = soundcheck::checkMp3(m_dir.filePath(QStringLiteral("a.mp3")), true);
    ASSERT_TRUE(wav.ok && mp3.ok) << mp3.error.toStdString();
    EXPECT_EQ((AudioFormat{wav.sampleRate, wav.bits, wav.channels}), (AudioFormat{32000, 8, 1}));
    EXPECT_EQ(mp3.sampleRate, 32000);
    EXPECT_EQ(mp3.frames, wav.frames);
    EXPECT_NEAR(double(wav.frames) / wav.sampleRate, first.seconds, 0.001);
    EXPECT_TRUE(first.segments[1].report.spoken->contains(QStringLiteral("2024-03-05")));
    EXPECT_EQ(m_prompter.texts(test::Box::Information),
              QStringList{exportfiles::successMessage(m_dir.filePath(QStringLiteral("a.mp3")))});
}

TEST_F(ReadingRender, CancelLeavesNoHalfFileAndOlderFilesStay)
{
    {
        QFile old(m_dir.filePath(QStringLiteral("c.wav")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old wav");
    }
    QString text;
    while (text.size() < 3000)
        text += QStringLiteral("欢迎光临本店，今天全场商品八折优惠。");
    QObject::connect(&m_exporter, &Exporter::progressChanged, &m_exporter, [&](double f) {
        if (f >= 0.05)
            m_exporter.cancel();
    });
    const ExportOutcome outcome = render(request(text), QStringLiteral("c"), ExportKind::Mp3);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Cancelled);
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("c.wav")});
    EXPECT_EQ(fileBytes(m_dir.filePath(QStringLiteral("c.wav"))), "old wav");
    EXPECT_TRUE(m_prompter.texts(test::Box::Warning).isEmpty());
}

TEST_F(ReadingRender, AVoiceThatGivesNoSoundBackFailsAndWritesNothing)
{
    ExportRequest r = request(QStringLiteral("你好。"));
    r.voiceIndex = 100000;
    const ExportOutcome outcome = render(r, QStringLiteral("v"));
    EXPECT_EQ(outcome.status, ExportOutcome::Status::SpeechFailed);
    EXPECT_TRUE(filesIn(m_dir.path()).isEmpty());
    EXPECT_EQ(m_prompter.texts(test::Box::Warning).size(), 1);
}

/** Writes seconds of a 1 kHz tone at amplitude 0.5, 44.1 kHz stereo, as a music file. */
QString writeTone(const QString& path, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<float> tone(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * double(i) / 44100.0));
    sf_writef_float(f, tone.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    return path;
}

/** The peak of the left channel over 10 ms around second t, as a share of full scale. */
double peakAt(const std::vector<short>& stereo, double t)
{
    const auto mid = static_cast<std::int64_t>(t * 44100);
    int peak = 0;
    for (std::int64_t k = mid - 220; k < mid + 220; ++k) {
        if (k >= 0 && static_cast<std::size_t>(2 * k) < stereo.size())
            peak = std::max(peak, std::abs(int(stereo[static_cast<std::size_t>(2 * k)])));
    }
    return peak / 32768.0;
}

TEST_F(ReadingRender, MusicStaysAtTheReadingVolumeWhileTheReadingRunsThenRisesAndFadesInTheTail)
{
    ExportRequest r = request(QStringLiteral("欢迎光临。本店今天开业。"), 31); // 44.1 kHz, 16 bit, stereo
    // Two files in list order: the second follows the first, which ends during the first segment.
    r.render.music.files = {writeTone(m_dir.filePath(QStringLiteral("1.wav")), 1.2),
                            writeTone(m_dir.filePath(QStringLiteral("2.wav")), 30)};
    r.render.music.musicVolume = 40;
    r.render.music.readingVolume = 10;
    const ExportOutcome outcome = render(r, QStringLiteral("m"));
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    const std::vector<short> file = samplesOf(m_dir.filePath(QStringLiteral("m.wav")));
    ASSERT_EQ(outcome.segments.size(), 2u);
    const double readingEnd = outcome.segments[1].end;
    EXPECT_NEAR(outcome.seconds, readingEnd + ReadingRenderer::kTailMs / 1000.0, 0.001);
    EXPECT_NEAR(file.size() / 2 / 44100.0, outcome.seconds, 0.001);

    // In the pauses, during the whole reading (the second file included), the tone at the reading volume.
    for (const RenderedSegment& s : outcome.segments) {
        for (double t = s.speechEnd + 0.05; t < s.end - 0.05; t += 0.1)
            EXPECT_NEAR(peakAt(file, t), 0.5 * 0.10, 0.004) << "at " << t << " s";
    }
    // After the reading the volume climbs a point per 20 ms towards the music volume while the tail fades out.
    for (double after : {0.2, 0.4, 0.6, 0.9, 1.2}) {
        const double volume = std::min(10.0 + std::floor(after / 0.020), 40.0) / 100.0;
        const double fade = 1.0 - after / (ReadingRenderer::kTailMs / 1000.0);
        EXPECT_NEAR(peakAt(file, readingEnd + after), 0.5 * volume * fade, 0.01) << after << " s after the reading";
    }
    EXPECT_LT(peakAt(file, outcome.seconds - 0.006), 0.01) << "faded out at the end";
}

} // namespace
