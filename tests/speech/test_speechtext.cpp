/*
 * Checks the text and number helpers of speech output against tables of inputs and expected
 * results, without making an engine or any sound. The helpers split text into Latin and other
 * runs, test markup for well-formedness, turn a rate into words per minute, number the export
 * formats and write language tags. Out-of-range input is part of the tables: rates and volumes are
 * clamped, and an unknown format index falls back to a fixed format.
 */
#include "speech/espeakengine.h"
#include "speech/speechengine.h"
#include "speech/speechtext.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::speech;

namespace {

// The lists runs and latin run in parallel: entry i of both describes run i.
struct RunCase {
    const char* name;
    QString text;
    QStringList runs;     // the run texts, in order
    QList<bool> latin;    // whether each is Latin
};

class LatinRuns : public testing::TestWithParam<RunCase> {};

TEST_P(LatinRuns, SplitsAtScriptChangesAndKeepsNeutralsWithThePrecedingRun)
{
    const RunCase& c = GetParam();
    const QList<TextRun> runs = splitLatinRuns(c.text);
    QStringList texts;
    QList<bool> latin;
    QString joined;
    for (const TextRun& run : runs) {
        texts.append(run.text);
        latin.append(run.latin);
        // Offsets count UTF-16 units from the start of the whole text. In 𠀀abc the first character
        // takes two units, so the run abc starts at 2.
        EXPECT_EQ(run.offset, joined.size()) << qPrintable(run.text);
        joined += run.text;
    }
    EXPECT_EQ(texts, c.runs);
    EXPECT_EQ(latin, c.latin);
    EXPECT_EQ(joined, c.text) << "nothing is lost or doubled";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LatinRuns,
    testing::Values(
        RunCase{"ChineseThenEnglish", QStringLiteral("欢迎光临 Welcome"),
                {QStringLiteral("欢迎光临 "), QStringLiteral("Welcome")}, {false, true}},
        RunCase{"EnglishInside", QStringLiteral("请到A区3号门, thank you!谢谢"),
                {QStringLiteral("请到"), QStringLiteral("A"), QStringLiteral("区3号门, "),
                 QStringLiteral("thank you!"), QStringLiteral("谢谢")},
                {false, true, false, true, false}},
        RunCase{"LeadingDigitsJoinTheFirstRun", QStringLiteral("2026年 Lumora"),
                {QStringLiteral("2026年 "), QStringLiteral("Lumora")}, {false, true}},
        RunCase{"ApostropheStaysInTheWord", QStringLiteral("don't 走"),
                {QStringLiteral("don't "), QStringLiteral("走")}, {true, false}},
        RunCase{"OnlyNeutrals", QStringLiteral("123，。"), {QStringLiteral("123，。")}, {false}},
        RunCase{"Empty", QString(), {}, {}},
        RunCase{"AccentedLatinAndFullWidth", QStringLiteral("Café中ＡＢ"),
                {QStringLiteral("Café"), QStringLiteral("中"), QStringLiteral("ＡＢ")}, {true, false, true}},
        RunCase{"CharacterBeyondTheBmp", QStringLiteral("𠀀abc"),
                {QStringLiteral("𠀀"), QStringLiteral("abc")}, {false, true}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(Markup, WellFormedFragmentsPassAndMalformedOnesAreRefused)
{
    struct Case {
        QString text;
        bool wellFormed;
    };
    // A fragment needs no root element, so plain text passes; a bare < or & and an unclosed or
    // crossed tag do not.
    const Case cases[] = {
        {QStringLiteral("你好<break time=\"500ms\"/>再见"), true},
        {QStringLiteral("<speak>hello <emphasis>world</emphasis></speak>"), true},
        {QStringLiteral("plain text"), true},
        {QStringLiteral("<b>"), false},
        {QStringLiteral("a < b"), false},
        {QStringLiteral("<p>open</q>"), false},
        {QStringLiteral("Tom & Jerry"), false},
        {QStringLiteral("<?xml version=\"1.0\"?><speak>x</speak>"), true},
        {QStringLiteral("<?xml version=\"1.0\""), false},
    };
    for (const Case& c : cases) {
        // A refused text gives an empty optional, which lets the caller tell it from markup that
        // is valid.
        const std::optional<QString> markup = wellFormedMarkup(c.text);
        EXPECT_EQ(markup.has_value(), c.wellFormed) << qPrintable(c.text);
    }
    // The XML declaration is cut off, so that what remains can stand inside another element, where
    // a declaration is not allowed.
    EXPECT_EQ(wellFormedMarkup(QStringLiteral("<?xml version=\"1.0\"?><speak>x</speak>")).value(),
              QStringLiteral("<speak>x</speak>"));
}

TEST(Rate, MapsToAPowerOfThreeOfTheNormalSpeedWithinWhatEspeakAccepts)
{
    struct Case {
        int rate;
        int wpm;
    };
    // The speed is 175 × 3^(rate / 10), rounded: rate 5 gives 175 × 1.732 = 303, and rate -1 gives
    // 156.8, so 157. Rates are limited to -10 to 15 first, which is why 40 gives the same 909 as
    // 15.
    const Case cases[] = {
        {0, 175},   {1, 195},   {-1, 157}, {5, 303}, {-5, 101}, {8, 421}, {-7, 81},
        {-8, 80},   {-10, 80},  // below 80 espeak-ng acts as 80
        {9, 550},   {10, 550},  // 471 and 525 would fall into the slow range after the method jump
        {11, 586},  {15, 909},
        {40, 909},  {-40, 80},  // a rate mark may pass any integer
    };
    for (const Case& c : cases)
        EXPECT_EQ(espeakWordsPerMinute(c.rate), c.wpm) << "rate " << c.rate;
    // Neighbours may be equal, as rates -10 to -8 all give 80 and rates 9 and 10 both give 550,
    // but a higher rate must never speak more slowly.
    for (int rate = -10; rate < 15; ++rate)
        EXPECT_LE(espeakWordsPerMinute(rate), espeakWordsPerMinute(rate + 1)) << "rate " << rate;
    EXPECT_EQ(clampRate(-11), -10);
    EXPECT_EQ(clampRate(16), 15);
    EXPECT_EQ(clampVolume(-1), 0);
    EXPECT_EQ(clampVolume(101), 100);
}

TEST(ExportFormats, TheThirtySixFormatsInTheirOrder)
{
    const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    // The index counts channels fastest, then bits, then rates. Index 5 has 5 / 4 = 1, so 11025
    // Hz; 5 % 4 = 1, so 8 bits; and it is odd, so stereo. index() must lead back to the same
    // number.
    for (int i = 0; i < AudioFormat::kCount; ++i) {
        const AudioFormat f = AudioFormat::fromIndex(i);
        EXPECT_EQ(f.sampleRate, rates[i / 4]) << i;
        EXPECT_EQ(f.bits, i % 4 < 2 ? 8 : 16) << i;
        EXPECT_EQ(f.channels, i % 2 == 0 ? 1 : 2) << i;
        EXPECT_EQ(f.index(), i);
    }
    EXPECT_EQ(AudioFormat::fromIndex(0).name(), QStringLiteral("SAFT8kHz8BitMono"));
    EXPECT_EQ(AudioFormat::fromIndex(5).name(), QStringLiteral("SAFT11kHz8BitStereo"));
    EXPECT_EQ(AudioFormat::fromIndex(24).name(), QStringLiteral("SAFT32kHz8BitMono"));
    EXPECT_EQ(AudioFormat::fromIndex(35).name(), QStringLiteral("SAFT48kHz16BitStereo"));
    // One past the last format, and below any negative index, the fallback is format 24: 32 kHz, 8
    // bit, mono.
    EXPECT_EQ(AudioFormat::fromIndex(36), AudioFormat::fromIndex(24));
    EXPECT_EQ(AudioFormat::fromIndex(-1), (AudioFormat{32000, 8, 1}));
    // A combination outside the table has no index, which -1 reports.
    EXPECT_EQ((AudioFormat{44100, 24, 1}).index(), -1);
}

TEST(LanguageTags, EspeakTagsAreWrittenTheBcp47Way)
{
    EXPECT_EQ(bcp47Tag(QStringLiteral("af")), QStringLiteral("af"));
    // A region of two letters is written in capitals, but after the x the parts are private and
    // stay in lower case: gb becomes GB while rp is kept.
    EXPECT_EQ(bcp47Tag(QStringLiteral("en-gb-x-rp")), QStringLiteral("en-GB-x-rp"));
    EXPECT_EQ(bcp47Tag(QStringLiteral("fa-latn")), QStringLiteral("fa-Latn"));
    EXPECT_EQ(bcp47Tag(QStringLiteral("es-419")), QStringLiteral("es-419"));
    // A script of four letters gets a leading capital, so qaaa becomes Qaaa; west also has four
    // letters and stays as it is because it follows the x.
    EXPECT_EQ(bcp47Tag(QStringLiteral("chr-us-qaaa-x-west")), QStringLiteral("chr-US-Qaaa-x-west"));
    EXPECT_EQ(bcp47Tag(QStringLiteral("vi-vn-x-central")), QStringLiteral("vi-VN-x-central"));
}

} // namespace
