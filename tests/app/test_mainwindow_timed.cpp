// The timed events in the real main window, offscreen: the clock panel, the announcement list as the
// settings dialog fills and reloads it, SB_schedule with its dialog, the stop and the power-off through a
// fake that records the request.
#include "app/ui/tf_speaker.h"
#include "app/ui/tfdelaytime.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/fakepower.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/windowservices.h"
#include "timed/ui/tf_sch.h"
#include "timed/ui/timedcontroller.h"

#include "ui_tf_sch.h"
#include "ui_tf_speaker.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumora;
using Op = test::FakeSpeechEngine::Op;

namespace {

using lumora::test::FakePower;

// Gives local time on a day of March 2026. The default, the 14th, is the fixture's starting day; a
// later day lets the same time of day come round again within one test.
QDateTime at(const char* hms, int day = 14)
{
    return QDateTime(QDate(2026, 3, day), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}

class MainWindowTimed : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dm.open(folder.databasePath())) << dm.lastError().toStdString();
        make();
    }
    void make()
    {
        window.reset();
        MainWindowServices services = test::windowServices(&dm, &prompter, &clock, &engine);
        services.makePower = test::keptIn(&power);
        services.quit = [this] { ++quits; };
        window = std::make_unique<Tf_speaker>(services);
    }
    void TearDown() override { window.reset(); }

    Ui::Tf_speaker& ui() { return *window->ui(); }
    TimeAnnouncer& announcer() { return window->timed().announcer(); }
    /** One tick of the clock at hms, and the wait after the chime. */
    void tickAndWait(const QDateTime& when)
    {
        clock.setNow(when);
        announcer().telltimeTimer();
        // Speech follows the chime by kVoiceDelayMs, so the clock must move by that much before
        // speakDue() is called.
        clock.advance(TimeAnnouncer::kVoiceDelayMs);
        announcer().speakDue();
    }
    // The engine's log is never cleared here, so the list holds what was announced since the test
    // began.
    QStringList announced() const
    {
        QStringList out;
        for (const auto& call : engine->calls(Op::SpeakAsync))
            out << call.text;
        return out;
    }

    test::TempDataFolder folder;
    TDM dm;
    test::ScriptedPrompter prompter;
    test::FakeClock clock{at("09:26:53")};
    test::FakeSpeechEngine* engine = nullptr;
    FakePower* power = nullptr;
    int quits = 0;
    std::unique_ptr<Tf_speaker> window;
};

TEST_F(MainWindowTimed, ClockTimerAndTimer1BelongToTheTimedEvents)
{
    EXPECT_EQ(&window->timer(Tf_speaker::Timer::Clock), &announcer().clockTimer());
    EXPECT_TRUE(announcer().clockTimer().isActive()) << "the clock runs from start-up";
    EXPECT_EQ(&window->timer(Tf_speaker::Timer::Schedule), &window->timed().schedule().timer1());
    EXPECT_FALSE(window->timer(Tf_speaker::Timer::Schedule).isActive()) << "no task at start-up";

    announcer().telltimeTimer();
    EXPECT_TRUE(window->statusPanel(1).startsWith(QStringLiteral("2026-03-14 星期六 ")));
    EXPECT_TRUE(window->statusPanel(1).contains(QStringLiteral("26:53")));
}

TEST_F(MainWindowTimed, RowSwitchedOnFiresOnlyAfterTheTabsSave)
{
    // The delivered rows: 00:30:00 (id 2) is off, 08:00:00 (id 3) is on.
    tickAndWait(at("07:59:59"));
    tickAndWait(at("08:00:00"));
    EXPECT_EQ(announced(), QStringList{QStringLiteral("现在是北京时间08:00正")});

    ASSERT_TRUE(dm.setTelltimePlay(2, true)); // the user ticks the row in the dialog's grid
    // The database has changed but the announcer still works from the list it loaded, so 00:30:00
    // on the 15th passes silently and the count stays at 1.
    tickAndWait(at("00:29:59", 15));
    tickAndWait(at("00:30:00", 15));
    EXPECT_EQ(announced().size(), 1) << "not before the tab's save";

    // The tab's save makes the announcer reload its list; the next day then brings the same time
    // round again.
    window->settingsDialog()->BitBtn5Click();
    tickAndWait(at("00:29:59", 16));
    tickAndWait(at("00:30:00", 16));
    EXPECT_EQ(announced().last(), QStringLiteral("现在是北京时间 零点30"));
    EXPECT_EQ(engine->calls(Op::SpeakAsync).back().voice, ui().flatComboBox1->currentIndex());
}

TEST_F(MainWindowTimed, ScheduleButtonArmsAStopThatStopsOnce)
{
    Tf_sch& dialog = window->timed().scheduleDialog();
    QTimer::singleShot(0, &dialog, [&] {
        dialog.ui()->TimeEdit1->setTime(QTime(9, 30));
        dialog.ui()->RadioButton1->setChecked(true);
        dialog.ui()->BitBtn1->click();
    });
    ui().SB_schedule->trigger();
    ASSERT_TRUE(window->timed().schedule().task().armed());
    EXPECT_TRUE(window->timer(Tf_speaker::Timer::Schedule).isActive());

    auto stops = [&] {
        int n = 0;
        for (const auto& call : engine->calls(Op::SpeakPurge))
            n += call.text.isEmpty() ? 1 : 0;
        return n;
    };
    const int before = stops();
    clock.setNow(at("09:29:59"));
    window->timed().schedule().shutdown();
    EXPECT_EQ(stops(), before);
    clock.setNow(at("09:30:00"));
    window->timed().schedule().shutdown();
    clock.setNow(at("09:30:01"));
    window->timed().schedule().shutdown();
    EXPECT_EQ(stops(), before + 1) << "SB_stop at the time, and not at the checks after it";
    EXPECT_FALSE(window->timer(Tf_speaker::Timer::Schedule).isActive());
    EXPECT_EQ(quits, 0);
}

// A modified text is asked about before the system is asked to power off, not after; the close
// command that follows does not ask again; Cancel at the question calls the power-off off.
TEST_F(MainWindowTimed, SaveQuestionBeforeThePowerOffThenTheCloseCommand)
{
    const struct {
        const char* name;
        Prompter::Answer answer;
        int requests;
        int quitsAfter;
    } cases[] = {
        {"No", Prompter::Answer::No, 1, 1},
        {"Cancel calls it off", Prompter::Answer::Cancel, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        ui().Memo1->setPlainText(QStringLiteral("没有保存的广告词"));
        ui().Memo1->document()->setModified(true);
        clock.setNow(at("14:00:00"));
        ASSERT_TRUE(window->timed().schedule().BitBtn1Click(QTime(14, 30), false));
        QLabel* mark = window->findChild<QLabel*>(QStringLiteral("scheduleMarkLabel"));
        ASSERT_NE(mark, nullptr);
        EXPECT_FALSE(mark->isHidden());
        prompter.answerNext(c.answer);
        clock.setNow(at("14:30:00"));
        window->timed().schedule().shutdown();
        EXPECT_EQ(prompter.texts(test::Box::Confirm), QStringList{QStringLiteral("文章已被修改，要保存吗？")});
        ASSERT_NE(power, nullptr);
        EXPECT_EQ(power->requests, c.requests);
        if (c.requests > 0)
            power->answer();
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, c.quitsAfter);
        EXPECT_EQ(prompter.texts(test::Box::Confirm).size(), 1) << "asked once";
        EXPECT_EQ(ui().Memo1->toPlainText(), QStringLiteral("没有保存的广告词"));
        if (c.quitsAfter)
            EXPECT_TRUE(folder.readSettings().contains("Speaker=")) << "the close command wrote the settings";
        else
            EXPECT_TRUE(mark->isHidden()) << "the task is over";
        prompter.clear();
        quits = 0;
    }
}

} // namespace
