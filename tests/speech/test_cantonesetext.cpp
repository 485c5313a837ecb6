// What Cantonese reads its own way before the voice: money, Hong Kong phone numbers, 兩, and the readings
// table with its neighbours.
#include "conversion/traditional.h"
#include "speech/cantonesereadings.h"
#include "speech/cantonesetext.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::speech;

namespace {

struct TextCase {
    const char* name;
    QString text;
    QString said;
};

TEST(CantoneseText, MoneyPhonesAndTwoAsAHongKongAnnouncerSaysThem)
{
    const TextCase cases[] = {
        // money: $ is the Hong Kong dollar, the others keep their units
        {"dollar_decimal", QStringLiteral("車費$12.5"), QStringLiteral("車費十二點五元")},
        {"hong_kong_dollar", QStringLiteral("每位HK$80"), QStringLiteral("每位港幣八十元")},
        {"two_dollars", QStringLiteral("每程$2"), QStringLiteral("每程兩元")},
        {"thousands", QStringLiteral("罰款$2,000"), QStringLiteral("罰款兩千元")},
        {"ten_thousands", QStringLiteral("上限為HK$20,000"), QStringLiteral("上限為港幣兩萬元")},
        {"us_dollar", QStringLiteral("US$100兌HK$780"), QStringLiteral("一百美元兌港幣七百八十元")},
        {"renminbi", QStringLiteral("RMB 1,000及¥15"), QStringLiteral("人民幣一千元及人民幣十五元")},
        {"yen_sign_with_yuan", QStringLiteral("¥30元"), QStringLiteral("人民幣三十元")},
        {"macau_pataca", QStringLiteral("MOP$30"), QStringLiteral("澳門幣三十元")},
        // a space after the sign, cents that are zero, ten thousands
        {"sign_apart", QStringLiteral("US$ 50"), QStringLiteral("五十美元")},
        {"zero_cents", QStringLiteral("¥1,299.00及$12.50"), QStringLiteral("人民幣一千二百九十九元及十二點五元")},
        {"big_unit", QStringLiteral("HK$1.5萬"), QStringLiteral("港幣一點五萬元")},
        {"full_width_dollar", QStringLiteral("＄５"), QStringLiteral("五元")},
        // phone numbers: two groups of four digit by digit, the hyphen is no range
        {"phone_space", QStringLiteral("電話：2839 1234。"), QStringLiteral("電話：二八三九 一二三四。")},
        {"phone_hyphen", QStringLiteral("查詢2839-1234"), QStringLiteral("查詢二八三九 一二三四")},
        {"area_code", QStringLiteral("热线：020-8333 1234"), QStringLiteral("热线：零二零 八三三三 一二三四")},
        {"emergency", QStringLiteral("請即致電999"), QStringLiteral("請即致電九九九")},
        {"service_five_digits", QStringLiteral("請致電18501"), QStringLiteral("請致電一八五零一")},
        {"route_number", QStringLiteral("960號線，輕鐵705綫"), QStringLiteral("九六零號線，輕鐵七零五綫")},
        {"ticket_number", QStringLiteral("籌號2105"), QStringLiteral("籌號二一零五")},
        {"a_quantity_stays", QStringLiteral("超過100毫米"), QStringLiteral("超過一百毫米")},
        // 兩 before measure words; 二 in ordinals, numbers, floors and inside numbers
        {"two_measure_words", QStringLiteral("2個2張2杯2小時2分鐘"), QStringLiteral("兩個兩張兩杯兩小時兩分鐘")},
        {"two_oclock", QStringLiteral("下午2點"), QStringLiteral("下午兩點")},
        {"two_kept", QStringLiteral("第2程，2號，2樓，B2層，12個"), QStringLiteral("第二程，二號，二樓，B二層，十二個")},
        // the Observatory's temperatures, discounts
        {"temperature", QStringLiteral("氣溫8.5°C"), QStringLiteral("氣溫攝氏八點五度")},
        {"below_zero", QStringLiteral("氣溫-5℃"), QStringLiteral("氣溫攝氏零下五度")},
        {"discount", QStringLiteral("85折"), QStringLiteral("八五折")},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(normalizeCantonese(c.text).toStdString(), c.said.toStdString()) << c.name;
}

TEST(CantoneseReadingsTable, EveryLineIsReadAndEveryWordIsInTheFormsTheVoiceIsGiven)
{
    const CantoneseReadings& readings = CantoneseReadings::instance();
    EXPECT_TRUE(readings.problems().isEmpty()) << qPrintable(readings.problems().join(u'\n'));
    ASSERT_GT(readings.entryCount(), 0);
    // The reading worker converts first; a word in another form would never match.
    for (const QString& word : readings.words())
        EXPECT_EQ(conversion::toTraditional(word), word) << qPrintable(word);
}

TEST(CantoneseReadingsTable, WordsAndNeighboursDecideTheReading)
{
    const TextCase cases[] = {
        {"will", QStringLiteral("列車將於"), QStringLiteral("列車[zoeng1 jyu1]")},
        {"general_kept", QStringLiteral("大將"), QStringLiteral("大[zoeng3]")},
        {"owner_will", QStringLiteral("業主將停"), QStringLiteral("業主[zoeng1]停")},
        {"this_before_a_measure_word", QStringLiteral("呢度"), QStringLiteral("[ni1]度")},
        {"question_particle_left", QStringLiteral("點解呢"), QStringLiteral("點解呢")},
        {"floor_after_a_number", QStringLiteral("三樓大樓"), QStringLiteral("三[lau2]大樓")},
        {"longest_first", QStringLiteral("土瓜灣荃灣"), QStringLiteral("[tou2 gwaa1 waan4]荃[waan1]")},
        {"written_word_kept", QStringLiteral("請申請"), QStringLiteral("[ceng2][san1 cing2]")},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(CantoneseReadings::instance().toJyutping(c.text).toStdString(), c.said.toStdString()) << c.name;
    // The voice gets phoneme names; brackets of the text itself are never taken for them.
    EXPECT_EQ(CantoneseReadings::instance().toSpoken(u"將於[[x]]"), QStringLiteral("[[z'oeng1 j'yu1]]［［x］］"));
}

} // namespace
