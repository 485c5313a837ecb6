/*
 * Compares the pinyin that the shared MandarinReadings instance gives for a table of Chinese texts
 * with the expected string, down to the spaces. The rows cover words that override the readings of
 * their single characters, tones that change with the following syllable, and text that passes
 * through unchanged. A separate test takes a character outside the lists and checks only the shape
 * of its reading, together with a lower limit for the size of both lists.
 */
#include "speech/mandarinreadings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace lumora::speech;

namespace {

struct ReadingCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
    // letters and digits.
    const char* name;
    QString text;
    QString pinyin;
};

class Readings : public testing::TestWithParam<ReadingCase> {};

TEST_P(Readings, WordsBeforeCharactersAndTonesFromTheContext)
{
    const ReadingCase& c = GetParam();
    // Compared as UTF-8 std::string, so that a mismatch is printed as readable text.
    EXPECT_EQ(MandarinReadings::instance().toPinyin(c.text).toStdString(), c.pinyin.toStdString()) << qPrintable(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Readings,
    testing::Values(
        // words whose characters alone read otherwise
        ReadingCase{"Polyphones", QStringLiteral("银行重庆长大音乐着急大夫调整几乎"),
                    QStringLiteral("yin2 hang2 chong2 qing4 zhang3 da4 yin1 yue4 zhao2 ji2 dai4 fu5 tiao2 zheng3 ji1 hu1")},
        ReadingCase{"PhraseFirstCharacterOnlyInThePhraseList", QStringLiteral("虹桥机场"),
                    QStringLiteral("hong2 qiao2 ji1 chang3")},
        ReadingCase{"CommonReadingsNotNeutralTones", QStringLiteral("欢迎，服务，业务，地铁，目的地"),
                    QStringLiteral("huan1 ying2，fu2 wu4，ye4 wu4，di4 tie3，mu4 di4 di4")},
        ReadingCase{"MissingWordFromTheCorrections", QStringLiteral("还款"), QStringLiteral("huan2 kuan3")},
        // 一 and 不 take the tone of what follows
        ReadingCase{"YiAndBuSandhi", QStringLiteral("一样 一起 一天 不是 不对 不好"),
                    QStringLiteral("yi2 yang4 yi4 qi3 yi4 tian1 bu2 shi4 bu2 dui4 bu4 hao3")},
        ReadingCase{"YiInNumbersAndOrdinals", QStringLiteral("十一 一百 一万 一楼 一号线 第一 一二三"),
                    QStringLiteral("shi2 yi1 yi4 bai3 yi2 wan4 yi1 lou2 yi1 hao4 xian4 di4 yi1 yi1 er4 san1")},
        ReadingCase{"WeiBeforeAnAmount", QStringLiteral("合计为十元，为您服务"),
                    QStringLiteral("he2 ji4 wei2 shi2 yuan2，wei4 nin2 fu2 wu4")},
        // characters beyond the common lists
        ReadingCase{"RareCharacterFromTheFullList", QStringLiteral("䶮"), QStringLiteral("yan2")},
        // what is not Chinese stays
        ReadingCase{"OtherTextStays", QStringLiteral("【语速5】 abc。"), QStringLiteral("【yu3 su4 5】 abc。")},
        ReadingCase{"Empty", QString(), QString()}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(Readings, ACharacterNoListHoldsGetsAReadingInsteadOfItsCodePoint)
{
    const QString reading = MandarinReadings::instance().toPinyin(QStringLiteral("\U0002C62D"));
    // The anchors demand exactly one syllable with its tone digit, such as yan2; the bare
    // character or a text like U+2C62D would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]+[1-5]$")).match(reading).hasMatch()) << qPrintable(reading);
    // Lower limits instead of exact counts let the lists grow, while a list that was not loaded or
    // was cut short still fails.
    EXPECT_GT(MandarinReadings::instance().phraseCount(), 50000);
    EXPECT_GT(MandarinReadings::instance().characterCount(), 20000);
}

} // namespace
