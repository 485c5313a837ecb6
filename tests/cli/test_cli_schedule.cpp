// lumora-cli schedule on a real draft.dat: items added, listed, switched and removed as the window reads them,
// the play log with --since and --json, the usage errors, and a write that waits while another program holds
// the file (the window writing its log).
#include "clirunner.h"
#include "storage/datamodule.h"
#include "support/tempdatafolder.h"
#include "timed/schedulestore.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

QString utf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

class CliSchedule : public ::testing::Test {
protected:
    qint64 add(std::initializer_list<const char*> options)
    {
        const CliResult r = runCli(args({"schedule", "add"}) + args(options));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return utf8(r.out).trimmed().toLongLong();
    }
    /** The items as the window reads them. */
    QList<ScheduleItem> items()
    {
        TDM dm;
        EXPECT_TRUE(dm.open(folder.databasePath()));
        return ScheduleStore(dm.database()).items();
    }
    TempDataFolder folder;
};

TEST_F(CliSchedule, ItemsAddedAreTheWindowsItemsAndCanBeSwitchedAndRemoved)
{
    const qint64 a = add({"--draft", "1", "--at", "12:30,8:00", "--days", "mon-fri", "--from", "2027-01-04", "--until",
                          "2027-02-01", "--rate", "5", "--repeat", "2", "--pause", "10", "--name", "开门"});
    const qint64 b = add({"--time-announcement", "--every", "30", "--opens", "09:00", "--closes", "21:00", "--wait",
                          "--role", "3", "--voice", "0", "--disabled"});
    ASSERT_GT(b, a);

    QList<ScheduleItem> stored = items();
    ASSERT_EQ(stored.size(), 2);
    const ScheduleItem& first = stored[0];
    EXPECT_EQ(first.what, ScheduleWhat::Draft);
    EXPECT_EQ(first.draftId, 1);
    EXPECT_EQ(first.times, (QList<QTime>{QTime(8, 0), QTime(12, 30)}));
    EXPECT_EQ(first.weekdays, Weekdays(0x1f));
    EXPECT_EQ(first.fromDate, QDate(2027, 1, 4));
    EXPECT_EQ(first.untilDate, QDate(2027, 2, 1));
    EXPECT_EQ(first.rate, 5);
    EXPECT_EQ(first.repeats, 2);
    EXPECT_EQ(first.repeatPauseSeconds, 10);
    EXPECT_EQ(first.mode, ScheduleMode::Interrupt);
    EXPECT_EQ(first.name, QStringLiteral("开门"));
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(first.changed.isValid());
    const ScheduleItem& second = stored[1];
    EXPECT_EQ(second.what, ScheduleWhat::TimeAnnouncement);
    EXPECT_EQ(second.everyMinutes, 30);
    EXPECT_EQ(second.opens, QTime(9, 0));
    EXPECT_EQ(second.closes, QTime(21, 0));
    EXPECT_EQ(second.mode, ScheduleMode::Wait);
    EXPECT_EQ(second.role, 3);
    EXPECT_FALSE(second.voice.isEmpty()) << "voice 0 kept by its description";
    EXPECT_FALSE(second.enabled);

    CliResult list = runCli(args({"schedule", "list"}));
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.lines(), (QStringList{
                                QStringLiteral("%1\ton\t08:00:00,12:30:00\tmon,tue,wed,thu,fri\t2027-01-04..2027-02-01\t"
                                               "interrupt\tdraft 草稿 1\t开门")
                                    .arg(a),
                                QStringLiteral("%1\toff\tevery 30 min 09:00-21:00\tdaily\t-\twait\ttime 整点报时\t").arg(b),
                            }));
    list = runCli(args({"schedule", "list", "--json"}));
    ASSERT_EQ(list.lines().size(), 2);
    const QJsonObject json = QJsonDocument::fromJson(list.lines()[1].toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("id")).toInteger(), b);
    EXPECT_EQ(json.value(QStringLiteral("every")).toInt(), 30);
    EXPECT_EQ(json.value(QStringLiteral("mode")).toString(), QStringLiteral("wait"));
    EXPECT_FALSE(json.value(QStringLiteral("enabled")).toBool());

    EXPECT_EQ(runCli(args({"schedule", "enable"}) << QString::number(b)).exitCode, 0);
    EXPECT_EQ(runCli(args({"schedule", "disable"}) << QString::number(a)).exitCode, 0);
    stored = items();
    EXPECT_FALSE(stored[0].enabled);
    EXPECT_TRUE(stored[1].enabled);
    EXPECT_EQ(runCli(args({"schedule", "remove"}) << QString::number(a)).exitCode, 0);
    stored = items();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, b);

    for (const char* sub : {"remove", "enable", "disable"}) {
        const CliResult r = runCli(args({"schedule", sub}) << QString::number(a));
        EXPECT_EQ(r.exitCode, 1) << sub;
        EXPECT_TRUE(utf8(r.err).contains(QStringLiteral("no schedule item %1").arg(a))) << r.err.toStdString();
    }
}

TEST_F(CliSchedule, AFileItemKeepsTheWholePathAndAMissingOneIsRefused)
{
    const QString file = folder.path() + QStringLiteral("通知.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("请注意。");
    f.close();
    const CliResult r = runCli(args({"schedule", "add", "--file"}) << file << args({"--at", "10:00"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items()[0].filePath, file);
    const CliResult missing = runCli(args({"schedule", "add", "--file"}) << (file + QStringLiteral(".gone"))
                                                                         << args({"--at", "10:00"}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(items().size(), 1);
}

struct UsageCase {
    const char* name;
    std::vector<const char*> args;
    int exitCode;
    const char* message; // part of what standard error says
};

class CliScheduleUsage : public CliSchedule, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliScheduleUsage, IsRefusedWithAClearMessageAndStoresNothing)
{
    const UsageCase& c = GetParam();
    QStringList a{QStringLiteral("schedule")};
    for (const char* x : c.args)
        a << QString::fromUtf8(x);
    const CliResult r = runCli(a);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(utf8(r.err).contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    EXPECT_TRUE(items().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliScheduleUsage,
    testing::Values(
        UsageCase{"NoSubcommand", {}, 2, "schedule needs a command"},
        UsageCase{"UnknownSubcommand", {"play"}, 2, "unknown schedule command \"play\""},
        UsageCase{"NothingToPlay", {"add", "--at", "8:00"}, 2, "--draft, --file and --time-announcement"},
        UsageCase{"TwoThingsToPlay", {"add", "--draft", "1", "--time-announcement", "--at", "8:00"}, 2,
                  "--draft, --file and --time-announcement"},
        UsageCase{"NoTime", {"add", "--draft", "1"}, 2, "either --at or --every"},
        UsageCase{"TimesAndInterval", {"add", "--draft", "1", "--at", "8:00", "--every", "5"}, 2, "either --at"},
        UsageCase{"AnHourThatIsNone", {"add", "--draft", "1", "--at", "24:00"}, 2, "--at: \"24:00\""},
        UsageCase{"IntervalWithoutHours", {"add", "--draft", "1", "--every", "30"}, 2, "间隔分钟"},
        UsageCase{"UnknownDays", {"add", "--draft", "1", "--at", "8:00", "--days", "someday"}, 2, "--days"},
        UsageCase{"DatesReversed",
                  {"add", "--draft", "1", "--at", "8:00", "--from", "2027-02-01", "--until", "2027-01-01"}, 2,
                  "结束日期"},
        UsageCase{"RateOutOfRange", {"add", "--draft", "1", "--at", "8:00", "--rate", "20"}, 2, "--rate"},
        UsageCase{"ValueMissing", {"add", "--draft", "1", "--at"}, 2, "--at needs times of day"},
        UsageCase{"OpeningWithoutInterval", {"add", "--draft", "1", "--at", "8:00", "--opens", "9:00"}, 2,
                  "--opens goes with --every"},
        UsageCase{"VoiceNotInstalled", {"add", "--draft", "1", "--at", "8:00", "--voice", "99999"}, 1, "no voice 99999"},
        UsageCase{"NoSuchDraft", {"add", "--draft", "999", "--at", "8:00"}, 1, "no draft 999"},
        UsageCase{"NotAnId", {"remove", "x"}, 2, "\"x\" is not an item id"},
        UsageCase{"BadSince", {"log", "--since", "yesterday"}, 2, "--since"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(CliSchedule, TheLogSinceADayInTextOrJson)
{
    {
        TDM dm;
        ASSERT_TRUE(dm.open(folder.databasePath()));
        ScheduleStore store(dm.database());
        const QDateTime day(QDate(2027, 1, 3), QTime(10, 0));
        ASSERT_TRUE(store.appendLog({
            ScheduleLogEntry{0, 1, QStringLiteral("开门 (草稿 1)"), day, day, day.addSecs(9), PlayResult::Played, {}},
            ScheduleLogEntry{0, 2, QStringLiteral("整点报时"), day.addDays(1), {}, {}, PlayResult::Missed,
                             QStringLiteral("late 3600 s")},
            ScheduleLogEntry{0, 1, QStringLiteral("开门 (草稿 1)"), day.addDays(1).addSecs(60), day.addDays(1).addSecs(61),
                             day.addDays(1).addSecs(62), PlayResult::Failed, QStringLiteral("草稿 1 不存在")},
        }));
    }
    CliResult r = runCli(args({"schedule", "log"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), (QStringList{
                             QStringLiteral("2027-01-03 10:00:00\t2027-01-03 10:00:00\t2027-01-03 10:00:09\tplayed\t1\t开门 (草稿 1)\t"),
                             QStringLiteral("2027-01-04 10:00:00\t-\t-\tmissed\t2\t整点报时\tlate 3600 s"),
                             QStringLiteral("2027-01-04 10:01:00\t2027-01-04 10:01:01\t2027-01-04 10:01:02\tfailed\t1\t"
                                            "开门 (草稿 1)\t草稿 1 不存在"),
                         }));
    r = runCli(args({"schedule", "log", "--since", "2027-01-04", "--json"}));
    ASSERT_EQ(r.lines().size(), 2);
    const QJsonObject missed = QJsonDocument::fromJson(r.lines()[0].toUtf8()).object();
    EXPECT_EQ(missed.value(QStringLiteral("result")).toString(), QStringLiteral("missed"));
    EXPECT_EQ(missed.value(QStringLiteral("planned")).toString(), QStringLiteral("2027-01-04T10:00:00"));
    EXPECT_FALSE(missed.contains(QStringLiteral("started")));
    r = runCli(args({"schedule", "log", "--since", "2027-01-04T10:00:30"}));
    EXPECT_EQ(r.lines().size(), 1);
}

TEST_F(CliSchedule, AWriteWaitsWhileAnotherProgramHoldsTheFile)
{
    add({"--draft", "1", "--at", "8:00"}); // the tables exist before the lock is taken
    QSqlDatabase window = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("window"));
    window.setDatabaseName(folder.databasePath());
    ASSERT_TRUE(window.open());
    {
        QSqlQuery lock(window);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("insert into schedulelog (item, planned, result) values (1, "
                                             "'2027-01-04T08:00:00', 'played')")));
        QProcess cli;
        cli.start(cliPath(), args({"schedule", "add", "--draft", "1", "--at", "9:00"}));
        ASSERT_TRUE(cli.waitForStarted());
        QElapsedTimer held;
        held.start();
        QThread::msleep(1500);
        EXPECT_EQ(cli.state(), QProcess::Running) << "it waits for the file";
        ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        EXPECT_GE(held.elapsed(), 1500);
    }
    window.close();
    window = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("window"));
    EXPECT_EQ(items().size(), 2);
}

} // namespace
