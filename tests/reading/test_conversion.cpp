// The simplified-to-traditional conversion: phrase by phrase, as many characters out as in, and when it applies.
#include "conversion/traditional.h"

#include <QList>
#include <gtest/gtest.h>

using namespace lumora;

namespace {
// Counts a surrogate pair as one character, where QString::size() would count two, as for U+20000
// in the cases below.
qsizetype codePoints(const QString& s) { return s.toUcs4().size(); }
} // namespace

TEST(Traditional, TableLoads)
{
    // The table's own error text becomes the failure message.
    QString error;
    EXPECT_TRUE(conversion::available(&error)) << error.toStdString();
}

struct ConversionCase {
    // Becomes the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    QString in;
    QString out;
};

class TraditionalTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TraditionalTest, ConvertsPhrasesKeepingTheCount)
{
    const ConversionCase& c = GetParam();
    const QString result = conversion::toTraditional(c.in);
    EXPECT_EQ(result, c.out);
    EXPECT_EQ(codePoints(result), codePoints(c.in));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraditionalTest,
    ::testing::Values(ConversionCase{"empty", QString(), QString()},
                      ConversionCase{"mandarin", QStringLiteral("国语"), QStringLiteral("國語")},
                      ConversionCase{"ascii_unchanged", QStringLiteral("Rate 5, ok! (a-b) #1"),
                                     QStringLiteral("Rate 5, ok! (a-b) #1")},
                      ConversionCase{"sentence", QStringLiteral("欢迎光临，请随时关注广播。"),
                                     QStringLiteral("歡迎光臨，請隨時關注廣播。")},
                      ConversionCase{"traditional_stays", QStringLiteral("國語廣播"), QStringLiteral("國語廣播")},
                      // Each character takes the form its word needs; one by one they would be 頭發, 幹淨, 東湧, 分鍾.
                      ConversionCase{"hair", QStringLiteral("头发"), QStringLiteral("頭髮")},
                      ConversionCase{"clean", QStringLiteral("请保持车厢干净"), QStringLiteral("請保持車廂乾淨")},
                      ConversionCase{"place_name", QStringLiteral("往东涌方向"), QStringLiteral("往東涌方向")},
                      ConversionCase{"minutes", QStringLiteral("2分钟后到达"), QStringLiteral("2分鐘後到達")},
                      ConversionCase{"hong_kong_forms", QStringLiteral("请在里面"), QStringLiteral("請在裏面")},
                      // traditional already: characters that are simplified forms too stay as typed
                      ConversionCase{"traditional_place_names", QStringLiteral("往東涌、鰂魚涌及宋皇臺"),
                                     QStringLiteral("往東涌、鰂魚涌及宋皇臺")},
                      ConversionCase{"traditional_words", QStringLiteral("干擾里數"), QStringLiteral("干擾里數")},
                      ConversionCase{"brackets_of_a_mark_stay", QStringLiteral("【角色8】广播"),
                                     QStringLiteral("【角色8】廣播")},
                      ConversionCase{"beyond_bmp_kept", QStringLiteral("\U00020000门"), QStringLiteral("\U00020000門")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Traditional, EveryUnifiedIdeographKeepsItsCount)
{
    // The whole CJK block in one go: no entry of the table may give more or fewer characters.
    QString all;
    // These are 20992 characters, and the end lies far below 0xFFFF, so the char16_t counter
    // cannot wrap round and loop for ever.
    for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
        all += QChar(c);
    const QString result = conversion::toTraditional(all);
    // Compares only the total: one entry giving two characters shows up here unless another gives
    // none.
    ASSERT_EQ(codePoints(result), codePoints(all));
    // Without this a conversion that returned its input unchanged would pass the count.
    EXPECT_NE(result, all);
}

// One voice as the catalogue describes it, by name and language, and whether its text is to be
// converted.
struct VoiceCase {
    const char* name;
    QString voice;
    QString language;
    bool cantonese;
};

class CantoneseVoiceTest : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(CantoneseVoiceTest, DecidesTheConversion)
{
    const VoiceCase& c = GetParam();
    EXPECT_EQ(conversion::isCantoneseVoice(c.voice, c.language), c.cantonese);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CantoneseVoiceTest,
    ::testing::Values(VoiceCase{"table_name", QStringLiteral("女声 粤语 - Sin-Ji_Full_22kHz"), QString(), true},
                      VoiceCase{"other_letter_case", QStringLiteral("sin-ji_full_22khz"), QString(), false},
                      VoiceCase{"language_yue", QStringLiteral("Lumora Cantonese Female"), QStringLiteral("yue"), true},
                      VoiceCase{"language_zh_yue", QStringLiteral("espeak-ng Cantonese"), QStringLiteral("zh-yue"),
                                true},
                      // The desktop's Cantonese voice tagged zh-HK, as the voice window lists it.
                      VoiceCase{"language_zh_hk", QStringLiteral("Cantonese"), QStringLiteral("zh-HK"), true},
                      VoiceCase{"language_zh_hant_hk", QStringLiteral("Cantonese"), QStringLiteral("zh-Hant-HK"), true},
                      VoiceCase{"language_zh_tw", QStringLiteral("Taiwanese Mandarin"), QStringLiteral("zh-TW"), false},
                      VoiceCase{"mandarin", QStringLiteral("Lumora Mandarin Female"), QStringLiteral("cmn"), false},
                      VoiceCase{"nothing", QString(), QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });
