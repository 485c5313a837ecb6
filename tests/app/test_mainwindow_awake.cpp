// The main window keeps the computer awake while something needs it, through a recording inhibitor: a loop
// reading, a scheduled item still due today or an announcement time to come; the status bar says so; the
// setting turns it off. The playout's window and the remote control are reached from the window.
#include "app/ui/tf_speaker.h"
#include "app/ui/tfdelaytime.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/windowservices.h"
#include "timed/keepawake.h"
#include "timed/schedulestore.h"
#include "timed/ui/playoutcontroller.h"
#include "timed/ui/timedcontroller.h"

#include "ui_tf_speaker.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace lumora;

namespace {

class RecordingInhibitor final : public SleepInhibitor {
public:
    void setInhibited(bool inhibited, const QString& reason) override
    {
        if (inhibited == m_on)
            return;
        m_on = inhibited;
        changes << (inhibited ? QStringLiteral("take ") + reason : QStringLiteral("release"));
        Q_EMIT inhibitedChanged(inhibited);
    }
    bool inhibited() const override { return m_on; }
    QString backend() const override { return QStringLiteral("recording"); }
    QStringList changes;

private:
    bool m_on = false;
};

class MainWindowAwake : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dm.open(folder.databasePath()));
        // No announcement time switched on: only what the test makes needs the computer awake.
        QSqlQuery(dm.database()).exec(QStringLiteral("update telltime set isplay = 0"));
        MainWindowServices services = test::windowServices(&dm, &prompter, &clock);
        services.makeInhibitor = [this] {
            auto made = std::make_unique<RecordingInhibitor>();
            inhibitor = made.get();
            return made;
        };
        window = std::make_unique<Tf_speaker>(services);
        window->keepAwake().timer().stop(); // the test asks
    }
    QLabel* awakeLabel() { return window->findChild<QLabel*>(QStringLiteral("keepAwakeLabel")); }

    test::TempDataFolder folder;
    TDM dm;
    test::ScriptedPrompter prompter;
    test::FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(9, 0))};
    RecordingInhibitor* inhibitor = nullptr;
    std::unique_ptr<Tf_speaker> window;
};

TEST_F(MainWindowAwake, ALoopKeepsItAwakeUntilStopAndTheStatusBarSaysSo)
{
    ASSERT_NE(inhibitor, nullptr);
    ASSERT_NE(awakeLabel(), nullptr);
    window->keepAwake().update();
    EXPECT_TRUE(inhibitor->changes.isEmpty()) << "nothing runs and nothing is due";

    window->ui()->Memo1->setPlainText(QStringLiteral("欢迎光临。"));
    window->ui()->flatComboBox1->setCurrentIndex(0);
    window->ui()->SB_repeat1->trigger();
    window->keepAwake().update();
    EXPECT_TRUE(inhibitor->inhibited());
    EXPECT_EQ(awakeLabel()->text(), QStringLiteral("保持唤醒"));

    window->ui()->SB_stop->trigger();
    window->keepAwake().update();
    EXPECT_FALSE(inhibitor->inhibited()) << "released at the first check after";
    EXPECT_TRUE(awakeLabel()->text().isEmpty());
    ASSERT_EQ(inhibitor->changes.size(), 2);
    EXPECT_EQ(inhibitor->changes[1], QStringLiteral("release"));
}

TEST_F(MainWindowAwake, AScheduleItemOrAnAnnouncementStillDueTodayKeepsItAwake)
{
    ScheduleStore store(dm.database());
    ScheduleItem item;
    item.what = ScheduleWhat::TimeAnnouncement;
    item.times = {QTime(18, 0)};
    const qint64 id = store.add(item, clock.now()).value_or(0);
    window->playout().scheduler().reload();
    window->playout().scheduler().tick();
    window->keepAwake().update();
    EXPECT_TRUE(inhibitor->inhibited()) << "18:00 is still to come";
    clock.setNow(QDateTime(QDate(2026, 3, 9), QTime(18, 30)));
    window->playout().scheduler().tick();
    window->playout().scheduler().stopPlaying();
    window->keepAwake().update();
    EXPECT_FALSE(inhibitor->inhibited()) << "nothing more today";

    ASSERT_TRUE(store.setEnabled(id, false, clock.now()));
    QSqlQuery(dm.database()).exec(QStringLiteral("update telltime set isplay = 1 where stime = '21:00:00'"));
    window->settingsDialog()->BitBtn5Click(); // the tab's save fills the announcement list again
    window->keepAwake().update();
    EXPECT_TRUE(inhibitor->inhibited()) << "the 21:00 announcement is to come";

    window->keepAwake().setEnabled(false);
    EXPECT_FALSE(inhibitor->inhibited()) << "the setting turns it off";
}

} // namespace
