// The scheduled playout on the fake clock, over a real draft.dat in a temporary data folder: what plays when,
// what is logged missed after a sleep, a closed program or a clock jump, two items at once, interrupting and
// waiting for a reading, changes made by another connection, and the log's 90 days.
#include "support/fakeclock.h"
#include "support/tempdatafolder.h"

#include "storage/datamodule.h"
#include "timed/playoutscheduler.h"
#include "timed/schedulestore.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using lumora::test::FakeClock;

namespace {

// 2026-03-09 is a Monday.
QDateTime on(int day, const char* hms)
{
    return QDateTime(QDate(2026, 3, day), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}
QDateTime at(const char* hms) { return on(9, hms); }
QTime tod(const char* hms) { return QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")); }

/** A reading host whose state the test sets: a worker reading, a loop between passes, or nothing. */
class FakeReading final : public InterruptibleReading {
public:
    bool readingRunning() const override { return worker || loop; }
    bool workerRunning() const override { return worker; }
    bool interruptReading() override
    {
        if (!readingRunning())
            return false;
        ++interrupts;
        held = true;
        loop = false;
        return true;
    }
    // The worker finishes its segment: the test lets it end by clearing worker.
    bool interruptedReadingStopped() const override { return !worker; }
    void resumeReading() override
    {
        ++resumes;
        held = false;
    }

    bool worker = false;
    bool loop = false;
    bool held = false;
    int interrupts = 0;
    int resumes = 0;
};

/** A player that plays until the test ends the item. */
class FakePlayer final : public ItemPlayer {
public:
    void play(const ScheduleItem& item, const QDateTime& planned, Done done) override
    {
        played.append({item.id, planned});
        m_done = std::move(done);
        heldWhilePlaying.append(reading && reading->held);
    }
    void stop(const QString& reason) override { end(PlayOutcome{false, reason}); }
    bool playing() const override { return bool(m_done); }

    /** The item playing ends. */
    void end(PlayOutcome outcome = {})
    {
        Done done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(std::move(outcome));
    }

    struct Played {
        qint64 id;
        QDateTime planned;
        bool operator==(const Played&) const = default;
    };
    QList<Played> played;
    QList<bool> heldWhilePlaying;
    FakeReading* reading = nullptr;

private:
    Done m_done;
};

class Playout : public testing::Test {
protected:
    Playout()
    {
        EXPECT_TRUE(dm.open(home.databasePath())) << dm.lastError().toStdString();
        store = std::make_unique<ScheduleStore>(dm.database());
        player.reading = &reading;
    }

    /** Adds an item made at the clock's time before the scheduler starts. */
    qint64 add(ScheduleItem item, const QDateTime& changed)
    {
        if (item.what == ScheduleWhat::Draft && item.draftId == 0)
            item.draftId = 1;
        const std::optional<qint64> id = store->add(item, changed);
        EXPECT_TRUE(id) << store->lastError().toStdString();
        return id.value_or(0);
    }
    qint64 addTimes(std::initializer_list<const char*> times, const QDateTime& changed = at("06:00:00"),
                    ScheduleMode mode = ScheduleMode::Interrupt)
    {
        ScheduleItem item;
        for (const char* x : times)
            item.times.append(tod(x));
        item.mode = mode;
        return add(item, changed);
    }

    void start(PlayoutConfig config = {})
    {
        scheduler = std::make_unique<PlayoutScheduler>(clock, *store, &reading, player, config);
        scheduler->start();
        scheduler->timer().stop(); // the test ticks
    }
    /** Ticks every second from the clock's time through to. */
    void tickTo(const QDateTime& to)
    {
        while (clock.now() < to) {
            clock.advance(1000);
            scheduler->tick();
        }
    }
    /** One tick at when (a jump of the clock, or the first tick after a sleep). */
    void tickAt(const QDateTime& when)
    {
        clock.setNow(when);
        scheduler->tick();
    }

    QStringList logText()
    {
        QStringList out;
        for (const ScheduleLogEntry& e : store->log(QDateTime(QDate(2000, 1, 1), QTime(0, 0))))
            out << QStringLiteral("%1 %2 %3").arg(e.item).arg(e.planned.toString(QStringLiteral("dd HH:mm:ss")),
                                                  playResultName(e.result));
        return out;
    }

    test::TempDataFolder home;
    TDM dm;
    std::unique_ptr<ScheduleStore> store;
    FakeClock clock{at("07:59:50")};
    FakeReading reading;
    FakePlayer player;
    std::unique_ptr<PlayoutScheduler> scheduler;
};

TEST_F(Playout, AnItemPlaysAtItsSecondAndIsLoggedWithItsStartAndEnd)
{
    const qint64 id = addTimes({"08:00:00"});
    start();
    tickTo(at("07:59:59"));
    EXPECT_TRUE(player.played.isEmpty());
    tickTo(at("08:00:00"));
    ASSERT_EQ(player.played, (QList<FakePlayer::Played>{{id, at("08:00:00")}}));
    EXPECT_TRUE(scheduler->busy());
    tickTo(at("08:00:12"));
    player.end();
    EXPECT_FALSE(scheduler->busy());

    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].planned, at("08:00:00"));
    EXPECT_EQ(log[0].started, at("08:00:00"));
    EXPECT_EQ(log[0].ended, at("08:00:12"));
    EXPECT_EQ(log[0].result, PlayResult::Played);
    tickTo(at("08:05:00"));
    EXPECT_EQ(player.played.size(), 1) << "once a day";
}

struct LateCase {
    const char* name;
    int lateSeconds; // how late the first tick after the gap comes
    int limitSeconds;
    bool plays;
};

class PlayoutLate : public Playout, public testing::WithParamInterface<LateCase> {};

TEST_P(PlayoutLate, ATimeFoundLatePlaysWithinTheLimitAndIsLoggedMissedBeyond)
{
    const LateCase& c = GetParam();
    const qint64 id = addTimes({"08:00:00"});
    PlayoutConfig config;
    config.lateLimitSeconds = c.limitSeconds;
    start(config);
    tickTo(at("07:59:55"));
    // The PC slept (or the clock jumped) over the planned time.
    tickAt(at("08:00:00").addSecs(c.lateSeconds));
    if (c.plays) {
        EXPECT_EQ(player.played, (QList<FakePlayer::Played>{{id, at("08:00:00")}}));
        player.end();
        EXPECT_EQ(logText(), QStringList{QStringLiteral("%1 09 08:00:00 played").arg(id)});
    } else {
        EXPECT_TRUE(player.played.isEmpty());
        const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].result, PlayResult::Missed);
        EXPECT_FALSE(log[0].started.isValid());
        EXPECT_TRUE(log[0].reason.contains(QString::number(c.lateSeconds))) << log[0].reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayoutLate,
                         testing::Values(LateCase{"LateBySecondsPlays", 5, 60, true},
                                         LateCase{"LateByTheLimitPlays", 60, 60, true},
                                         LateCase{"LateBeyondTheLimitIsMissed", 61, 60, false},
                                         LateCase{"AnHourLateIsMissed", 3600, 60, false},
                                         LateCase{"ALargerLimitSetting", 300, 600, true}),
                         [](const testing::TestParamInfo<LateCase>& info) { return info.param.name; });

TEST_F(Playout, AfterASleepOnlyTheLatestTimeCanPlayTheRestIsLoggedMissed)
{
    ScheduleItem every;
    every.everyMinutes = 5;
    every.opens = tod("08:00:00");
    every.closes = tod("20:00:00");
    const qint64 id = add(every, at("06:00:00"));
    start();
    tickTo(at("08:00:00"));
    player.end();
    // Asleep from 08:00 to 08:20:30: 08:05, 08:10, 08:15 are missed, 08:20 is 30 s late and plays.
    tickAt(at("08:20:30"));
    ASSERT_EQ(player.played.size(), 2) << "never a burst of old times";
    EXPECT_EQ(player.played.back().planned, at("08:20:00"));
    player.end();
    EXPECT_EQ(logText(), (QStringList{QStringLiteral("%1 09 08:00:00 played").arg(id),
                                      QStringLiteral("%1 09 08:05:00 missed").arg(id),
                                      QStringLiteral("%1 09 08:10:00 missed").arg(id),
                                      QStringLiteral("%1 09 08:15:00 missed").arg(id),
                                      QStringLiteral("%1 09 08:20:00 played").arg(id)}));
}

TEST_F(Playout, AStartAfterTheProgramWasClosedLogsWhatPassedAndPlaysWhatIsJustDue)
{
    const qint64 id = addTimes({"09:00:00", "11:00:00", "12:00:00"});
    const qint64 later = addTimes({"11:00:00", "12:00:00"}, at("11:30:00")); // made while it was closed
    ASSERT_TRUE(store->appendLog({ScheduleLogEntry{0, id, QStringLiteral("x"), at("09:00:00"), at("09:00:00"),
                                                   at("09:00:05"), PlayResult::Played, QString()}}));
    clock.setNow(at("12:00:30"));
    start();
    scheduler->tick();
    ASSERT_EQ(player.played, (QList<FakePlayer::Played>{{id, at("12:00:00")}}));
    player.end();
    ASSERT_EQ(player.played.size(), 2);
    EXPECT_EQ(player.played[1], (FakePlayer::Played{later, at("12:00:00")})) << "then the item of the higher id";
    player.end();
    EXPECT_EQ(logText(), (QStringList{QStringLiteral("%1 09 09:00:00 played").arg(id),
                                      QStringLiteral("%1 09 11:00:00 missed").arg(id),
                                      QStringLiteral("%1 09 12:00:00 played").arg(id),
                                      QStringLiteral("%1 09 12:00:00 played").arg(later)}))
        << "09:00 was logged before; 11:00 of the later item came before it was made";
}

TEST_F(Playout, AClockSetBackPlaysNothingTwice)
{
    addTimes({"08:00:00", "08:30:00"});
    start();
    tickTo(at("08:00:00"));
    player.end();
    tickAt(at("07:50:00"));
    tickTo(at("08:20:00"));
    EXPECT_EQ(player.played.size(), 1);
    tickTo(at("08:30:00"));
    EXPECT_EQ(player.played.size(), 2) << "the next time still plays";
    player.end();
    EXPECT_EQ(logText().size(), 2);
}

TEST_F(Playout, TwoItemsAtOnceOneAfterTheOtherInIdOrder)
{
    const qint64 first = addTimes({"08:00:00"});
    const qint64 second = addTimes({"08:00:00"});
    start();
    tickTo(at("08:00:00"));
    ASSERT_EQ(player.played.size(), 1);
    EXPECT_EQ(player.played[0].id, first);
    EXPECT_EQ(scheduler->queued(), 1);
    tickTo(at("08:00:20"));
    EXPECT_EQ(player.played.size(), 1) << "the second waits for the first to end";
    player.end();
    ASSERT_EQ(player.played.size(), 2);
    EXPECT_EQ(player.played[1], (FakePlayer::Played{second, at("08:00:00")}));
    player.end();
    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].started, at("08:00:20"));
}

TEST_F(Playout, AnInterruptingItemWaitsForTheSegmentThenTheReadingGoesOnAfterTheLastItem)
{
    addTimes({"08:00:00"});
    addTimes({"08:00:00"});
    reading.worker = true;
    start();
    tickTo(at("08:00:00"));
    EXPECT_EQ(reading.interrupts, 1);
    EXPECT_TRUE(player.played.isEmpty()) << "the voice is free only when the segment is done";
    tickTo(at("08:00:01"));
    EXPECT_TRUE(player.played.isEmpty());
    reading.worker = false; // the worker finished its segment
    tickTo(at("08:00:02"));
    ASSERT_EQ(player.played.size(), 1);
    player.end();
    EXPECT_EQ(reading.resumes, 0) << "not between two items due together";
    ASSERT_EQ(player.played.size(), 2);
    player.end();
    EXPECT_EQ(reading.resumes, 1);
    EXPECT_EQ(reading.interrupts, 1);
}

TEST_F(Playout, AWaitingItemPlaysWhenTheReadingEndsOrBetweenTwoPassesHoldingTheLoop)
{
    addTimes({"08:00:00"}, at("06:00:00"), ScheduleMode::Wait);
    addTimes({"09:00:00"}, at("06:00:00"), ScheduleMode::Wait);
    reading.worker = true;
    start();
    tickTo(at("08:00:30"));
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_EQ(reading.interrupts, 0);
    reading.worker = false; // the reading ended
    tickTo(at("08:00:31"));
    ASSERT_EQ(player.played.size(), 1);
    EXPECT_EQ(reading.interrupts, 0) << "nothing ran to hold";
    player.end();

    // A loop between its passes is held while the item plays, then goes on.
    reading.loop = true;
    tickTo(at("09:00:00"));
    ASSERT_EQ(player.played.size(), 2);
    EXPECT_EQ(reading.interrupts, 1);
    EXPECT_TRUE(player.heldWhilePlaying.back());
    player.end();
    EXPECT_EQ(reading.resumes, 1);
    EXPECT_FALSE(reading.held);
}

TEST_F(Playout, AnInterruptingItemGoesBeforeAWaitingOneThatWaitsForTheReading)
{
    addTimes({"08:00:00"}, at("06:00:00"), ScheduleMode::Wait);
    const qint64 urgent = addTimes({"08:00:10"}, at("06:00:00"), ScheduleMode::Interrupt);
    reading.worker = true;
    start();
    tickTo(at("08:00:10"));
    EXPECT_EQ(reading.interrupts, 1);
    reading.worker = false;
    tickTo(at("08:00:11"));
    ASSERT_EQ(player.played.size(), 1);
    EXPECT_EQ(player.played[0].id, urgent);
    player.end();
    EXPECT_EQ(player.played.size(), 2) << "the waiting one plays in the same gap";
    player.end();
    EXPECT_EQ(reading.resumes, 1);
}

TEST_F(Playout, StopEndsTheItemAndTheQueueAndNothingResumes)
{
    addTimes({"08:00:00"});
    addTimes({"08:00:00"});
    reading.worker = true;
    start();
    tickTo(at("08:00:00"));
    reading.worker = false;
    tickTo(at("08:00:01"));
    ASSERT_EQ(player.played.size(), 1);
    scheduler->stopPlaying();
    EXPECT_FALSE(scheduler->busy());
    EXPECT_EQ(reading.resumes, 0);
    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 2);
    for (const ScheduleLogEntry& e : log) {
        EXPECT_EQ(e.result, PlayResult::Failed);
        EXPECT_FALSE(e.reason.isEmpty());
    }
}

TEST_F(Playout, AFailureIsLoggedWithItsReason)
{
    addTimes({"08:00:00"});
    start();
    tickTo(at("08:00:00"));
    player.end(PlayOutcome{false, QStringLiteral("草稿 1 不存在")});
    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].result, PlayResult::Failed);
    EXPECT_EQ(log[0].reason, QStringLiteral("草稿 1 不存在"));
}

TEST_F(Playout, ChangesByAnotherConnectionArePickedUpAtTheNextTick)
{
    start();
    QSignalSpy changed(scheduler.get(), &PlayoutScheduler::itemsChanged);
    qint64 id = 0;
    {
        // lumora-cli's own connection to the same file.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli"));
        other.setDatabaseName(home.databasePath());
        ASSERT_TRUE(other.open());
        ScheduleStore cli(other);
        ScheduleItem item;
        item.draftId = 1;
        item.times = {tod("08:00:00")};
        id = cli.add(item, clock.now()).value_or(0);
        ASSERT_GT(id, 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli"));
    tickTo(at("07:59:51"));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(scheduler->items().size(), 1);
    tickTo(at("08:00:00"));
    EXPECT_EQ(player.played, (QList<FakePlayer::Played>{{id, at("08:00:00")}}));
    tickTo(at("08:00:03"));
    EXPECT_EQ(changed.count(), 1) << "its own log writes do not count as another's change";
}

TEST_F(Playout, AnItemChangedOrDisabledIsNotReportedMissedForTheTimeBefore)
{
    const qint64 id = addTimes({"08:00:00"});
    start();
    ASSERT_TRUE(store->setEnabled(id, false, clock.now()));
    scheduler->reload();
    tickTo(at("08:10:00"));
    ScheduleItem item = *store->item(id);
    item.enabled = true;
    item.times = {tod("08:05:00"), tod("08:15:00")};
    ASSERT_TRUE(store->update(item, clock.now()));
    scheduler->reload();
    tickTo(at("08:15:00"));
    EXPECT_EQ(player.played, (QList<FakePlayer::Played>{{id, at("08:15:00")}}));
    player.end();
    EXPECT_EQ(logText(), QStringList{QStringLiteral("%1 09 08:15:00 played").arg(id)});
}

TEST_F(Playout, ADeletedItemStillQueuedIsLoggedFailedAndPlayNowPlaysAtOnce)
{
    const qint64 first = addTimes({"08:00:00"});
    const qint64 second = addTimes({"08:00:00"});
    start();
    tickTo(at("08:00:00"));
    ASSERT_TRUE(store->remove(second));
    scheduler->reload();
    player.end();
    EXPECT_EQ(player.played.size(), 1);
    EXPECT_EQ(logText().last(), QStringLiteral("%1 09 08:00:00 failed").arg(second));

    EXPECT_FALSE(scheduler->playNow(second));
    EXPECT_TRUE(scheduler->playNow(first));
    ASSERT_EQ(player.played.size(), 2);
    EXPECT_EQ(player.played[1].planned, clock.now());
}

TEST_F(Playout, TheLogKeepsNinetyDays)
{
    addTimes({"08:00:00"});
    ASSERT_TRUE(store->appendLog({
        ScheduleLogEntry{0, 9, QStringLiteral("old"), at("07:00:00").addDays(-91), {}, {}, PlayResult::Missed, {}},
        ScheduleLogEntry{0, 9, QStringLiteral("kept"), at("09:00:00").addDays(-90), {}, {}, PlayResult::Missed, {}},
    }));
    start();
    scheduler->tick();
    const QList<ScheduleLogEntry> log = store->log(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].what, QStringLiteral("kept"));
}

TEST_F(Playout, DueLaterTodayLooksAtTheEnabledItemsRemainingTimes)
{
    const qint64 id = addTimes({"08:00:00", "18:00:00"});
    start();
    scheduler->tick();
    EXPECT_TRUE(scheduler->dueLaterToday());
    tickAt(at("18:00:00"));
    player.end();
    EXPECT_FALSE(scheduler->dueLaterToday()) << "tomorrow's time does not count";
    tickAt(at("07:00:00").addDays(1));
    EXPECT_TRUE(scheduler->dueLaterToday());
    ASSERT_TRUE(store->setEnabled(id, false, clock.now()));
    scheduler->reload();
    EXPECT_FALSE(scheduler->dueLaterToday());
}

TEST_F(Playout, ALogRowTheBusyFileRefusedIsWrittenLaterAndOnlyOnce)
{
    addTimes({"08:00:00"});
    // The scheduler's own connection gives up on a lock after 50 ms; another program holds the file.
    QList<ScheduleLogEntry> log;
    {
        QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scheduler"));
        own.setDatabaseName(home.databasePath());
        own.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
        ASSERT_TRUE(own.open());
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(home.databasePath());
        ASSERT_TRUE(other.open());
        {
            ScheduleStore ownStore(own);
            PlayoutScheduler busy(clock, ownStore, &reading, player);
            busy.start();
            busy.timer().stop();
            QSignalSpy logged(&busy, &PlayoutScheduler::logged);
            QSqlQuery lock(other);
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            while (clock.now() < at("08:00:00")) {
                clock.advance(1000);
                busy.tick();
            }
            player.end();
            EXPECT_EQ(busy.unsavedLogRows(), 1) << "kept, not lost";
            EXPECT_EQ(logged.count(), 0);
            ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
            clock.advance(1000);
            busy.tick();
            EXPECT_EQ(busy.unsavedLogRows(), 1) << "not tried again at every tick";
            clock.advance(PlayoutScheduler::kLogRetryMs);
            busy.tick();
            EXPECT_EQ(busy.unsavedLogRows(), 0);
            EXPECT_EQ(logged.count(), 1);
            busy.tick();
            log = ownStore.log(at("00:00:00"));
        }
        own = QSqlDatabase();
        other = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scheduler"));
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].result, PlayResult::Played);
    EXPECT_EQ(log[0].planned, at("08:00:00"));
}

TEST(ScheduleTables, AnOlderFileGainsTheSameColumnsAsTheDeliveredOne)
{
    auto columns = [](const QSqlDatabase& db, const QString& table) {
        QStringList out;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
        while (q.next())
            out << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString() + QLatin1Char(' ') +
                       q.value(3).toString() + QLatin1Char(' ') + q.value(4).toString();
        return out;
    };
    QStringList delivered[2];
    QStringList upgraded[2];
    const QString tables[2] = {QStringLiteral("schedule"), QStringLiteral("schedulelog")};
    test::TempDataFolder home;
    {
        TDM dm;
        ASSERT_TRUE(dm.open(home.databasePath()));
        for (int i = 0; i < 2; ++i)
            delivered[i] = columns(dm.database(), tables[i]);
        QSqlQuery q(dm.database());
        ASSERT_TRUE(q.exec(QStringLiteral("drop table schedule")));
        ASSERT_TRUE(q.exec(QStringLiteral("drop table schedulelog")));
    }
    TDM dm;
    ASSERT_TRUE(dm.open(home.databasePath()));
    for (int i = 0; i < 2; ++i) {
        upgraded[i] = columns(dm.database(), tables[i]);
        EXPECT_FALSE(delivered[i].isEmpty());
        EXPECT_EQ(upgraded[i], delivered[i]) << tables[i].toStdString();
    }
}

} // namespace
