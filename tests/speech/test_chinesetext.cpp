#include "speech/chinesetext.h"

#include <gtest/gtest.h>

using namespace lumora::speech;

namespace {

struct NormCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    QString text;
    QString expected;
    // Comes last and has a default, so a row with three values tests Mandarin and only the
    // Cantonese rows need a fourth.
    ChineseVariant variant = ChineseVariant::Mandarin;
};

class Normalizer : public testing::TestWithParam<NormCase> {};

TEST_P(Normalizer, ReadsAsAnAnnouncerWould)
{
    const NormCase& c = GetParam();
    // Compared as std::string because GoogleTest can print that as text; the input is added to the
    // message, since the two outputs alone do not show what was read.
    EXPECT_EQ(normalizeChinese(c.text, c.variant).toStdString(), c.expected.toStdString()) << qPrintable(c.text);
}

// Rows with this variant expect traditional characters such as 萬 and 點, and digits read singly
// without 幺: 110 after 電話 becomes 一一零, where the Mandarin rows give 幺幺零.
const auto kCantonese = ChineseVariant::Cantonese;

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalizer,
    testing::Values(
        // quantities
        NormCase{"TensOfThousands", QStringLiteral("共12345人"), QStringLiteral("共一万两千三百四十五人")},
        NormCase{"RoundTenThousand", QStringLiteral("10000"), QStringLiteral("一万")},
        NormCase{"MillionAndAHalf", QStringLiteral("1500000"), QStringLiteral("一百五十万")},
        NormCase{"ZerosInside", QStringLiteral("10050和1005和100010"),
                 QStringLiteral("一万零五十和一千零五和十万零一十")},
        NormCase{"HundredMillions", QStringLiteral("320000000"), QStringLiteral("三亿两千万")},
        NormCase{"TeensAndHundreds", QStringLiteral("15 111 0"), QStringLiteral("十五 一百一十一 零")},
        NormCase{"ThousandsSeparators", QStringLiteral("100,000元"), QStringLiteral("十万元")},
        NormCase{"TwoBeforeMeasureWords", QStringLiteral("2个 2位 第2个 2号 2楼 12个"),
                 QStringLiteral("两个 两位 第二个 二号 二楼 十二个")},
        NormCase{"LeadingZeroIsACode", QStringLiteral("编码007"), QStringLiteral("编码零零七")},
        // decimals, percentages, money
        NormCase{"Decimal", QStringLiteral("8.5折 0.25"), QStringLiteral("八点五折 零点二五")},
        NormCase{"Percent", QStringLiteral("85%和12.5％"), QStringLiteral("百分之八十五和百分之十二点五")},
        NormCase{"YuanJiaoFen", QStringLiteral("128.50元 3.5元 0.5元 12.05元 99.99元 2元"),
                 QStringLiteral("一百二十八元五角 三元五角 五角 十二元零五分 九十九元九角九分 两元")},
        NormCase{"YuanSign", QStringLiteral("¥99 ￥1.5万 $20"), QStringLiteral("九十九元 一点五万元 二十美元")},
        NormCase{"TenThousandsOfYuan", QStringLiteral("1.5万元"), QStringLiteral("一点五万元")},
        // dates and times
        NormCase{"DateInWords", QStringLiteral("2024年3月5日"), QStringLiteral("二零二四年三月五日")},
        NormCase{"DateWithDashesAndSlashes", QStringLiteral("2024-12-31、2024/1/2"),
                 QStringLiteral("二零二四年十二月三十一日、二零二四年一月二日")},
        NormCase{"NotADate", QStringLiteral("2024-13-40"), QStringLiteral("二零二四 幺三 四零")},
        NormCase{"Times", QStringLiteral("9:30 14:05 22:00 2:00"),
                 QStringLiteral("九点三十分 十四点零五分 二十二点 两点")},
        NormCase{"TimeWithSecondsAndFullWidthColon", QStringLiteral("08:15:30 ９：００"),
                 QStringLiteral("八点十五分三十秒 九点")},
        NormCase{"NotATimeButARatio", QStringLiteral("比分3:1 汇率1:7.18"),
                 QStringLiteral("比分三比一\u2060 汇率一\u2060比七点一八")},
        NormCase{"Ranges", QStringLiteral("3-5天 9:00-21:00 10~20人"),
                 QStringLiteral("三到五天 九点到二十一点 十到二十人")},
        // phones and codes
        NormCase{"Hotline", QStringLiteral("400-820-8820"), QStringLiteral("四零零 八二零 八八二零")},
        NormCase{"Mobile", QStringLiteral("13800138000"), QStringLiteral("幺三八零零幺三八零零零")},
        NormCase{"Landline", QStringLiteral("021-12345678"), QStringLiteral("零二幺 幺二三四五六七八")},
        NormCase{"EmergencyAfterCodeWord", QStringLiteral("请拨打110，客服电话：95588"),
                 QStringLiteral("请拨打幺幺零，客服电话：九五五八八")},
        NormCase{"ServiceNumbersUnlessCounted", QStringLiteral("12306网站 110人 120元 110"),
                 QStringLiteral("幺二三零六网站 一百一十人 一百二十元 幺幺零")},
        NormCase{"Room", QStringLiteral("1208室"), QStringLiteral("幺二零八室")},
        NormCase{"TrainAndFlight", QStringLiteral("G1234次 CA1502航班 D2206"),
                 QStringLiteral("G幺二三四次 C.A幺五零二航班 D二二零六")},
        NormCase{"GatesAndFloors", QStringLiteral("A12号登机口 B1层"), QStringLiteral("A十二号登机口 B一层")},
        NormCase{"Acronyms", QStringLiteral("VIP客户 ATM机 KTV 下载APP 连接WiFi Lumora"),
                 QStringLiteral("V.I.P客户 A.T.M机 K.T.V 下载A.P.P 连接wifi Lumora")},
        // units and signs
        NormCase{"Units", QStringLiteral("5kg 3.5km 120m² 500ml 2kg 60km/h"),
                 QStringLiteral("五千克 三点五公里 一百二十平方米 五百毫升 两千克 六十公里每小时")},
        NormCase{"Temperatures", QStringLiteral("-5℃ 温度-3°C 25℃ -2度"),
                 QStringLiteral("零下五摄氏度 温度零下三摄氏度 二十五摄氏度 零下二度")},
        NormCase{"Negative", QStringLiteral("-3"), QStringLiteral("负三")},
        NormCase{"Per", QStringLiteral("5元/斤"), QStringLiteral("五元每斤")},
        NormCase{"FullWidthDigitsAndLetters", QStringLiteral("１２３号 Ｇ１２"), QStringLiteral("一百二十三号 G十二")},
        // what stays
        NormCase{"Fractions", QStringLiteral("1/4的乘客 2/3 5元/斤"),
                 QStringLiteral("四分之一的乘客 三分之二 五元每斤")},
        // numbers before these are names: 二, never 两; 1 gets the mark that keeps yi1 (一班 is class one)
        NormCase{"NumbersAsNames", QStringLiteral("2班 2站台 2车厢 2排 2座 1班 1至3号 1点半 1个"),
                 QStringLiteral("二班 二站台 二车厢 二排 二座 一\u2060班 一\u2060至三号 一\u2060点半 一个")},
        NormCase{"UnitsAfterPer", QStringLiteral("每kg 每km 12元/kg 3元/m² 每ml 温度单位℃"),
                 QStringLiteral("每千克 每公里 十二元每千克 三元每平方米 每毫升 温度单位摄氏度")},
        NormCase{"MonthAndDayWithLeadingZeros", QStringLiteral("01月04日 2027年01月04日 3月5号 13月"),
                 QStringLiteral("一月四日 二零二七年一月四日 三月五号 十三月")},
        NormCase{"TwoHundredsAndTenThousandsAsLiang", QStringLiteral("236人 2万元 1200 2-7元 2片"),
                 QStringLiteral("两百三十六人 两万元 一千二百 两到七元 两片")},
        NormCase{"HighSpeedTrainsDigitByDigit", QStringLiteral("G87次 Z19次 A12号"),
                 QStringLiteral("G八七次 Z十九次 A十二号")},
        NormCase{"LicencePlate", QStringLiteral("粤B12K35"), QStringLiteral("粤B幺二K三五")},
        NormCase{"HoursRangesAndRooms", QStringLiteral("06时 22:00-次日7:00 1108病房 交易120笔"),
                 QStringLiteral("六时 二十二点到次日七点 幺幺零八病房 交易一百二十笔")},
        NormCase{"MoreUnits", QStringLiteral("160Wh 86μg/m³ 1.2元"),
                 QStringLiteral("一百六十瓦时 八十六微克每立方米 一元二角")},
        NormCase{"PlainChineseStays", QStringLiteral("欢迎光临，祝您购物愉快！"),
                 QStringLiteral("欢迎光临，祝您购物愉快！")},
        NormCase{"EnglishWordsStay", QStringLiteral("Welcome to Lumora mall."),
                 QStringLiteral("Welcome to Lumora mall.")},
        NormCase{"MarksStay", QStringLiteral("【语速5】【角色2】今天%Date%，【语速１０】"),
                 QStringLiteral("【语速5】【角色2】今天%Date%，【语速１０】")},
        NormCase{"ChinesePunctuationStays", QStringLiteral("请注意：列车。（谢谢）"),
                 QStringLiteral("请注意：列车。（谢谢）")},
        // Cantonese
        NormCase{"CantoneseNumbers", QStringLiteral("10000 2000 3.5"), QStringLiteral("一萬 兩千 三點五"), kCantonese},
        NormCase{"CantoneseTimeAndDate", QStringLiteral("9:30 2024年3月5日"),
                 QStringLiteral("九點三十分 二零二四年三月五日"), kCantonese},
        NormCase{"CantonesePhoneHasNoYao", QStringLiteral("電話110"), QStringLiteral("電話一一零"), kCantonese},
        NormCase{"CantoneseMoneyAndTemperature", QStringLiteral("128.50元 -5℃"),
                 QStringLiteral("一百二十八元五角 零下五攝氏度"), kCantonese}),
    [](const testing::TestParamInfo<NormCase>& info) { return std::string(info.param.name); });

} // namespace
