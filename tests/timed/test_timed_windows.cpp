// The schedule dialog Tf_sch and the warning window Tf_shutprompt, driven through their controls, with a
// fake clock and a fake power-off that records the request.
#include "audio/offlineaudioengine.h"
#include "support/fakeclock.h"
#include "support/fakepower.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "timed/ui/tf_sch.h"
#include "timed/ui/tf_shutprompt.h"
#include "timed/ui/timedcontroller.h"
#include "voices/voicecatalogue.h"

#include "ui_tf_sch.h"
#include "ui_tf_shutprompt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace lumora;

namespace {

using lumora::test::FakePower;

// The day matters for the status panel test, which expects this date's weekday, a Saturday.
QDateTime at(const char* hms)
{
    return QDateTime(QDate(2026, 3, 14), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}

class TimedWindows : public testing::Test {
protected:
    void SetUp() override
    {
        voices.build(engine.voices());
        TimedContext ctx;
        ctx.announcer = {&clock, &engine, &audio, &voices, &prompter, [] { return 0; }};
        ctx.window = &window;
        ctx.clockPanel = &panel;
        ctx.scheduleAction = &scheduleAction;
        ctx.stopReading = [this] { ++stops; };
        ctx.closeCommand = [this] { ++closes; };
        ctx.statusBar = &statusBar;
        ownPower = std::make_unique<FakePower>();
        power = ownPower.get();
        ctx.power = power;
        timed = std::make_unique<TimedController>(std::move(ctx));
    }
    void TearDown() override { timed.reset(); }

    Ui::Tf_sch& sch() { return *timed->scheduleDialog().ui(); }
    /** Shows the dialog as SB_schedule does, lets answer act on it, and returns when it has closed. */
    void runDialog(const std::function<void()>& answer)
    {
        // Queued before the trigger, because trigger() returns only once the dialog has closed;
        // the dialog's own event loop then runs this. Capturing by reference works for the same
        // reason. The answer must close the dialog, or the trigger does not return.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(timed->scheduleDialog().isVisible());
            answer();
        });
        scheduleAction.trigger();
        EXPECT_FALSE(timed->scheduleDialog().isVisible());
    }
    void tick(const char* hms)
    {
        clock.setNow(at(hms));
        // Asserting that the timer is active keeps a test from making a check by hand that would
        // not happen in the running program.
        ASSERT_TRUE(timed->schedule().timer1().isActive());
        timed->schedule().shutdown(); // what Timer1 runs each second while the task is armed
    }

    test::FakeClock clock{at("09:26:53")};
    test::FakeSpeechEngine engine;
    OfflineAudioEngine audio;
    VoiceCatalogue voices;
    test::ScriptedPrompter prompter;
    QWidget window;
    QLabel panel;
    QStatusBar statusBar;
    QAction scheduleAction;
    std::unique_ptr<FakePower> ownPower; // the session's in the program
    FakePower* power = nullptr;
    int stops = 0;
    int closes = 0;
    std::unique_ptr<TimedController> timed;
};

TEST_F(TimedWindows, DialogArmsShowsAndCancelsTheTask)
{
    // The title is copied while the dialog is open and compared after it has closed.
    QString caption;
    runDialog([&] {
        caption = timed->scheduleDialog().windowTitle();
        EXPECT_EQ(sch().TimeEdit1->time(), QTime(11, 26)) << "now plus two hours";
        EXPECT_TRUE(sch().RadioButton1->isChecked());
        sch().TimeEdit1->setTime(QTime(14, 30));
        // RadioButton2 stands for the power-off and RadioButton1, checked by default, for stopping
        // the reading. BitBtn1 arms the task with what the controls show and closes the dialog.
        sch().RadioButton2->setChecked(true);
        sch().BitBtn1->click();
    });
    EXPECT_EQ(caption, QStringLiteral("计划任务_未执行"));
    ASSERT_TRUE(timed->schedule().task().armed());
    EXPECT_EQ(timed->schedule().task().action(), ScheduleAction::PowerOff);
    EXPECT_TRUE(timed->schedule().timer1().isActive());

    // On the second opening the controls must show the armed task, 14:30 and power-off, and not a
    // new proposal of 11:26. BitBtn2 then disarms it, which also stops the timer.
    runDialog([&] {
        caption = timed->scheduleDialog().windowTitle();
        EXPECT_EQ(sch().TimeEdit1->time(), QTime(14, 30));
        EXPECT_TRUE(sch().RadioButton2->isChecked()) << "as the task was armed";
        sch().BitBtn2->click();
    });
    EXPECT_EQ(caption, QStringLiteral("计划任务_正执行"));
    EXPECT_FALSE(timed->schedule().task().armed());
    EXPECT_FALSE(timed->schedule().timer1().isActive());
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(TimedWindows, RefusedTimeWarnsAndTheDialogCloses)
{
    clock.setNow(at("22:10:05"));
    runDialog([&] { sch().BitBtn1->click(); }); // the proposal, 00:10, lies after midnight
    EXPECT_EQ(prompter.texts(test::Box::Warning), QStringList{QStringLiteral("计划时间不能少于当前时间!")});
    EXPECT_FALSE(timed->schedule().task().armed());
}

TEST_F(TimedWindows, WarningWindowFromFiveMinutesBeforeStaysClosedAfterItsButton)
{
    clock.setNow(at("14:00:00"));
    ASSERT_TRUE(timed->schedule().BitBtn1Click(QTime(14, 30), false));
    QLabel* mark = timed->scheduleMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isHidden()) << "the status bar shows the armed task";
    EXPECT_EQ(mark->text(), QStringLiteral("计划任务 14:30 关机"));
    EXPECT_EQ(mark->parentWidget(), &statusBar);
    tick("14:24:59");
    EXPECT_EQ(timed->shutPrompt(), nullptr);

    tick("14:25:00");
    Tf_shutprompt* prompt = timed->shutPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("关机提醒"));
    EXPECT_EQ(prompt->ui()->Label2->text(), QStringLiteral("计算机将在14:30之后自动关机，"));
    EXPECT_EQ(prompt->ui()->Label3->text(), QStringLiteral("请保存自己的资料，以免丢失!"));

    prompt->ui()->Button1->click();
    EXPECT_FALSE(prompt->isVisible());
    tick("14:25:01");
    tick("14:29:59");
    EXPECT_FALSE(prompt->isVisible()) << "closed with 确定, it stays closed";

    tick("14:30:00");
    EXPECT_EQ(power->requests, 1);
    EXPECT_EQ(closes, 0);
    power->answer();
    QCoreApplication::processEvents(); // the close command runs from the event loop
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(stops, 0);
}

TEST_F(TimedWindows, WarningWindowCancelsThePowerOff)
{
    clock.setNow(at("14:00:00"));
    ASSERT_TRUE(timed->schedule().BitBtn1Click(QTime(14, 30), false));
    tick("14:26:00");
    Tf_shutprompt* prompt = timed->shutPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->ui()->cancelTaskButton->text(), QStringLiteral("取消关机"));

    prompt->ui()->cancelTaskButton->click();

    EXPECT_FALSE(prompt->isVisible());
    EXPECT_FALSE(timed->schedule().task().armed());
    EXPECT_FALSE(timed->schedule().timer1().isActive());
    EXPECT_TRUE(timed->scheduleMark()->isHidden()) << "no task in the status bar";
    clock.setNow(at("14:30:00"));
    timed->schedule().shutdown();
    EXPECT_EQ(power->requests, 0);
    EXPECT_EQ(closes, 0);
}

TEST_F(TimedWindows, ClockInTheStatusPanel)
{
    clock.setNow(at("09:26:53"));
    // Called directly instead of waiting for a timer. The date and weekday are checked exactly,
    // but of the time only minutes and seconds, which leaves the form of the hour open.
    timed->announcer().telltimeTimer();
    EXPECT_TRUE(panel.text().startsWith(QStringLiteral("2026-03-14 星期六 "))) << panel.text().toStdString();
    EXPECT_TRUE(panel.text().contains(QStringLiteral("26:53")));
}

} // namespace
