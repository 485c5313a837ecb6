// The scheduled task: the dialog's proposal and refusal, the once-a-second check, the warning, the stop,
// the power-off request through a fake and the close command, the end of the session.
#include "support/fakeclock.h"
#include "support/fakepower.h"
#include "support/scriptedprompter.h"
#include "timed/schedulecontroller.h"
#include "timed/scheduledtask.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using lumora::test::FakeClock;
using lumora::test::ScriptedPrompter;

namespace {

using lumora::test::FakePower;

// The date is fixed in March 2026, so tests vary only the time of day; passing day 15 steps past
// midnight. hms needs the full HH:mm:ss form, because fromString gives an invalid time for
// anything else.
QDateTime at(const char* hms, int day = 14)
{
    return QDateTime(QDate(2026, 3, day), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}

QTime hm(int h, int m) { return QTime(h, m); }

class Schedule : public testing::Test {
protected:
    Schedule()
    {
        ScheduleHooks hooks;
        hooks.stopReading = [this] { ++stops; };
        hooks.closeCommand = [this] { ++closes; };
        hooks.showWarning = [this](const QString& notice) { warnings << notice; };
        hooks.hideWarning = [this] { ++hides; };
        hooks.keepTextSafe = [this] {
            asked << power.requests; // the requests made before the question
            return keepAnswer;
        };
        controller = std::make_unique<ScheduleController>(clock, prompter, power, hooks);
        QObject::connect(controller.get(), &ScheduleController::armedChanged,
                         [this](const QString& mark) { marks << mark; });
    }

    /** Runs the check at each second from..to of the fake clock's day. */
    void tickThrough(const char* from, const char* to)
    {
        // Both ends are included, so 14:25:00 to 14:29:59 makes 300 checks. The clock is set
        // before each check, since the check takes its time from it. Both ends fall on day 14, so
        // a range cannot cross midnight.
        for (QDateTime t = at(from); t <= at(to); t = t.addSecs(1)) {
            clock.setNow(t);
            controller->shutdown();
        }
    }

    FakeClock clock{at("09:26:53")};
    ScriptedPrompter prompter;
    FakePower power;
    std::unique_ptr<ScheduleController> controller;
    int stops = 0;
    int closes = 0;
    int hides = 0;
    bool keepAnswer = true;  // what the save question before the power-off answers
    QList<int> asked;        // each time it was asked: the power-off requests made before
    QStringList warnings;
    QStringList marks;       // the status bar's marks, in order
};

TEST_F(Schedule, DialogProposesTwoHoursLaterAndShowsTheArmedTask)
{
    // With nothing armed the dialog gets a proposal: 09:26:53 plus two hours is 11:26:53, shown as
    // 11:26 without seconds.
    ScheduleDialogState state = controller->dialogState();
    EXPECT_EQ(state.caption, QStringLiteral("计划任务_未执行"));
    EXPECT_EQ(state.time, hm(11, 26));
    EXPECT_TRUE(state.stopReading);

    // The second argument selects the action: true stops the reading, false powers off. It is
    // false here so that the state read back differs from the default choice checked above.
    ASSERT_TRUE(controller->BitBtn1Click(hm(14, 30), false));
    EXPECT_TRUE(controller->timer1().isActive());
    state = controller->dialogState();
    EXPECT_EQ(state.caption, QStringLiteral("计划任务_正执行"));
    EXPECT_EQ(state.time, hm(14, 30));
    EXPECT_FALSE(state.stopReading) << "armed as a power-off";
    EXPECT_EQ(controller->task().time(), QStringLiteral("14:30"));
}

// now is the clock's time at the second arming attempt, and time is what that attempt asks for.
// name becomes the test's suffix, so it must be unique and hold only characters allowed in a test
// name.
struct RefusalCase {
    const char* name;
    const char* now;
    QTime time;
};

class ScheduleRefusal : public Schedule, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ScheduleRefusal, RefusedAndTheArmedTaskKept)
{
    clock.setNow(at("08:00:00"));
    ASSERT_TRUE(controller->BitBtn1Click(hm(23, 50), true));
    clock.setNow(at(GetParam().now));
    EXPECT_FALSE(controller->BitBtn1Click(GetParam().time, false));
    EXPECT_EQ(prompter.texts(test::Box::Warning), QStringList{QStringLiteral("计划时间不能少于当前时间!")});
    EXPECT_TRUE(controller->task().armed());
    EXPECT_EQ(controller->task().time(), QStringLiteral("23:50"));
    EXPECT_EQ(controller->task().action(), ScheduleAction::StopReading);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ScheduleRefusal,
    testing::Values(
        // After 22:00 the proposal of now plus two hours lies after midnight.
        RefusalCase{"ProposalAfter2200", "22:10:05", ScheduledTask::proposal(QTime(22, 10, 5))},
        // The current minute: now has seconds, the editor has none.
        RefusalCase{"CurrentMinute", "09:26:53", hm(9, 26)},
        RefusalCase{"Earlier", "09:26:53", hm(8, 0)}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(Schedule, PowerOffWarnsOnceAsksToSaveThenRequestsAndCloses)
{
    clock.setNow(at("14:00:00"));
    ASSERT_TRUE(controller->BitBtn1Click(hm(14, 30), false));
    EXPECT_EQ(marks, QStringList{QStringLiteral("计划任务 14:30 关机")}) << "the status bar shows the armed task";
    tickThrough("14:24:00", "14:24:59");
    EXPECT_TRUE(warnings.isEmpty());

    tickThrough("14:25:00", "14:29:59");
    // Shown once: closed with 确定 it stays closed, instead of coming back every second.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("计算机将在14:30之后自动关机，")});
    EXPECT_EQ(power.requests, 0);
    EXPECT_TRUE(asked.isEmpty());

    tickThrough("14:30:00", "14:30:02");
    EXPECT_EQ(asked, QList<int>{0}) << "the text is made safe once, before the system is asked";
    EXPECT_EQ(power.requests, 1) << "asked once";
    EXPECT_EQ(closes, 0) << "the close command waits for the system's answer";
    EXPECT_EQ(stops, 0);
    power.answer(true);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(controller->timer1().isActive());
    EXPECT_TRUE(prompter.shown().empty());
}

// The power-off does not happen: the task ends, the program and its text stay, the user is told why
// (a refusal), and the status bar no longer shows the task.
TEST_F(Schedule, PowerOffCalledOffOrRefusedEndsTheTaskAndKeepsTheProgram)
{
    const struct {
        const char* name;
        bool keep;        // the save question's answer
        bool refused;     // the system's answer, when asked
        int requests;
        QStringList told; // the warnings shown
    } cases[] = {
        {"save question called off", false, false, 0, {}},
        {"logind refuses", true, true, 1,
         {QStringLiteral("系统没有关机：access denied。计划任务已结束，程序继续运行。")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        power.requests = 0;
        prompter.clear();
        marks.clear();
        hides = 0;
        keepAnswer = c.keep;
        clock.setNow(at("14:29:00"));
        ASSERT_TRUE(controller->BitBtn1Click(hm(14, 30), false));
        tickThrough("14:29:58", "14:30:00");
        if (c.refused)
            power.answer(false);
        EXPECT_EQ(power.requests, c.requests);
        EXPECT_EQ(closes, 0) << "the program stays";
        EXPECT_EQ(prompter.texts(test::Box::Warning), c.told);
        EXPECT_FALSE(controller->task().armed());
        EXPECT_FALSE(controller->timer1().isActive());
        EXPECT_GE(hides, 1) << "the warning window goes";
        EXPECT_EQ(marks.last(), QString()) << "no task in the status bar";
        tickThrough("14:30:01", "14:30:03");
        EXPECT_EQ(power.requests, c.requests) << "nothing more";
        power.answer(false);
        EXPECT_EQ(prompter.texts(test::Box::Warning), c.told) << "an answer nobody waits for is ignored";
    }
}

TEST_F(Schedule, StopReadingFiresOnceAtItsTime)
{
    clock.setNow(at("09:00:00"));
    ASSERT_TRUE(controller->BitBtn1Click(hm(10, 0), true));
    EXPECT_EQ(marks, QStringList{QStringLiteral("计划任务 10:00 停止朗读")});
    tickThrough("09:59:55", "09:59:59");
    EXPECT_EQ(stops, 0);
    tickThrough("10:00:00", "10:00:00");
    EXPECT_EQ(stops, 1);
    // A reading started later that day is the user's own: the task is over.
    EXPECT_FALSE(controller->task().armed());
    EXPECT_FALSE(controller->timer1().isActive());
    EXPECT_EQ(marks.last(), QString());
    tickThrough("10:00:01", "10:00:03");
    tickThrough("15:00:00", "15:00:01");
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(power.requests, 0);
}

TEST_F(Schedule, CancelledTaskDoesNothing)
{
    clock.setNow(at("14:00:00"));
    ASSERT_TRUE(controller->BitBtn1Click(hm(14, 30), false));
    controller->BitBtn2Click();
    EXPECT_FALSE(controller->timer1().isActive());
    EXPECT_FALSE(controller->task().armed());
    EXPECT_EQ(controller->dialogState().caption, QStringLiteral("计划任务_未执行"));
    // The checks are called by hand although the timer is stopped, so it is the disarmed task
    // itself that must yield nothing. The range covers both the start of the warning and the due
    // time.
    tickThrough("14:25:00", "14:30:05");
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(power.requests, 0);
    EXPECT_EQ(stops, 0);
}

TEST_F(Schedule, ArmingAgainReplacesTimeAndAction)
{
    clock.setNow(at("14:00:00"));
    ASSERT_TRUE(controller->BitBtn1Click(hm(14, 30), false));
    ASSERT_TRUE(controller->BitBtn1Click(hm(15, 0), true));
    // This range would have brought 300 warnings and a request under the first task. Silence shows
    // that the second arming replaced it instead of adding to it.
    tickThrough("14:25:00", "14:30:00");
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(power.requests, 0);
    tickThrough("15:00:00", "15:00:00");
    EXPECT_EQ(stops, 1);
}

TEST_F(Schedule, SessionEndClosesAndRequestsNothing)
{
    // A log-off or a restart, whoever asked for it: settings are written by the close command, and the
    // system is asked for nothing.
    clock.setNow(at("14:00:00"));
    ASSERT_TRUE(controller->BitBtn1Click(hm(14, 30), false));
    // The end of the session can be reported twice, by this call and by the power object's signal
    // below. Both lead to the same close command, which must run once.
    controller->sessionEnding();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(power.requests, 0);
    power.systemShutsDown();
    EXPECT_EQ(closes, 1) << "the close command runs once";
    EXPECT_EQ(power.requests, 0);
}

TEST_F(Schedule, SystemShutdownSignalRunsTheCloseCommand)
{
    // No task is armed here: the close command on a system shutdown does not depend on the
    // schedule.
    power.systemShutsDown();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(power.requests, 0);
}

TEST(ScheduledTask, WarningAllDayForATimeJustAfterMidnight)
{
    // Five minutes before 00:03 lies before midnight: from the arming on, the warning is shown.
    ScheduledTask task;
    // Uses the task without a controller, passing the time to each call. 00:03 minus five minutes
    // is 23:58 of the day before, so a plain comparison of times of day would find 00:01:11 too
    // early to warn.
    ASSERT_EQ(task.arm(QTime(0, 1, 10), QTime(0, 3), ScheduleAction::PowerOff), ArmResult::Armed);
    const TaskStep step = task.check(QTime(0, 1, 11));
    EXPECT_TRUE(step.warn);
    EXPECT_FALSE(step.powerOff);
    EXPECT_TRUE(task.check(QTime(0, 3)).powerOff);
}

} // namespace
