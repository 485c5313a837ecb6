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
        ReadingCase{
            "Polyphones", QStringLiteral("银行重庆长大音乐着急大夫调整几乎"),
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
        // polyphones decided by the word that holds them, the whole clause segmented at once
        ReadingCase{
            "HuanAgainstHai", QStringLiteral("请按时还款，还有问题请归还，逾期还贷"),
            QStringLiteral("qing3 an4 shi2 huan2 kuan3，hai2 you3 wen4 ti2 qing3 gui1 huan2，yu2 qi1 huan2 dai4")},
        ReadingCase{"DeInItsThreeReadings", QStringLiteral("得到 跑得快 您得先排队 先到先得。"),
                    QStringLiteral("de2 dao4 pao3 de5 kuai4 nin2 dei3 xian1 pai2 dui4 xian1 dao4 xian1 de2。")},
        ReadingCase{"ZheZhaoZhuo", QStringLiteral("看着 着急 着陆 等不着"),
                    QStringLiteral("kan4 zhe5 zhao2 ji2 zhuo2 lu4 deng3 bu4 zhao2")},
        ReadingCase{"DiAgainstTheAdverbialDe", QStringLiteral("地面 慢慢地 认真地排队"),
                    QStringLiteral("di4 mian4 man4 man4 de5 ren4 zhen1 de5 pai2 dui4")},
        ReadingCase{
            "WeiAsBeAndAsFor", QStringLiteral("作为 成为 为了 因为 为您，本车厢为静音车厢，请为孕妇让座"),
            QStringLiteral("zuo4 wei2 cheng2 wei2 wei4 le5 yin1 wei4 wei4 nin2，ben3 che1 xiang1 wei2 jing4 yin1 "
                           "che1 xiang1，qing3 wei4 yun4 fu4 rang4 zuo4")},
        ReadingCase{"TiaoAgainstDiao", QStringLiteral("调整 空调 调查 调度 调直"),
                    QStringLiteral("tiao2 zheng3 kong1 tiao2 diao4 cha2 diao4 du4 tiao2 zhi2")},
        ReadingCase{"BianPianZhongChongChangZhang", QStringLiteral("方便 便宜 重要 重新 长度 站长"),
                    QStringLiteral("fang1 bian4 pian2 yi5 zhong4 yao4 chong2 xin1 chang2 du4 zhan4 zhang3")},
        ReadingCase{"HangXingJiangLeYue", QStringLiteral("行业 出行 支行 降落 投降 快乐 音乐"),
                    QStringLiteral("hang2 ye4 chu1 xing2 zhi1 hang2 jiang4 luo4 tou2 xiang2 kuai4 le4 yin1 yue4")},
        // a word of the clause wins over a word the greedy first match would take (发生/意外, not 发/生意/外)
        ReadingCase{"SegmentationSeesTheWholeClause", QStringLiteral("工商银行长期提供发生意外"),
                    QStringLiteral("gong1 shang1 yin2 hang2 chang2 qi1 ti2 gong1 fa1 sheng1 yi4 wai4")},
        ReadingCase{
            "TiesGoToTheLaterWordAndNumbersStayWhole", QStringLiteral("一千余人参加，晚上九点，统一部署，携带儿童"),
            QStringLiteral(
                "yi4 qian1 yu2 ren2 can1 jia1，wan3 shang5 jiu3 dian3，tong3 yi1 bu4 shu3，xie2 dai4 er2 tong2")},
        ReadingCase{"TiaoBeforeTheStateItSets", QStringLiteral("调成静音，利率下调，费用为每公里"),
                    QStringLiteral("tiao2 cheng2 jing4 yin1，li4 lv4 xia4 tiao2，fei4 yong4 wei2 mei3 gong1 li3")},
        ReadingCase{"Surnames", QStringLiteral("请单先生、解女士、区先生到服务台"),
                    QStringLiteral("qing3 shan4 xian1 sheng5、xie4 nv3 shi4、ou1 xian1 sheng5 dao4 fu2 wu4 tai2")},
        ReadingCase{"PlaceNames", QStringLiteral("厦门 闵行 蚌埠 六安"),
                    QStringLiteral("xia4 men2 min3 hang2 beng4 bu4 lu4 an1")},
        // neutral tones of the dictionary, and compounds that keep the tone
        ReadingCase{"NeutralTones", QStringLiteral("东西 喜欢 衣服 清楚 休息 行李 先生 大夫"),
                    QStringLiteral("dong1 xi5 xi3 huan5 yi1 fu5 qing1 chu5 xiu1 xi5 xing2 li5 xian1 sheng5 dai4 fu5")},
        ReadingCase{"CompoundsKeepTheTone", QStringLiteral("开通 东西方向"),
                    QStringLiteral("kai1 tong1 dong1 xi1 fang1 xiang4")},
        // erhua: the tone of the syllable it joins, 儿 neutral
        ReadingCase{"Erhua", QStringLiteral("那边儿 这边儿"), QStringLiteral("na4 bian1 er5 zhe4 bian1 r5")},
        // 一 keeps its tone in 之一, in a reduplicated verb and as a name (the normaliser's mark after it)
        ReadingCase{"YiKeepsItsTone", QStringLiteral("之一 看一看 一\u2060班 最后一班车 一个一个来"),
                    QStringLiteral("zhi1 yi1 kan4 yi1 kan4 yi1 ban1 zui4 hou4 yi4 ban1 che1 yi2 ge4 yi2 ge4 lai2")},
        ReadingCase{
            "HeldOutCorpusReadings",
            QStringLiteral("当天 当日，东西落在收银台了，旅客曾先生，为辖区老人提供午餐，先去逛逛"),
            QStringLiteral("dang4 tian1 dang4 ri4，dong1 xi5 la4 zai4 shou1 yin2 tai2 le5，lv3 ke4 zeng1 xian1 sheng5，"
                           "wei4 xia2 qu1 lao3 ren2 ti2 gong1 wu3 can1，xian1 qu4 guang4 guang5")},
        ReadingCase{
            "ComplementsAdverbsAndLocatives",
            QStringLiteral("大家高兴地唱，活动办得非常成功，您得在这里签字，干了二十年，道路上，晚上"),
            QStringLiteral(
                "da4 jia1 gao1 xing4 de5 chang4，huo2 dong4 ban4 de5 fei1 chang2 cheng2 gong1，nin2 dei3 zai4 zhe4 li3 "
                "qian1 zi4，gan4 le5 er4 shi2 nian2，dao4 lu4 shang4，wan3 shang5")},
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
