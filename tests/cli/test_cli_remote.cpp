// lumora-cli remote against a remote control registered on a private session bus, as the window registers it:
// texts, files, drafts and schedule items reach the playout, Stop and the loop reach the window, Status tells
// what plays, and every refusal and a missing window are clear errors.
#include "clirunner.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/privatebus.h"
#include "support/tempdatafolder.h"
#include "timed/playoutscheduler.h"
#include "timed/remotecontrol.h"
#include "timed/schedulestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

class HeldPlayer final : public ItemPlayer {
public:
    void play(const ScheduleItem& item, const QDateTime&, Done done) override
    {
        played.append(item);
        m_done = std::move(done);
    }
    void stop(const QString& reason) override { end(PlayOutcome{false, reason}); }
    bool playing() const override { return bool(m_done); }
    void end(PlayOutcome outcome = {})
    {
        Done done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(std::move(outcome));
    }
    QList<ScheduleItem> played;

private:
    Done m_done;
};

class CliRemote : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << "dbus-daemon";
        ASSERT_TRUE(dm.open(folder.databasePath()));
        store = std::make_unique<ScheduleStore>(dm.database());
        scheduler = std::make_unique<PlayoutScheduler>(clock, *store, nullptr, player);
        scheduler->start();
        scheduler->timer().stop();
        RemoteHooks hooks;
        hooks.stop = [this] {
            ++stops;
            scheduler->stopPlaying();
        };
        hooks.startLoop = [this] { return ++loops, loopPossible; };
        hooks.status = [] { return QJsonObject{{QStringLiteral("reading"), true}}; };
        remote = std::make_unique<RemoteControl>(*scheduler, hooks);
    }
    bool registerWindow() { return remote->registerOn(bus.connect(QStringLiteral("window"))); }

    /** Runs lumora-cli on the private bus while this thread answers for the window. */
    CliResult cli(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        p.setProcessEnvironment(env);
        p.start(cliPath(), QStringList{QStringLiteral("remote")} + args);
        CliResult r;
        if (!p.waitForStarted())
            return r;
        p.write(input);
        p.closeWriteChannel();
        QDeadlineTimer deadline(30000);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            p.waitForFinished(5);
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    PrivateBus bus;
    TempDataFolder folder;
    TDM dm;
    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(9, 0))};
    HeldPlayer player;
    std::unique_ptr<ScheduleStore> store;
    std::unique_ptr<PlayoutScheduler> scheduler;
    std::unique_ptr<RemoteControl> remote;
    int stops = 0;
    int loops = 0;
    bool loopPossible = true;
};

TEST_F(CliRemote, WithoutAWindowItSaysSo)
{
    const CliResult r = cli({QStringLiteral("status")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("no Lumora window is running"))) << r.err.toStdString();
}

TEST_F(CliRemote, TextsFilesDraftsAndItemsArePlayedInTurnAndStatusTellsWhat)
{
    ASSERT_TRUE(registerWindow());
    ScheduleItem stored;
    stored.name = QStringLiteral("开门");
    stored.draftId = 1;
    stored.times = {QTime(8, 0)};
    const qint64 id = store->add(stored, clock.now()).value_or(0);
    scheduler->reload();
    const QString file = folder.path() + QStringLiteral("通知.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("请注意。");
    f.close();

    EXPECT_EQ(cli({QStringLiteral("text"), QStringLiteral("欢迎光临。")}).exitCode, 0);
    EXPECT_EQ(cli({QStringLiteral("text"), QStringLiteral("-")}, "从标准输入来的。").exitCode, 0);
    EXPECT_EQ(cli({QStringLiteral("file"), file}).exitCode, 0);
    EXPECT_EQ(cli({QStringLiteral("draft"), QStringLiteral("3")}).exitCode, 0);
    EXPECT_EQ(cli({QStringLiteral("play"), QString::number(id)}).exitCode, 0);

    const CliResult status = cli({QStringLiteral("status")});
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(status.out).object();
    EXPECT_TRUE(o.value(QStringLiteral("reading")).toBool()) << "the window's own part";
    EXPECT_EQ(o.value(QStringLiteral("playing")).toObject().value(QStringLiteral("what")).toString(), QStringLiteral("text"));
    EXPECT_EQ(o.value(QStringLiteral("queued")).toInt(), 4);

    for (int i = 0; i < 5; ++i)
        player.end();
    ASSERT_EQ(player.played.size(), 5);
    EXPECT_EQ(player.played[0].text, QStringLiteral("欢迎光临。"));
    EXPECT_EQ(player.played[1].text, QStringLiteral("从标准输入来的。"));
    EXPECT_EQ(player.played[2].what, ScheduleWhat::TextFile);
    EXPECT_EQ(player.played[2].filePath, file);
    EXPECT_EQ(player.played[3].what, ScheduleWhat::Draft);
    EXPECT_EQ(player.played[3].draftId, 3);
    EXPECT_EQ(player.played[4].id, id);
    for (const ScheduleItem& item : player.played.mid(0, 4))
        EXPECT_EQ(item.mode, ScheduleMode::Interrupt) << "a remote reading interrupts and the reading goes on";
}

TEST_F(CliRemote, StopAndTheLoopReachTheWindow)
{
    ASSERT_TRUE(registerWindow());
    EXPECT_EQ(cli({QStringLiteral("text"), QStringLiteral("长通知。")}).exitCode, 0);
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(cli({QStringLiteral("stop")}).exitCode, 0);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(cli({QStringLiteral("loop"), QStringLiteral("start")}).exitCode, 0);
    EXPECT_EQ(loops, 1);
    loopPossible = false;
    const CliResult refused = cli({QStringLiteral("loop"), QStringLiteral("start")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(refused.err).contains(QStringLiteral("no loop"))) << refused.err.toStdString();
    EXPECT_EQ(cli({QStringLiteral("loop"), QStringLiteral("stop")}).exitCode, 0);
    EXPECT_EQ(stops, 2);
}

struct RefusalCase {
    const char* name;
    std::vector<const char*> args;
    int exitCode;
    const char* message;
};

class CliRemoteRefusal : public CliRemote, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CliRemoteRefusal, IsAClearErrorAndPlaysNothing)
{
    ASSERT_TRUE(registerWindow());
    QStringList args;
    for (const char* a : GetParam().args)
        args << QString::fromUtf8(a);
    const CliResult r = cli(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(GetParam().message))) << r.err.toStdString();
    EXPECT_TRUE(player.played.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRemoteRefusal,
    testing::Values(RefusalCase{"NoSuchItem", {"play", "99"}, 1, "no schedule item 99"},
                    RefusalCase{"NoSuchFile", {"file", "/nowhere/通知.txt"}, 1, "no such file"},
                    RefusalCase{"BlankText", {"text", "  "}, 1, "the text is empty"},
                    RefusalCase{"NotAnId", {"draft", "x"}, 2, "\"x\" is not a draft id"},
                    RefusalCase{"UnknownCommand", {"dance"}, 2, "unknown remote command \"dance\""},
                    RefusalCase{"LoopWithAnotherWord", {"loop", "pause"}, 2, "give start or stop"},
                    RefusalCase{"LoopWithoutWhat", {"loop"}, 2, "remote loop start|stop"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
