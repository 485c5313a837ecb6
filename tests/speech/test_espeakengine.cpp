#include "recordingsink.h"
#include "speechtestutil.h"

#include "speech/espeakengine.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using namespace lumora;
using namespace lumora::speech;
using lumora::test::RecordingSink;
using lumora::test::readWav;
using lumora::test::rms;
using namespace std::chrono_literals;

namespace {

const QString kShort = QStringLiteral("请注意");
// Each repeat adds 19 characters, so longText(10) is 190 characters long and longText(250) is
// 4750.
QString longText(int repeats)
{
    QString text;
    for (int i = 0; i < repeats; ++i)
        text += QStringLiteral("欢迎光临本商场，今天全场商品八折优惠。");
    return text;
}

// The frames one utterance makes on its own, for comparison.
std::size_t framesOf(const QString& text, int volume = 100)
{
    // A new sink and engine for each measurement keep queued texts and settings of the calling
    // test out of the count.
    RecordingSink sink;
    EspeakEngine engine(&sink);
    engine.setVolume(volume);
    EXPECT_TRUE(engine.speakPurge(text));
    // The count is complete because speakPurge returns only after its text has been played, and
    // samples equal frames because the output is mono.
    return sink.samplesSinceFlush().size();
}

TEST(EspeakVoices, LumoraVoicesFirstThenOneVoiceForEachOtherLanguage)
{
    RecordingSink sink;
    EspeakEngine engine(&sink);
    const QList<VoiceInfo> voices = engine.voices();
    // Stops the test here if the list is short, since the loop below indexes the first eight
    // entries directly.
    ASSERT_GT(voices.size(), 50);
    // The order matters as much as the content: other tests select these voices by position, 0 and
    // 1 for Mandarin, 2 and 3 for Cantonese, 4 and 5 for US English, 6 and 7 for British English.
    const struct {
        const char* description;
        const char* language;
        const char* gender;
    } expected[] = {
        {"Lumora Mandarin Female", "cmn", "female"},       {"Lumora Mandarin Male", "cmn", "male"},
        {"Lumora Cantonese Female", "yue", "female"},      {"Lumora Cantonese Male", "yue", "male"},
        {"Lumora English (US) Female", "en-US", "female"}, {"Lumora English (US) Male", "en-US", "male"},
        {"Lumora English (GB) Female", "en-GB", "female"}, {"Lumora English (GB) Male", "en-GB", "male"},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(voices[i].description, QLatin1String(expected[i].description)) << i;
        EXPECT_EQ(voices[i].language, QLatin1String(expected[i].language)) << i;
        EXPECT_EQ(voices[i].gender, QLatin1String(expected[i].gender)) << i;
    }
    QSet<QString> descriptions;
    // Starts out null, which sorts before any non-empty tag, so the first voice after the eight
    // passes the comparison.
    QString previousLanguage;
    for (int i = 0; i < voices.size(); ++i) {
        const VoiceInfo& voice = voices[i];
        EXPECT_EQ(voice.backend, QStringLiteral("espeak-ng"));
        EXPECT_FALSE(descriptions.contains(voice.description)) << qPrintable(voice.description);
        descriptions.insert(voice.description);
        if (i < 8)
            continue;
        EXPECT_TRUE(voice.description.startsWith(QStringLiteral("espeak-ng "))) << qPrintable(voice.description);
        EXPECT_FALSE(voice.description.contains(QLatin1Char('_'))) << qPrintable(voice.description);
        // The strict comparison proves two things at once: the tags ascend, and no tag occurs
        // twice, as equal neighbours would fail too.
        EXPECT_LT(previousLanguage, voice.language) << "one voice per language, ordered by tag";
        previousLanguage = voice.language;
        // These languages already belong to the Lumora voices and must not be listed a second
        // time; cmn-Latn-pinyin is among them because the Mandarin voices speak through it.
        for (const char* covered : {"cmn", "cmn-Latn-pinyin", "yue", "en-US", "en-GB"})
            EXPECT_NE(voice.language, QLatin1String(covered));
    }
    EXPECT_TRUE(descriptions.contains(QStringLiteral("espeak-ng German")));
    // A second engine lists the same voices in the same order.
    EspeakEngine second(&sink);
    EXPECT_EQ(second.voices().size(), voices.size());
    EXPECT_EQ(second.voices().last().description, voices.last().description);
}

TEST(EspeakVoices, EveryVoiceIsOneEspeakCanSelect)
{
    RecordingSink sink;
    EspeakEngine engine(&sink);
    const int count = static_cast<int>(engine.voices().size());
    for (int i = 0; i < count; ++i) {
        // Some languages read no digits; a Chinese voice says the number in its own words and the letter in English.
        const QList<EspeakEngine::PhonemeRun> runs = engine.phonemeRuns(QStringLiteral("12 a"), i);
        // One run is the least that every voice must give; a voice that hands the letter to
        // English may give more.
        ASSERT_GE(runs.size(), 1) << i;
        for (const EspeakEngine::PhonemeRun& run : runs)
            EXPECT_FALSE(run.phonemes.isEmpty()) << qPrintable(engine.voices()[i].description) << " " << run.voice.constData();
    }
    EXPECT_TRUE(espeakVoices()[0].voice.endsWith("+f3")) << "the female voices use a female variant";
}

TEST(EspeakVoices, MandarinVoicesHandLatinRunsToAnEnglishVoice)
{
    RecordingSink sink;
    EspeakEngine engine(&sink);
    // Matches two neighbouring digits from 1 to 5, such as the 55 or 35 of a tone contour. The
    // English phonemes expected below contain no digits.
    const QRegularExpression toneDigits(QStringLiteral("[1-5]{2}"));
    for (int voice : {0, 1}) {
        const QList<EspeakEngine::PhonemeRun> runs = engine.phonemeRuns(QStringLiteral("欢迎光临 Welcome"), voice);
        // The runs follow the order of the text, the Chinese part first and the Latin word second,
        // so the indexes below depend on there being exactly two.
        ASSERT_EQ(runs.size(), 2) << voice;
        EXPECT_TRUE(runs[0].voice.startsWith("sit/cmn-Latn-pinyin")) << runs[0].voice.constData();
        // Mandarin syllables with tone numbers, and no English word read for a character (the cmn voice
        // reads 现在 as "xian four zai four", with English phonemes).
        EXPECT_TRUE(runs[0].phonemes.contains(toneDigits)) << qPrintable(runs[0].phonemes);
        // espeak-ng writes (en) into the phonemes where it switches to English by itself, so its
        // absence shows that each character was read as Chinese.
        EXPECT_FALSE(runs[0].phonemes.contains(QStringLiteral("(en)"))) << qPrintable(runs[0].phonemes);
        EXPECT_TRUE(runs[1].voice.startsWith("gmw/en-US")) << runs[1].voice.constData();
        // English phonemes with English stress, not Mandarin tones laid over English sounds.
        EXPECT_EQ(runs[1].phonemes, QStringLiteral("w'ElkVm"));
    }
    // A digit, unlike a Latin word, must not split the text: 3 is read in Chinese, so everything
    // stays in one run.
    const QList<EspeakEngine::PhonemeRun> digits = engine.phonemeRuns(QStringLiteral("现在3号门"), 0);
    ASSERT_EQ(digits.size(), 1);
    EXPECT_FALSE(digits[0].phonemes.contains(QStringLiteral("(en)"))) << qPrintable(digits[0].phonemes);
}

TEST(EspeakVoices, CantoneseReadsSimplifiedAndTraditionalInOneVoice)
{
    RecordingSink sink;
    EspeakEngine engine(&sink);
    // The same four-character greeting in both scripts; each spelling must pass every check by
    // itself.
    for (const QString& text : {QStringLiteral("欢迎光临"), QStringLiteral("歡迎光臨")}) {
        const QList<EspeakEngine::PhonemeRun> runs = engine.phonemeRuns(text, 2);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_TRUE(runs[0].voice.startsWith("sit/yue")) << runs[0].voice.constData();
        EXPECT_FALSE(runs[0].phonemes.contains(QStringLiteral("(en)"))) << qPrintable(runs[0].phonemes);
        EXPECT_GE(runs[0].phonemes.count(QLatin1Char('_')), 4) << "four syllables: " << qPrintable(runs[0].phonemes);
    }
}

TEST(EspeakQueue, AsyncSpeechPlaysInOrderEachWithItsOwnSettings)
{
    // Measured at volume 0 because silence still takes up frames; the length marks where the first
    // text ends and the second begins in the joint recording.
    const std::size_t quiet = framesOf(kShort, 0);
    const std::size_t loud = framesOf(QStringLiteral("欢迎光临"));
    RecordingSink sink(50);
    EspeakEngine engine(&sink);
    // One silent and one loud text make the order audible: if they were swapped, or both used the
    // latest volume, the loudness checks on the two parts would fail.
    engine.setVolume(0);
    engine.speakAsync(kShort);
    engine.setVolume(100); // applies to the next text only
    engine.speakAsync(QStringLiteral("欢迎光临"));
    engine.waitUntilDone();
    EXPECT_TRUE(sink.playedAll()) << "waitUntilDone returns when the sound has been played";
    const std::vector<std::int16_t> samples = sink.samples();
    // espeak-ng's output varies by a few milliseconds with what it synthesized before.
    ASSERT_NEAR(double(samples.size()), double(quiet + loud), 0.02 * double(quiet + loud));
    EXPECT_LT(rms(samples, 0, quiet), 1.0) << "the first text, at volume 0, comes first";
    // Measures from the end of the first text to the end of the recording, where the second text
    // must be heard at full volume.
    EXPECT_GT(rms(samples, quiet), 500.0);
    EXPECT_EQ(sink.rate(), 22050);
    EXPECT_EQ(sink.channels(), 1);
}

TEST(EspeakQueue, PurgeDiscardsQueuedSpeechAndReturnsWhenItsTextHasBeenPlayed)
{
    const std::size_t alone = framesOf(kShort);
    const std::size_t oneLong = framesOf(longText(10));
    RecordingSink sink(20);
    EspeakEngine engine(&sink);
    // Queues 300 sentences in 30 texts, far more than can be synthesized before the purge arrives.
    for (int i = 0; i < 30; ++i)
        engine.speakAsync(longText(10));
    ASSERT_TRUE(engine.speakPurge(kShort));
    EXPECT_TRUE(sink.playedAll());
    EXPECT_NEAR(double(sink.samplesSinceFlush().size()), double(alone), 0.02 * double(alone))
        << "only the purging text after the flush";
    // Waiting once more gives any text that survived the purge the chance to be played, which the
    // second length check would then notice.
    engine.waitUntilDone();
    EXPECT_NEAR(double(sink.samplesSinceFlush().size()), double(alone), 0.02 * double(alone))
        << "no queued text comes back later";
    // This total includes frames written before the flush, so it shows how much work was really
    // done: less than half of the 30 queued texts.
    EXPECT_LT(sink.frameCount(), 15 * oneLong) << "most of the queue was never synthesized";
}

TEST(EspeakQueue, AnEmptyPurgeSilencesAtOnce)
{
    RecordingSink sink(1);
    EspeakEngine engine(&sink);
    for (int i = 0; i < 5; ++i)
        engine.speakAsync(longText(10));
    // The purge has to meet speech that is already being written, otherwise the test would only
    // show that a waiting queue can be emptied.
    ASSERT_TRUE(sink.waitForFrames(1, 5s));
    // Taken just before the purge, so that only the flush made by the purge itself is counted,
    // whatever happened earlier.
    const int flushes = sink.flushes();
    EXPECT_TRUE(engine.speakPurge(QString()));
    EXPECT_EQ(sink.flushes(), flushes + 1);
    // A text still queued would write again at once; the wait ends on such a write.
    const std::size_t written = sink.frameCount();
    EXPECT_FALSE(sink.waitForFrames(written + 1, 100ms)) << "the queued texts went on after the purge";
    engine.waitUntilDone();
    EXPECT_TRUE(sink.samplesSinceFlush().empty());
}

TEST(EspeakQueue, APurgeFromAnotherThreadReleasesAWaitingSynchronousSpeak)
{
    RecordingSink sink(1); // plays in real time: the long text would take minutes
    EspeakEngine engine(&sink);
    // The speak needs its own thread because it blocks until its text is played or discarded, and
    // the purge has to come from elsewhere meanwhile.
    auto waiting = std::async(std::launch::async, [&] { return engine.speakPurge(longText(10)); });
    // A second of sound written: the speak is under way and waits for its minutes of play.
    ASSERT_TRUE(sink.waitForFrames(22050, 5s));
    EXPECT_TRUE(engine.speakPurge(QString()));
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready) << "the purge must release the waiting speak";
    EXPECT_FALSE(waiting.get()) << "a discarded text reports that it was not played";

    // A purge with text does the same and plays its own text.
    auto second = std::async(std::launch::async, [&] { return engine.speakPurge(longText(10)); });
    // The target lies one second of sound above the present count, so frames left from the first
    // speak cannot end the wait too early.
    ASSERT_TRUE(sink.waitForFrames(sink.frameCount() + 22050, 5s));
    // Also on its own thread, so the release of the second speak can be checked without first
    // waiting for the third text to finish.
    auto third = std::async(std::launch::async, [&] { return engine.speakPurge(kShort); });
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(second.get());
    ASSERT_EQ(third.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(third.get());
}

TEST(EspeakQueue, SpeechOnAnotherEngineIsHeardDuringAnExportWhichItLeavesUnchanged)
{
    // The espeak-ng thread is shared: an export must let a purging speak through long before it ends.
    QTemporaryDir dir;
    const QString markup = QStringLiteral("<speak xml:lang=\"cmn\">") + longText(250) + QStringLiteral("</speak>");
    EspeakEngine exporting(nullptr);
    auto exportTo = [&](const QString& name, const std::function<bool(double)>& progress) {
        QString error;
        EXPECT_TRUE(exporting.speakToFile(markup, AudioFormat{16000, 8, 1}, dir.filePath(name), SpeakOptions{true},
                                          progress, &error))
            << qPrintable(error);
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray alone = exportTo(QStringLiteral("alone.wav"), {});
    ASSERT_GT(alone.size(), 100000);

    std::promise<void> underWay;
    bool signalled = false;
    std::atomic<double> reached{0};
    auto exported = std::async(std::launch::async, [&] {
        return exportTo(QStringLiteral("shared.wav"), [&](double fraction) {
            reached = fraction;
            if (fraction > 0 && !signalled) {
                signalled = true;
                underWay.set_value();
            }
            return true;
        });
    });
    ASSERT_EQ(underWay.get_future().wait_for(30s), std::future_status::ready);
    RecordingSink sink;
    EspeakEngine speaking(&sink);
    EXPECT_TRUE(speaking.speakPurge(kShort));
    const double whenSpoken = reached;
    EXPECT_NE(exported.wait_for(0s), std::future_status::ready) << "the speech waited for the whole export";
    EXPECT_LT(whenSpoken, 0.9);
    // espeak-ng carries some state (a few samples, a faint tail, the timing of its phonemes) from one synthesis into
    // the next, so the sound is compared by its length, not byte for byte: after a group of the export it has come
    // out up to 155 frames (0.6 %) off the length it has alone.
    const double aloneFrames = double(framesOf(kShort));
    EXPECT_NEAR(double(sink.samplesSinceFlush().size()), aloneFrames, 0.01 * aloneFrames);
    EXPECT_NEAR(double(exported.get().size()), double(alone.size()), 0.001 * alone.size());
}

TEST(EspeakQueue, NoSoundOutputMakesSpeechFailWithAMessage)
{
    // With false as the second argument the sink cannot be opened, like a machine without sound
    // output.
    RecordingSink sink(0, false);
    EspeakEngine engine(&sink);
    EXPECT_FALSE(engine.speakPurge(kShort));
    EXPECT_FALSE(engine.lastError().isEmpty());
    // speakAsync reports no result, so its failure shows only in the missing samples and the
    // second attempt to open the sink.
    engine.speakAsync(kShort);
    engine.waitUntilDone();
    EXPECT_TRUE(sink.samples().empty());
    EXPECT_GE(sink.opens(), 2) << "opening is tried again, the sound server may have come back";

    EspeakEngine unconnected(nullptr);
    EXPECT_FALSE(unconnected.speakPurge(kShort));
    EXPECT_FALSE(unconnected.lastError().isEmpty());
}

TEST(EspeakQueue, CallsFromSeveralThreadsAtOnceAreSafe)
{
    RecordingSink sink(200);
    EspeakEngine engine(&sink);
    std::atomic<bool> stop{false};
    std::thread window([&] {
        for (int i = 0; !stop; ++i) {
            // The remainders sweep the valid ranges: rates from -10 to 15, volumes from 0 to 100
            // and the eight Lumora voices.
            engine.setRate(i % 26 - 10);
            engine.setVolume(i % 101);
            engine.selectVoice(i % 8);
            engine.speakAsync(QStringLiteral("现在时间%1点").arg(i % 24));
            if (i % 7 == 0)
                engine.waitUntilDone();
        }
    });
    int played = 0;
    for (int i = 0; i < 40; ++i)
        played += engine.speakPurge(QStringLiteral("第%1段").arg(i)) ? 1 : 0;
    // The order matters: the other thread must have ended before the last wait, or it could go on
    // queueing texts behind it.
    stop = true;
    window.join();
    engine.waitUntilDone();
    // The checks are loose because the threads interleave differently on each run; the main demand
    // is that the calls end without a crash or deadlock.
    EXPECT_GT(played, 0);
    EXPECT_GT(sink.frameCount(), 0u);
}

TEST(EspeakQueue, DestroyingTheEngineWhileItSpeaksLeavesTheSinkAlone)
{
    // Declared outside the inner scope so that it outlives the engine, which holds only a plain
    // pointer to it, and can be inspected afterwards.
    auto sink = std::make_unique<RecordingSink>(1);
    {
        EspeakEngine engine(sink.get());
        for (int i = 0; i < 10; ++i)
            engine.speakAsync(longText(5));
        ASSERT_TRUE(sink->waitForFrames(1, 5s));
    }
    const std::size_t frames = sink->frameCount();
    EXPECT_FALSE(sink->waitForFrames(frames + 1, 50ms)) << "nothing is written after the engine is gone";
    EXPECT_EQ(sink->frameCount(), frames);
}

TEST(EspeakSettings, ResetRestoresTheDefaults)
{
    RecordingSink sink;
    EspeakEngine engine(&sink);
    EXPECT_TRUE(engine.selectVoice(5));
    EXPECT_FALSE(engine.selectVoice(-1));
    // The voice count is one past the last valid index. Both refused calls must leave voice 5
    // selected.
    EXPECT_FALSE(engine.selectVoice(static_cast<int>(engine.voices().size())));
    EXPECT_EQ(engine.currentVoice(), 5);
    // Out-of-range settings are clamped and not refused: 99 becomes the highest rate, 15, and a
    // volume of -5 becomes 0.
    engine.setRate(99);
    EXPECT_EQ(engine.rate(), 15);
    engine.setVolume(-5);
    EXPECT_EQ(engine.volume(), 0);
    engine.reset();
    EXPECT_EQ(engine.currentVoice(), 0);
    EXPECT_EQ(engine.rate(), 0);
    EXPECT_EQ(engine.volume(), 100);
}

class EspeakRendering : public testing::Test {
protected:
    // 22050 Hz, 16 bit, mono: the synthesizer's own samples, unresampled.
    lumora::test::WavContents render(const QString& text, int rate = 0, int volume = 100, int voice = 0,
                                     bool markup = false)
    {
        // Each rendering gets a new engine, so voice, rate and volume come only from the
        // arguments.
        EspeakEngine engine(nullptr);
        engine.selectVoice(voice);
        engine.setRate(rate);
        engine.setVolume(volume);
        // Every rendering in a test overwrites the same file, which works because readWav hands
        // back the contents before the next one starts.
        const QString path = m_dir.filePath(QStringLiteral("render.wav"));
        QString error;
        EXPECT_TRUE(engine.speakToFile(text, AudioFormat{22050, 16, 1}, path, SpeakOptions{markup}, {}, &error))
            << qPrintable(error);
        return readWav(path);
    }
    QTemporaryDir m_dir;
};

TEST_F(EspeakRendering, HigherRatesNeverSpeakSlower)
{
    const QString text = QStringLiteral("欢迎光临本商场，今天全场商品八折优惠。");
    std::map<int, double> seconds;
    for (int rate = -10; rate <= 15; ++rate)
        seconds[rate] = render(text, rate).seconds();
    // Compares each rate with the next over the whole range from -10 to 15; one percent of slack
    // absorbs small variations in length.
    for (int rate = -10; rate < 15; ++rate)
        EXPECT_LE(seconds[rate + 1], seconds[rate] * 1.01) << "rate " << rate + 1 << " against " << rate;
    EXPECT_GT(seconds[-10], 1.8 * seconds[0]);
    EXPECT_LT(seconds[15], 0.3 * seconds[0]);
    EXPECT_LT(seconds[11], seconds[8]) << "the method change at 450 words per minute does not slow speech down";
}

TEST_F(EspeakRendering, VolumeIsLinear)
{
    const double full = rms(render(kShort, 0, 100).samples);
    const double half = rms(render(kShort, 0, 50).samples);
    const double none = rms(render(kShort, 0, 0).samples);
    // Must hold before the ratio is formed, since dividing by a nearly silent rendering would say
    // nothing.
    ASSERT_GT(full, 0.02);
    // Half the volume must give half the RMS amplitude, not half the power, which would give a
    // ratio of about 0.71.
    EXPECT_NEAR(half / full, 0.5, 0.08);
    EXPECT_LT(none, 0.001);
}

TEST_F(EspeakRendering, TextIsMarkupOnlyWhenTheCallerSaysSo)
{
    // Position 4 in the voice list is the US English female voice.
    constexpr int english = 4;
    // Plain: "<b>" and "<b/>" are text and are spoken; as markup "<b/>" is an element, and nothing is said.
    for (const QString& text : {QStringLiteral("<b>"), QStringLiteral("<b/>")}) {
        const auto plain = render(text, 0, 100, english, false);
        EXPECT_GT(plain.seconds(), 0.2) << qPrintable(text);
        EXPECT_GT(rms(plain.samples), 0.02) << qPrintable(text);
    }
    const auto element = render(QStringLiteral("<b/>"), 0, 100, english, true);
    EXPECT_LT(rms(element.samples), 0.005);
    // Malformed markup is spoken as plain text, never silence or a failure.
    const auto malformed = render(QStringLiteral("<b>hello"), 0, 100, english, true);
    const auto plainHello = render(QStringLiteral("<b>hello"), 0, 100, english, false);
    EXPECT_GT(rms(malformed.samples), 0.02);
    // Equal length within 10 ms shows that the unclosed tag was spoken too, and not dropped with
    // only the word left.
    EXPECT_NEAR(malformed.seconds(), plainHello.seconds(), 0.01);
    // Well-formed markup is obeyed: a break element adds its pause.
    const auto withBreak = render(QStringLiteral("hello <break time=\"1500ms\"/> world"), 0, 100, english, true);
    const auto withoutBreak = render(QStringLiteral("hello world"), 0, 100, english, true);
    // The break asks for 1.5 seconds; requiring one second more leaves room for the pause between
    // words that it replaces.
    EXPECT_GT(withBreak.seconds(), withoutBreak.seconds() + 1.0);
}

TEST_F(EspeakRendering, MarkupInTheVoicesOwnLanguageKeepsTheVoice)
{
    // espeak-ng picks a voice for each xml:lang by itself; for "cmn" that is a voice that reads each character
    // as an English word with a tone digit, which makes the speech about a third longer.
    struct Case {
        int voice;
        QString text;
    };
    const QString chinese = QStringLiteral("现在是北京时间八点整，欢迎光临本商场。");
    // Covers both Mandarin voices, the Cantonese male voice (3) and the US English male voice (5).
    const QList<Case> cases = {{0, chinese}, {1, chinese}, {3, chinese}, {5, QStringLiteral("Welcome to our shop.")}};
    // Used only to look up the language tags; render makes its own engines.
    EspeakEngine engine(nullptr);
    const QList<VoiceInfo> voices = engine.voices();
    for (const Case& c : cases) {
        const QString tag = voices.at(c.voice).language;
        const QString markup = QStringLiteral("<speak xml:lang=\"%1\">%2</speak>").arg(tag, c.text);
        const double plain = render(c.text, 0, 100, c.voice).seconds();
        const double marked = render(markup, 0, 100, c.voice, true).seconds();
        ASSERT_GT(plain, 0.5) << qPrintable(tag);
        // A switch to the wrong Mandarin voice would give a ratio of about 1.33, far outside the
        // three percent allowed.
        EXPECT_NEAR(marked / plain, 1.0, 0.03) << qPrintable(tag) << ": " << marked << " s against " << plain << " s";
    }
}

TEST_F(EspeakRendering, AnExportsMarkupIsSpokenWithTheVoicesTheReadingUses)
{
    // An export sends its text as one speak element; the reading sends it plain and hands the English letters
    // to the English voice. Both must come out alike. (espeak-ng's output varies by a few hundredths of a
    // second from one call to the next, so lengths are compared, not samples.) Markup with an element in it
    // stays markup for the Mandarin voice alone, which spells the letters in Mandarin: a different length.
    const QString text = QStringLiteral("请连接WiFi，VIP客户请到ATM机旁，A&B区，GPS，KTV，G1234次。");
    const QString body = QString(text).replace(QStringLiteral("&"), QStringLiteral("&amp;"));
    EspeakEngine engine(nullptr);
    QSet<QByteArray> voices;
    for (const EspeakEngine::PhonemeRun& run : engine.phonemeRuns(text, 1))
        voices.insert(run.voice);
    ASSERT_TRUE(voices.contains(espeakVoices().at(1).latinVoice)) << "the English letters go to the English voice";
    const double plain = render(text, 0, 100, 1, false).seconds();
    const double exported =
        render(QStringLiteral("<speak xml:lang=\"cmn\">") + body + QStringLiteral("</speak>"), 0, 100, 1, true)
            .seconds();
    const double mandarinOnly =
        render(QStringLiteral("<speak xml:lang=\"cmn\">") + body + QStringLiteral("<break time=\"1ms\"/></speak>"), 0,
               100, 1, true)
            .seconds();
    ASSERT_GT(plain, 2.0);
    EXPECT_NEAR(exported / plain, 1.0, 0.02) << exported << " s against " << plain << " s";
    EXPECT_GT(std::abs(mandarinOnly / plain - 1.0), 0.05) << mandarinOnly << " s against " << plain << " s";
}

TEST(EspeakMarkup, OnlyTheVoicesOwnLanguageIsRenamedAndOnlyInsideTags)
{
    const QString to = QStringLiteral("cmn-latn-pinyin");
    struct Case {
        const char* name;
        QString markup;
        QString expected;
    };
    // Matching ignores case and spaces around the equals sign, but the quotes and spacing of the
    // input must survive: only the language value is replaced.
    const QList<Case> cases = {
        {"speak element", QStringLiteral("<speak xml:lang=\"cmn\">现在</speak>"),
         QStringLiteral("<speak xml:lang=\"cmn-latn-pinyin\">现在</speak>")},
        {"any case, single quotes, nested", QStringLiteral("<p xml:lang='CMN'><s xml:lang = \"cmn\">现在</s></p>"),
         QStringLiteral("<p xml:lang='cmn-latn-pinyin'><s xml:lang = \"cmn-latn-pinyin\">现在</s></p>")},
        {"another language stays", QStringLiteral("<voice xml:lang=\"en-US\">now</voice>"),
         QStringLiteral("<voice xml:lang=\"en-US\">now</voice>")},
        {"text is no tag", QStringLiteral("xml:lang=\"cmn\" <b/>"), QStringLiteral("xml:lang=\"cmn\" <b/>")},
        {"no markup", QStringLiteral("现在"), QStringLiteral("现在")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepVoiceInMarkup(c.markup, QStringLiteral("cmn"), to), c.expected) << c.name;
    // Without a replacement name the markup comes back as it was, even though its language
    // matches.
    EXPECT_EQ(keepVoiceInMarkup(cases[0].markup, QStringLiteral("cmn"), QString()), cases[0].markup);
}

} // namespace
