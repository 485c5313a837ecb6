// lumora-cli as scripts use it: the voice list, the plan of a reading as JSON lines, and its errors.
#include "clirunner.h"
#include "support/tempdatafolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Each test gets its own data folder, and its input files are written there too.
class Cli : public ::testing::Test {
protected:
    QString writeText(const QString& text, const char* name = "in.txt")
    {
        const QString path = folder.path() + QString::fromLatin1(name);
        // The file is closed when f goes out of scope, so the text is on disk before the caller
        // starts lumora-cli.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    TempDataFolder folder;
};

QString line(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST_F(Cli, VoicesListsIndexDescriptionAndEntry)
{
    const CliResult r = runCli({QStringLiteral("voices")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    // This has to stop the test, because fixed lines are indexed below.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], line("0\tLumora Mandarin Female\t女声 国语 - Lumora Mandarin Female"));
    EXPECT_EQ(lines[3], line("3\tLumora Cantonese Male\t男声 粤语 - Lumora Cantonese Male"));
    for (const QString& l : lines) {
        // Two tabs mean three fields on every line, which is what a script splitting at tabs
        // relies on.
        EXPECT_EQ(l.count(u'\t'), 2) << l.toStdString();
    }
}

TEST_F(Cli, PlanPrintsEachSegmentAsTheWorkerReadsIt)
{
    const QString file = writeText(QStringLiteral("【语速5】你好。%Date%，再见！\n\n  ※欢迎【角色1】光临。"));
    // The fixed clock makes %Date% come out as 2024-03-05 on any day.
    const CliResult r = runCli({QStringLiteral("plan"), QStringLiteral("--now"), QStringLiteral("2024-03-05T09:07:02"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // start and length count the characters of the file, marks included, so the segments join
    // without gaps: 8 + 7 + 3 + 15 = 33. spoken has the marks removed and the date filled in. The
    // rate of 5 set by the first mark stays in force to the end, the comma waits 400 ms where the
    // sentence ends wait 800, and ※ adds a wait of its own before its segment.
    EXPECT_EQ(r.lines(),
              (QStringList{
                  line(R"({"start": 0, "length": 8, "text": "【语速5】你好。", "spoken": "你好。", "markPauseMs": 0, "pauseMs": 800, "rate": 5, "voice": "Lumora Mandarin Female"})"),
                  line(R"({"start": 8, "length": 7, "text": "%Date%，", "spoken": "2024-03-05，", "markPauseMs": 0, "pauseMs": 400, "rate": 5, "voice": "Lumora Mandarin Female"})"),
                  line(R"({"start": 15, "length": 3, "text": "再见！", "spoken": "再见！", "markPauseMs": 0, "pauseMs": 800, "rate": 5, "voice": "Lumora Mandarin Female"})"),
                  line(R"({"start": 18, "length": 15, "text": "\n\n  ※欢迎【角色1】光临。", "spoken": "\n\n  欢迎光临。", "markPauseMs": 800, "pauseMs": 800, "rate": 5, "voice": "Lumora Mandarin Female"})"),
              }));
    EXPECT_TRUE(r.err.isEmpty());
}

TEST_F(Cli, AMarkWithATypoIsReadAsTextAndNamed)
{
    const QString file = writeText(QStringLiteral("你好。【语速快】再见。后面。"));
    const CliResult r = runCli({QStringLiteral("plan"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 3) << "the reading goes on behind it";
    EXPECT_EQ(lines[1], line(R"({"start": 3, "length": 8, "text": "【语速快】再见。", "spoken": "【语速快】再见。", "markPauseMs": 0, "pauseMs": 800, "rate": 2, "voice": "Lumora Mandarin Female", "marksReadAsText": ["【语速快】"]})"));
    EXPECT_FALSE(lines[2].contains(QStringLiteral("marksReadAsText")));
}

TEST_F(Cli, SettingsGiveVoiceRateAndRolesUnlessTheOptionsDo)
{
    // The speaker is given by its index in the voice list, a role by the text in that list's third
    // column. The file has to be written before runCli, since each run is a new process that reads
    // the settings for itself.
    folder.writeSettings(QStringLiteral("[Speaker]\r\nSpeaker=1\r\nRate=7\r\n[character]\r\n"
                                        "reader2=女声 粤语 - Lumora Cantonese Female\r\n")
                             .toUtf8());
    const QString file = writeText(QStringLiteral("你好。【角色2】国语。【角色1】"));
    auto parse = [](const QString& l) { return QJsonDocument::fromJson(l.toUtf8()).object(); };

    CliResult r = runCli({QStringLiteral("plan"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(parse(lines[0])[u"voice"].toString(), QStringLiteral("Lumora Mandarin Male"));
    EXPECT_EQ(parse(lines[0])[u"rate"].toInt(), 7);
    EXPECT_EQ(parse(lines[1])[u"voice"].toString(), QStringLiteral("Lumora Cantonese Female"));
    // The Cantonese voice is given traditional characters, so the spoken text differs from the
    // file's 国语。
    EXPECT_EQ(parse(lines[1])[u"spoken"].toString(), QStringLiteral("國語。"));
    // isNull is false for a missing key, so this also requires the key to be there with an
    // explicit null.
    EXPECT_TRUE(parse(lines[2])[u"spoken"].isNull()); // role 1 has no voice: the mark goes, nothing is left

    // The settings file is still in place, so this run shows that options win over it. The = form
    // keeps the negative number in one argument with its option.
    r = runCli({QStringLiteral("plan"), QStringLiteral("--voice"), QStringLiteral("4"), QStringLiteral("--rate=-3"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    lines = r.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(parse(lines[0])[u"voice"].toString(), QStringLiteral("Lumora English (US) Female"));
    EXPECT_EQ(parse(lines[0])[u"rate"].toInt(), -3);
}

TEST_F(Cli, StandardInputInGb18030)
{
    // Qt does not build this encoding into QStringConverter itself, so the encoder may be invalid
    // in some Qt builds; the test then stops here instead of sending wrong bytes.
    QStringEncoder encoder("GB18030");
    ASSERT_TRUE(encoder.isValid());
    const QByteArray gbk = encoder.encode(QStringLiteral("通知：学校放假。"));
    // The dash stands for standard input. No option names the encoding, so lumora-cli has to
    // recognise it from the bytes.
    const CliResult r = runCli({QStringLiteral("plan"), QStringLiteral("-")}, gbk);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    // The full-width colon ends a segment, so the one sentence gives two lines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(line(R"("text": "通知：")"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(line(R"("text": "学校放假。")"))) << lines[1].toStdString();
}

TEST_F(Cli, TimingGivesSecondsAndTheTotalWithPauses)
{
    const QString file = writeText(QStringLiteral("※欢迎光临本店。祝您购物愉快！"));
    const CliResult r = runCli({QStringLiteral("plan"), QStringLiteral("--timing"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    // Two segments and, because of --timing, one more line with the total.
    ASSERT_EQ(lines.size(), 3);
    double sum = 0;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        const double seconds = o[u"seconds"].toDouble();
        EXPECT_GT(seconds, 0.3) << lines[i].toStdString();
        EXPECT_LT(seconds, 5.0) << lines[i].toStdString();
        // The total is worked out again from the printed lines: each segment's speech, its wait at
        // the mark and its wait afterwards, with milliseconds turned into seconds.
        sum += seconds + (o[u"markPauseMs"].toInt() + o[u"pauseMs"].toInt()) / 1000.0;
    }
    const QJsonObject total = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    ASSERT_TRUE(total.contains(u"totalSeconds")) << lines[2].toStdString();
    // The printed seconds are rounded, so the sum may be off by a little.
    EXPECT_NEAR(total[u"totalSeconds"].toDouble(), sum, 0.002);
    // The waits alone make 2.4 s: one for ※ and one after each sentence. Speech has to come on
    // top.
    EXPECT_GT(sum, 0.8 + 0.8 + 0.8);
}

// Pauses near the largest int: the segment's two waits and the total are summed without overflow.
TEST_F(Cli, TimingOfHugePauses)
{
    // Delay2 is the wait at a ※ mark. The largest int is 2147483647, just 647 above this value, so
    // the usual 800 ms after a sentence pushes the segment's sum over it.
    folder.writeSettings(QByteArrayLiteral("[System]\r\nDelay2=2147483000\r\n"));
    const QString file = writeText(QStringLiteral("※欢迎光临本店。※祝您购物愉快！"));
    const CliResult r = runCli({QStringLiteral("plan"), QStringLiteral("--timing"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    ASSERT_EQ(first[u"markPauseMs"].toDouble(), 2147483000.0) << lines[0].toStdString();
    ASSERT_GT(first[u"pauseMs"].toDouble(), 647.0) << "the two waits pass the largest int";
    // Both segments start with ※, so the total is at least twice 2147483 s. In milliseconds that
    // is about twice the largest int, and a wrapped sum would fall short of the lower bound.
    const double total = QJsonDocument::fromJson(lines[2].toUtf8()).object()[u"totalSeconds"].toDouble();
    EXPECT_GT(total, 2 * 2147483.0) << lines[2].toStdString();
    // The 100 s leave room for the speech and the ordinary pauses, but not for a third long wait.
    EXPECT_LT(total, 2 * 2147483.0 + 100);
}

TEST_F(Cli, PhonemesShowTheRunsEachVoiceWillSayWhileTextAndSpokenStayAsWritten)
{
    const QString file = writeText(QStringLiteral("乘坐G1234次列车，14:05发车。"));
    const CliResult r = runCli({QStringLiteral("plan"), QStringLiteral("--voice"), QStringLiteral("1"),
                                QStringLiteral("--phonemes"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 2) << "the colon inside the time cuts nothing";
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(first[u"spoken"].toString(), QStringLiteral("乘坐G1234次列车，"));
    EXPECT_EQ(second[u"text"].toString(), QStringLiteral("14:05发车。"));
    EXPECT_EQ(second[u"spoken"].toString(), QStringLiteral("14:05发车。"));

    const QJsonArray runs = first[u"phonemes"].toArray();
    // The voice changes twice within the segment: 乘坐 in Mandarin, the letter G in English, then
    // the digits and the rest in Mandarin again.
    ASSERT_EQ(runs.size(), 3) << lines[0].toStdString();
    EXPECT_EQ(runs[0].toObject()[u"voice"].toString(), QStringLiteral("sit/cmn-Latn-pinyin"));
    EXPECT_EQ(runs[1].toObject()[u"voice"].toString(), QStringLiteral("gmw/en-US"));
    EXPECT_EQ(runs[1].toObject()[u"phonemes"].toString(), QStringLiteral("dZ'i:")) << "the letter alone in English";
    EXPECT_EQ(runs[2].toObject()[u"voice"].toString(), QStringLiteral("sit/cmn-Latn-pinyin"));
    // 幺二三四: four Mandarin syllables, the first yao with its first tone; no English number.
    const QString digits = runs[2].toObject()[u"phonemes"].toString();
    EXPECT_TRUE(digits.startsWith(QStringLiteral("j'Au55_| '@r51_| s'a55n_| s'i[51_|"))) << digits.toStdString();

    const QJsonArray time = second[u"phonemes"].toArray();
    ASSERT_EQ(time.size(), 1) << lines[1].toStdString();
    // 十四点零五分: six syllables before 发车.
    EXPECT_EQ(time[0].toObject()[u"phonemes"].toString().count(u'|'), 8) << lines[1].toStdString();

    // Without the option the plan has no phonemes.
    const CliResult plain = runCli({QStringLiteral("plan"), QStringLiteral("--voice"), QStringLiteral("1"), file});
    EXPECT_FALSE(plain.out.contains("phonemes"));
}

// Arguments that must be refused. FILE stands for the path of a readable text, which is not known
// until the test runs.
struct BadCase {
    const char* name;
    QStringList args;
};

// Cli is already a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second ::testing::Test base.
class CliBadArguments : public Cli, public ::testing::WithParamInterface<BadCase> {};

TEST_P(CliBadArguments, ExitTwoWithOneLine)
{
    QStringList args = GetParam().args;
    // The file exists and can be read, so in the cases that use it the refusal must come from the
    // arguments.
    const QString file = writeText(QStringLiteral("你好。"));
    args.replaceInStrings(QStringLiteral("FILE"), file);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.exitCode, 2);
    // Nothing may be printed before the arguments have been checked, or a script could take part
    // of a plan for a whole one.
    EXPECT_TRUE(r.out.isEmpty());
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.startsWith(u"lumora-cli: ")) << err.toStdString();
    // One line break means one line of message, with no usage text after it.
    EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadArguments,
    ::testing::Values(
        BadCase{"no_command", {}}, BadCase{"unknown_command", {QStringLiteral("speak"), QStringLiteral("FILE")}},
        BadCase{"no_file", {QStringLiteral("plan")}},
        BadCase{"two_files", {QStringLiteral("plan"), QStringLiteral("FILE"), QStringLiteral("FILE")}},
        BadCase{"rate_out_of_range",
                {QStringLiteral("plan"), QStringLiteral("--rate"), QStringLiteral("16"), QStringLiteral("FILE")}},
        BadCase{"rate_missing_value", {QStringLiteral("plan"), QStringLiteral("FILE"), QStringLiteral("--rate")}},
        BadCase{"volume_not_for_plan",
                {QStringLiteral("plan"), QStringLiteral("--volume"), QStringLiteral("5"), QStringLiteral("FILE")}},
        BadCase{"volume_out_of_range",
                {QStringLiteral("read"), QStringLiteral("--volume"), QStringLiteral("101"), QStringLiteral("FILE")}},
        BadCase{"now_malformed",
                {QStringLiteral("plan"), QStringLiteral("--now"), QStringLiteral("2024-03-05 09:07"),
                 QStringLiteral("FILE")}},
        BadCase{"voice_not_a_number",
                {QStringLiteral("read"), QStringLiteral("--voice"), QStringLiteral("x"), QStringLiteral("FILE")}},
        BadCase{"unknown_option", {QStringLiteral("plan"), QStringLiteral("--loud"), QStringLiteral("FILE")}},
        BadCase{"phonemes_only_for_plan",
                {QStringLiteral("read"), QStringLiteral("--phonemes"), QStringLiteral("FILE")}},
        BadCase{"voices_takes_nothing", {QStringLiteral("voices"), QStringLiteral("FILE")}}),
    [](const auto& info) { return std::string(info.param.name); });
