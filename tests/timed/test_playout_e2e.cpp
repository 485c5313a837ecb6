// A shop's day in small: the real lumora on the test's display, a private PulseAudio server and a private session
// bus with a fake desktop portal. A loop reading of a file given on the command line runs; a schedule item due a few
// seconds later (added by another connection, as lumora-cli does) interrupts it, is heard at the sink, and the loop
// goes on from its segment in the same pass; the log says played; the portal sees Inhibit taken and, once nothing
// needs it, closed; a second start with another file opens it in the first window.
#include "storage/datamodule.h"
#include "support/fakeportal.h"
#include "support/lumoraprocess.h"
#include "support/privatebus.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"
#include "timed/remotecontrol.h"
#include "timed/schedulestore.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr double kLoud = 0.02;

class PlayoutEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (scripts/test-env.sh starts one)";
        ASSERT_TRUE(bus.start()) << "dbus-daemon";
        {
            // The private sound server starts without the harness's bus, whose name it would want.
            const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            QString error;
            const bool started = pulse.start(&error);
            if (!address.isEmpty())
                qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            ASSERT_TRUE(started) << error.toStdString();
        }
        portal = std::make_unique<FakePortal>(bus.connect(QStringLiteral("portal")));
        ASSERT_TRUE(portal->serve());
        client = bus.connect(QStringLiteral("test-client"));
        ASSERT_TRUE(client.isConnected());

        // No announcement time today, so that only the reading and the item keep the computer awake.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            db.setDatabaseName(folder.databasePath());
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(QStringLiteral("update telltime set isplay = 0"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        writeText(folder.path() + QStringLiteral("loop.txt"),
                  QStringLiteral("欢迎光临本店。今天全场商品八折优惠。请您带好随身物品。收银台在一楼东侧。"
                                 "会员卡可以积分。停车场在地下二层。祝您购物愉快。欢迎下次光临。"));
    }

    void TearDown() override
    {
        if (lumora)
            endLumora(*lumora);
    }

    static void writeText(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("LUMORA_PROMPTER_LOG"), folder.path() + QStringLiteral("prompts.log"));
        return startLumora(env, arguments);
    }

    /** Calls the window's remote control; the reply, answered while this thread serves the fake portal. */
    QDBusMessage call(const QString& method)
    {
        const QDBusMessage m = QDBusMessage::createMethodCall(RemoteControl::serviceName(), RemoteControl::objectPath(),
                                                              RemoteControl::interfaceName(), method);
        return client.call(m, QDBus::BlockWithGui, 10000);
    }
    QJsonObject status()
    {
        const QDBusMessage reply = call(QStringLiteral("Status"));
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    }
    bool windowAnswers()
    {
        return waitUntil([&] { return call(QStringLiteral("Status")).type() == QDBusMessage::ReplyMessage; }, 20000);
    }

    TempDataFolder folder;
    PrivateBus bus;
    PulseServer pulse;
    std::unique_ptr<FakePortal> portal;
    QDBusConnection client{QString()};
    std::unique_ptr<QProcess> lumora;
};

TEST_F(PlayoutEndToEnd, AnItemInterruptsALoopIsHeardAndTheLoopGoesOnFromItsSegment)
{
    lumora = start({folder.path() + QStringLiteral("loop.txt")});
    ASSERT_TRUE(lumora);
    ASSERT_TRUE(windowAnswers()) << "the window's remote control is on the bus";
    ASSERT_TRUE(waitUntil([&] { return status().value(QStringLiteral("file")).toString().endsWith(u"loop.txt"); }, 10000))
        << "lumora FILE opened the file";

    ASSERT_TRUE(pulse.startRecording());
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(call(QStringLiteral("StartLoop")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return status().value(QStringLiteral("reading")).toBool(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return portal->held() == 1; }, 10000)) << "the portal was asked to keep it awake";

    // The item, due four seconds from now, added by another connection while the window runs.
    qint64 itemId = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli"));
        db.setDatabaseName(folder.databasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into draft (name, memory, orderno) values "
                                          "('插播', '各位顾客请注意，本店将于十分钟后打烊。', 0)")));
        const qint64 draft = q.lastInsertId().toLongLong();
        ScheduleStore store(db);
        ScheduleItem item;
        item.name = QStringLiteral("打烊通知");
        item.draftId = draft;
        item.times = {QTime::currentTime().addSecs(4)};
        item.changed = QDateTime::currentDateTime();
        itemId = store.add(item, QDateTime::currentDateTime()).value_or(0);
        ASSERT_GT(itemId, 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli"));

    // While the item plays the loop waits where it stopped; afterwards it goes on from there in pass 1.
    qint64 playedFrom = -1;
    qint64 stoppedAt = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject s = status();
            if (!s.contains(QStringLiteral("playing")))
                return false;
            playedFrom = clock.elapsed();
            stoppedAt = s.value(QStringLiteral("position")).toInteger();
            EXPECT_EQ(s.value(QStringLiteral("loopPass")).toInt(), 1);
            EXPECT_TRUE(s.value(QStringLiteral("readingHeld")).toBool());
            return true;
        },
        15000))
        << "the item came";
    EXPECT_GT(stoppedAt, 0) << "the loop was stopped inside its pass";
    qint64 playedTo = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (status().contains(QStringLiteral("playing")))
                return false;
            playedTo = clock.elapsed();
            return true;
        },
        20000));
    ASSERT_TRUE(waitUntil([&] { return status().value(QStringLiteral("position")).toInteger() > stoppedAt; }, 15000))
        << "the loop reads on after the segment it stopped at";
    const QJsonObject after = status();
    const std::string afterText = QJsonDocument(after).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(after.value(QStringLiteral("loopPass")).toInt(), 1) << "in the same pass: " << afterText;
    EXPECT_TRUE(after.value(QStringLiteral("loop")).toBool()) << afterText;
    EXPECT_GE(after.value(QStringLiteral("position")).toInteger(), stoppedAt);
    QTest::qWait(500);
    const QByteArray pcm = pulse.stopRecording();

    // Heard at the sink while it played (the recording began before the loop did).
    const std::int64_t from = std::int64_t(playedFrom) * PulseServer::kRate / 1000;
    const std::int64_t frames = std::int64_t(playedTo - playedFrom) * PulseServer::kRate / 1000;
    ASSERT_GT(frames, PulseServer::kRate) << "the item lasted more than a second";
    EXPECT_GE(PulseServer::firstLoudFrame(pcm, kLoud, from), 0);
    EXPECT_GT(PulseServer::rms(pcm, from, frames), 0.005) << "the item was heard";

    // The log, as lumora-cli reads it.
    {
        TDM dm;
        ASSERT_TRUE(dm.open(folder.databasePath()));
        const QList<ScheduleLogEntry> log = ScheduleStore(dm.database()).log(QDateTime::currentDateTime().addDays(-1));
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].item, itemId);
        EXPECT_EQ(log[0].result, PlayResult::Played) << log[0].reason.toStdString();
        EXPECT_LE(log[0].planned.secsTo(log[0].started), 10);
    }

    // Stop: nothing needs the computer awake any more.
    ASSERT_EQ(call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return portal->held() == 0; }, 10000)) << "the inhibition was released";
    EXPECT_TRUE(portal->events.contains(QStringLiteral("Close")));
    EXPECT_TRUE(portal->events.first().startsWith(QStringLiteral("Inhibit 12")));

    // A second start with a file: it opens in this window, and the second ends at once.
    writeText(folder.path() + QStringLiteral("second.txt"), QStringLiteral("第二个文件。"));
    std::unique_ptr<QProcess> second = start({folder.path() + QStringLiteral("second.txt")});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return status().value(QStringLiteral("file")).toString().endsWith(u"second.txt"); },
                          10000));
    EXPECT_EQ(lumora->state(), QProcess::Running);
}

TEST_F(PlayoutEndToEnd, StartedInTheTrayTheWindowWaitsThereWhileTheProgramAnswers)
{
    // 启动时最小化到托盘, with the tray host of the test's display.
    folder.writeSettings("[Schedule]\r\nStartInTray=1\r\n");
    lumora = start({});
    ASSERT_TRUE(lumora);
    ASSERT_TRUE(windowAnswers()) << "the program runs and answers";
    QTest::qWait(1500);
    EXPECT_TRUE(mainWindowOf(lumora->processId()).isEmpty()) << "no main window on the screen";
    // A second start brings it out of the tray.
    std::unique_ptr<QProcess> second = start({});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_TRUE(waitUntil([&] { return !mainWindowOf(lumora->processId()).isEmpty(); }, 10000));
}

} // namespace
