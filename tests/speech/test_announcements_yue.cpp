// What the Cantonese voice says, checked syllable by syllable and tone by tone against Jyutping: the
// checker itself on espeak-ng's own readings, then real Hong Kong and Guangdong announcements through the
// engine as `plan --phonemes` reports them.
#include "cantonesecheck.h"

#include "conversion/traditional.h"
#include "speech/jyutping.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumora;
using namespace lumora::speech;
using namespace lumora::test::cantonese;
using namespace Qt::StringLiterals;

namespace {

struct SyllableCase {
    const char* syllable;
    const char* espeak; ///< empty: not a syllable
};

TEST(Jyutping, SyllablesAreSpelledAsTheVoiceSpellsItsPhonemes)
{
    const SyllableCase cases[] = {
        {"zoeng1", "zoeng1"}, {"ban1", "ba1n"}, {"baak6", "baa6k"}, {"sap6", "sa6p"},  {"baau2", "baau2"},
        {"seoi2", "seoi2"},   {"ngo5", "No5"},  {"ng4", "ng4"},     {"m4", "N4"},       {"gwaan1", "gwaa1n"},
        {"jyun4", "jyu4n"},   {"aa3", "aa3"},   {"hoe1", "hoe1"},   {"ceot1", "ceo1t"},
        // no syllables: tone 7, no tone, a lone "a", an initial Jyutping does not have, upper case
        {"zoeng7", ""},       {"zoeng", ""},    {"ba1", ""},        {"xia1", ""},       {"Zoeng1", ""},
    };
    for (const SyllableCase& c : cases)
        EXPECT_EQ(jyutping::toEspeak(QString::fromLatin1(c.syllable)).toStdString(), c.espeak) << c.syllable;
    EXPECT_EQ(jyutping::syllables(u"zoeng1 jyu1"), QStringList({u"zoeng1"_s, u"jyu1"_s}));
    EXPECT_EQ(jyutping::syllables(u"zoeng1jyu1"), QStringList({u"zoeng1"_s, u"jyu1"_s}));
    EXPECT_TRUE(jyutping::syllables(u"zoeng1 x jyu1").isEmpty());
    EXPECT_EQ(jyutping::fromEspeak(u"zoeng1gw'a1n_| 'ou3_| s,aa7msa6p_| N4_| No5_| soeng6'ng5_| saa1mg'o3_|"),
              QStringList({u"zoeng1"_s, u"gwan1"_s, u"ou3"_s, u"saam1"_s, u"sap6"_s, u"ng4"_s, u"ngo5"_s, u"soeng6"_s,
                           u"ng5"_s, u"saam1"_s, u"go3"_s}));
}

struct CheckCase {
    const char* name;
    QString text;    ///< what espeak-ng's Cantonese voice is given as it stands
    QString reading; ///< a reading in the corpus's form
    bool right;
};

TEST(CantoneseChecker, JudgesEspeakNgsOwnReadingsSyllableBySyllable)
{
    // espeak-ng's Cantonese voice on the text as it stands: these are its own readings, right or wrong.
    const CheckCase cases[] = {
        {"every_syllable", QStringLiteral("本列車"), QStringLiteral("bun2 lit6 ce1"), true},
        {"punctuation_tokens", QStringLiteral("荃灣站，到了。"), QStringLiteral("cyun4 waan1 zaam6 ， dou3 liu5 。"), true},
        {"initial_ng", QStringLiteral("我"), QStringLiteral("ngo5"), true},
        {"syllabic_nasals", QStringLiteral("唔吳"), QStringLiteral("m4 ng4"), true},
        {"endings_inside_a_word", QStringLiteral("八十三"), QStringLiteral("baat3 sap6 saam1"), true},
        {"second_high_tone", QStringLiteral("三"), QStringLiteral("saam1"), true},
        {"english_inside", QStringLiteral("hello你好"), QStringLiteral("[hello] nei5 hou2"), true},
        {"an_alternative", QStringLiteral("將於"), QStringLiteral("zoeng1 jyu1 || zoeng3 jyu1"), true},
        // espeak-ng says zoeng3: a wrong tone is a wrong sentence
        {"wrong_tone", QStringLiteral("將於"), QStringLiteral("zoeng1 jyu1"), false},
        {"wrong_syllable", QStringLiteral("呢"), QStringLiteral("ni1"), false},
        {"syllable_missing", QStringLiteral("你好"), QStringLiteral("nei5"), false},
        {"syllable_extra", QStringLiteral("你"), QStringLiteral("nei5 hou2"), false},
        {"wrong_english", QStringLiteral("hello你好"), QStringLiteral("[yellow] nei5 hou2"), false},
        {"english_missing", QStringLiteral("hello你好"), QStringLiteral("nei5 hou2"), false},
    };
    for (const CheckCase& c : cases) {
        const QString said = comparableCantonese(phonemesOf(cantoneseVoice().voice, c.text));
        EXPECT_EQ(saysOneOf(said, c.reading), c.right) << c.name << ": said " << qPrintable(said);
    }
    QString error;
    expectedComparable(QStringLiteral("nei5 hou6x ，"), &error);
    EXPECT_EQ(error, QStringLiteral("hou6x"));
}

TEST(CantoneseFrontEnd, PhonemesInBracketsOnlyWhereTheyAreAskedFor)
{
    // espeak-ng keeps the mode of the last synthesis; each call must set its own, in any order.
    EspeakRuntime& runtime = EspeakRuntime::instance();
    const QString text = QStringLiteral("[[n'ei5]]");
    QString asked, notAsked, askedAgain;
    runtime.run([&] {
        asked = runtime.phonemes(cantoneseVoice().voice, text, true);
        notAsked = runtime.phonemes(cantoneseVoice().voice, text, false);
        askedAgain = runtime.phonemes(cantoneseVoice().voice, text, true);
    });
    EXPECT_EQ(comparableCantonese(asked), QStringLiteral("nei5"));
    EXPECT_EQ(askedAgain, asked);
    EXPECT_NE(comparableCantonese(notAsked), QStringLiteral("nei5")) << qPrintable(notAsked);
}

struct SaidCase {
    const char* name;
    QString text;    ///< as it is typed, simplified or traditional
    QString reading; ///< what a Hong Kong announcer says
};

TEST(CantoneseFrontEnd, EachClassIsSaidAsAnAnnouncerSaysIt)
{
    const SaidCase cases[] = {
        // readings of Lumora's table, not espeak-ng's list
        {"will", QStringLiteral("本列車將於"), QStringLiteral("bun2 lit6 ce1 zoeng1 jyu1")},
        {"will_be", QStringLiteral("將會停駛"), QStringLiteral("zoeng1 wui5 ting4 sai2")},
        {"bay_in_place_names", QStringLiteral("銅鑼灣灣仔"), QStringLiteral("tung4 lo4 waan1 waan1 zai2")},
        {"this", QStringLiteral("喺呢度"), QStringLiteral("hai2 ni1 dou6")},
        {"may", QStringLiteral("或會延誤"), QStringLiteral("waak6 wui5 jin4 ng6")},
        // money in Hong Kong dollars and the others' own units
        {"dollars", QStringLiteral("車費$12.5"), QStringLiteral("ce1 fai3 sap6 ji6 dim2 ng5 jyun4")},
        {"hong_kong_dollars", QStringLiteral("HK$80"), QStringLiteral("gong2 bai6 baat3 sap6 jyun4")},
        {"renminbi", QStringLiteral("¥15"), QStringLiteral("jan4 man4 bai6 sap6 ng5 jyun4")},
        {"us_dollars", QStringLiteral("US$1"), QStringLiteral("jat1 mei5 jyun4")},
        // phone numbers digit by digit
        {"phone", QStringLiteral("致電2839-1234"),
         QStringLiteral("zi3 din6 ji6 baat3 saam1 gau2 jat1 ji6 saam1 sei3")},
        {"emergency", QStringLiteral("致電999"), QStringLiteral("zi3 din6 gau2 gau2 gau2")},
        // 兩 before measure words, 二 in names, 分 of minutes
        {"two_minutes", QStringLiteral("2分鐘"), QStringLiteral("loeng5 fan1 zung1")},
        {"two_oclock", QStringLiteral("下午2點"), QStringLiteral("haa6 ng5 loeng5 dim2")},
        {"two_cups", QStringLiteral("2杯"), QStringLiteral("loeng5 bui1")},
        {"platform_two", QStringLiteral("第2號月台"), QStringLiteral("dai6 ji6 hou6 jyut6 toi4")},
        {"second_floor", QStringLiteral("2樓"), QStringLiteral("ji6 lau2")},
        // simplified text, converted phrase by phrase
        {"clean", QStringLiteral("保持干净"), QStringLiteral("bou2 ci4 gon1 zeng6")},
        {"tung_chung", QStringLiteral("往东涌"), QStringLiteral("wong5 dung1 cung1")},
        {"minutes_simplified", QStringLiteral("2分钟后"), QStringLiteral("loeng5 fan1 zung1 hau6")},
        // letters in the English voice
        {"exit_letter", QStringLiteral("A2出口"), QStringLiteral("[A] ji6 ceot1 hau2")},
    };
    EspeakEngine engine(nullptr);
    for (const SaidCase& c : cases) {
        const auto runs = engine.phonemeRuns(conversion::toTraditional(c.text), 3);
        EXPECT_TRUE(saysOneOf(saidComparable(runs), c.reading))
            << c.name << ": said " << qPrintable(saidReadable(runs)) << ", expected " << qPrintable(c.reading);
    }
}

struct Announcement {
    QString text;
    QString reading;
};

QList<Announcement> loadCorpus(const QString& name)
{
    QList<Announcement> result;
    QFile file(qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/tests/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0)
            result.append({line.left(tab), line.mid(tab + 1).trimmed()});
    }
    return result;
}

/** The share of a corpus the Cantonese voice says fully right, with every miss printed for review. */
int rightOf(const QList<Announcement>& corpus, const char* title)
{
    EspeakEngine engine(nullptr);
    int right = 0;
    QStringList wrong;
    for (const Announcement& a : corpus) {
        QString error;
        for (const QString& alternative : alternatives(a.reading))
            expectedComparable(alternative.trimmed(), &error);
        EXPECT_TRUE(error.isEmpty()) << "not a syllable: " << qPrintable(error) << " in " << qPrintable(a.reading);
        // The reading worker gives a Cantonese voice traditional characters.
        const auto runs = engine.phonemeRuns(conversion::toTraditional(a.text), 3);
        if (saysOneOf(saidComparable(runs), a.reading))
            ++right;
        else
            wrong.append(a.text + QStringLiteral("\n    said:     ") + saidReadable(runs) +
                         QStringLiteral("\n    expected: ") + a.reading);
    }
    const auto n = static_cast<int>(corpus.size());
    std::printf("%s: fully right %d of %d (%.1f %%)\n", title, right, n, n ? 100.0 * right / n : 0.0);
    for (const QString& w : wrong)
        std::printf("  wrong: %s\n", qPrintable(w));
    return right;
}

// The share of sentences that must come out fully right.
constexpr int kThresholdPercent = 95;

TEST(CantoneseAnnouncements, HongKongAndGuangdongAnnouncements)
{
    const QList<Announcement> corpus = loadCorpus(QStringLiteral("announcements_yue_hk_80.tsv"));
    ASSERT_GE(corpus.size(), 80) << "the corpus in tests/data is missing";
    const int right = rightOf(corpus, "Hong Kong and Guangdong announcements");
    EXPECT_GE(right * 100, kThresholdPercent * corpus.size());
}

TEST(CantoneseAnnouncements, NumbersPricesTimesAndStations)
{
    const QList<Announcement> corpus = loadCorpus(QStringLiteral("announcements_yue_60.tsv"));
    ASSERT_GE(corpus.size(), 60) << "the corpus in tests/data is missing";
    const int right = rightOf(corpus, "numbers, prices, times and stations");
    EXPECT_GE(right * 100, kThresholdPercent * corpus.size());
}

} // namespace
