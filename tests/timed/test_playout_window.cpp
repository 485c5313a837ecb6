// The window 定时播放 driven through its controls over a real draft.dat: an item made in the form is stored as
// shown and shown back as stored, a form that cannot play is refused with its reason, deleting asks first, and
// the play log shows the day chosen or all days.
#include "support/fakeclock.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include "common/autostart.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "storage/datamodule.h"
#include "timed/playoutscheduler.h"
#include "timed/schedulestore.h"
#include "timed/scheduletexts.h"
#include "timed/ui/tfplayout.h"

#include "ui_tfplayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <memory>

using namespace lumora;

namespace {

/** A player that ends every item at once. */
class InstantPlayer final : public ItemPlayer {
public:
    void play(const ScheduleItem& item, const QDateTime&, Done done) override
    {
        played.append(item.id);
        done(PlayOutcome{});
    }
    void stop(const QString&) override {}
    bool playing() const override { return false; }
    QList<qint64> played;
};

class PlayoutWindow : public testing::Test {
protected:
    PlayoutWindow()
    {
        EXPECT_TRUE(dm.open(home.databasePath()));
        store = std::make_unique<ScheduleStore>(dm.database());
        scheduler = std::make_unique<PlayoutScheduler>(clock, *store, nullptr, player);
        scheduler->start();
        scheduler->timer().stop();
        PlayoutWindowContext c;
        c.store = store.get();
        c.scheduler = scheduler.get();
        c.prompter = &prompter;
        c.clock = &clock;
        c.drafts = [] { return QList<QPair<qint64, QString>>{{4, QStringLiteral("开门")}, {7, QStringLiteral("促销")}}; };
        c.voiceEntries = {QStringLiteral("普通话女声 - Lumora Mandarin Female"), QStringLiteral("普通话男声 - Lumora Mandarin Male")};
        c.voiceDescriptions = {QStringLiteral("Lumora Mandarin Female"), QStringLiteral("Lumora Mandarin Male")};
        c.settings = &settings;
        c.program = QStringLiteral("/usr/bin/lumora");
        window = std::make_unique<TFplayout>(c);
        window->show();
    }
    Ui::TFplayout& ui() { return *window->ui(); }

    test::TempDataFolder home;
    TDM dm;
    std::unique_ptr<ScheduleStore> store;
    test::FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(9, 0))};
    InstantPlayer player;
    std::unique_ptr<PlayoutScheduler> scheduler;
    test::ScriptedPrompter prompter;
    SettingsFile settings;
    std::unique_ptr<TFplayout> window;
};

TEST_F(PlayoutWindow, AnItemMadeInTheFormIsStoredAndShownBackAsStored)
{
    ui().nameEdit->setText(QStringLiteral("促销广播"));
    ui().draftCombo->setCurrentIndex(1);
    ui().timeEdit->setTime(QTime(15, 0));
    ui().addTimeButton->click();
    ui().timeEdit->setTime(QTime(10, 30));
    ui().addTimeButton->click();
    ui().addTimeButton->click(); // the same time once
    ui().day6Check->setChecked(false);
    ui().day7Check->setChecked(false);
    ui().untilCheck->setChecked(true);
    ui().untilEdit->setDate(QDate(2026, 3, 31));
    ui().voiceCombo->setCurrentIndex(2);
    ui().rateCheck->setChecked(true);
    ui().rateSpin->setValue(5);
    ui().repeatSpin->setValue(2);
    ui().pauseSpin->setValue(10);
    ui().waitRadio->setChecked(true);
    ui().saveButton->click();
    EXPECT_TRUE(prompter.texts(test::Box::Warning).isEmpty());

    const QList<ScheduleItem> items = store->items();
    ASSERT_EQ(items.size(), 1);
    const ScheduleItem& stored = items[0];
    EXPECT_EQ(stored.name, QStringLiteral("促销广播"));
    EXPECT_EQ(stored.what, ScheduleWhat::Draft);
    EXPECT_EQ(stored.draftId, 7);
    EXPECT_EQ(stored.times, (QList<QTime>{QTime(10, 30), QTime(15, 0)}));
    EXPECT_EQ(stored.weekdays, Weekdays(0x1f));
    EXPECT_FALSE(stored.fromDate.isValid());
    EXPECT_EQ(stored.untilDate, QDate(2026, 3, 31));
    EXPECT_EQ(stored.voice, QStringLiteral("Lumora Mandarin Male"));
    EXPECT_EQ(stored.rate, 5);
    EXPECT_EQ(stored.repeats, 2);
    EXPECT_EQ(stored.repeatPauseSeconds, 10);
    EXPECT_EQ(stored.mode, ScheduleMode::Wait);
    ASSERT_EQ(ui().itemsTable->rowCount(), 1);
    EXPECT_EQ(ui().itemsTable->item(0, 4)->text(), QStringLiteral("10:30, 15:00"));
    EXPECT_EQ(ui().itemsTable->item(0, 5)->text(), QStringLiteral("一二三四五"));

    ui().newButton->click();
    EXPECT_TRUE(ui().nameEdit->text().isEmpty());
    ui().itemsTable->selectRow(0);
    ScheduleItem shown = window->formItem();
    shown.changed = stored.changed;
    EXPECT_EQ(shown, stored) << "what the form shows is what is stored";

    // Changing it keeps its id.
    ui().everyRadio->setChecked(true);
    ui().everySpin->setValue(20);
    ui().saveButton->click();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items()[0].everyMinutes, 20);
    EXPECT_EQ(store->items()[0].id, stored.id);
}

TEST_F(PlayoutWindow, AFormThatCannotPlayIsRefusedWithItsReason)
{
    ui().saveButton->click(); // no time added
    EXPECT_EQ(prompter.texts(test::Box::Warning), QStringList{scheduletexts::noTimes()});
    ui().addTimeButton->click();
    for (QCheckBox* day : {ui().day1Check, ui().day2Check, ui().day3Check, ui().day4Check, ui().day5Check,
                           ui().day6Check, ui().day7Check})
        day->setChecked(false);
    ui().saveButton->click();
    EXPECT_EQ(prompter.texts(test::Box::Warning).last(), scheduletexts::noWeekdays());
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(PlayoutWindow, DeletingAsksFirstAndPlayNowPlays)
{
    ui().whatCombo->setCurrentIndex(2); // the time announcement
    ui().addTimeButton->click();
    ui().saveButton->click();
    ASSERT_EQ(store->items().size(), 1);
    ui().playNowButton->click();
    EXPECT_EQ(player.played, QList<qint64>{store->items()[0].id});

    prompter.answerNext(false);
    ui().deleteButton->click();
    EXPECT_EQ(store->items().size(), 1);
    prompter.answerNext(true);
    ui().deleteButton->click();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(ui().itemsTable->rowCount(), 0);
}

TEST_F(PlayoutWindow, TheLogShowsTheDayChosenOrAllDays)
{
    const QDateTime day(QDate(2026, 3, 8), QTime(10, 0));
    ASSERT_TRUE(store->appendLog({
        ScheduleLogEntry{0, 1, QStringLiteral("昨天"), day, day, day.addSecs(5), PlayResult::Played, {}},
        ScheduleLogEntry{0, 1, QStringLiteral("今天"), day.addDays(1), {}, {}, PlayResult::Missed, QStringLiteral("late 90 s")},
    }));
    window->refreshLog();
    ASSERT_EQ(ui().logTable->rowCount(), 1) << "today, as the window opens";
    EXPECT_EQ(ui().logTable->item(0, 3)->text(), QStringLiteral("错过"));
    EXPECT_EQ(ui().logTable->item(0, 5)->text(), QStringLiteral("late 90 s"));
    ui().logDayEdit->setDate(QDate(2026, 3, 8));
    ASSERT_EQ(ui().logTable->rowCount(), 1);
    EXPECT_EQ(ui().logTable->item(0, 4)->text(), QStringLiteral("昨天"));
    EXPECT_EQ(ui().logTable->item(0, 3)->text(), QStringLiteral("已播放"));
    ui().logAllCheck->setChecked(true);
    EXPECT_EQ(ui().logTable->rowCount(), 2);
    EXPECT_FALSE(ui().logDayEdit->isEnabled());
}

TEST_F(PlayoutWindow, TheUnattendedTabWritesItsSettingsAndTheAutostartEntry)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    window->show(); // read again at the show
    EXPECT_FALSE(ui().autostartCheck->isChecked());
    EXPECT_TRUE(ui().keepAwakeCheck->isChecked()) << "kept awake unless turned off";
    EXPECT_EQ(ui().lateSpin->value(), 60);

    QSignalSpy saved(window.get(), &TFplayout::unattendedSaved);
    ui().autostartCheck->setChecked(true);
    ui().startInTrayCheck->setChecked(true);
    ui().keepAwakeCheck->setChecked(false);
    ui().lateSpin->setValue(120);
    ui().saveSettingsButton->click();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].value<UnattendedSettings>(), (UnattendedSettings{true, true, false, 120}));
    EXPECT_TRUE(autostart::enabled());
    EXPECT_TRUE(settings.readBool(keys::StartInTray));
    EXPECT_FALSE(settings.readBool(keys::KeepAwake));
    EXPECT_EQ(settings.readInt(keys::LateSeconds), 120);

    ui().autostartCheck->setChecked(false);
    ui().saveSettingsButton->click();
    EXPECT_FALSE(autostart::enabled()) << "the entry is removed again";
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(PlayoutWindow, ShowsItsItemsAndLogOnScreen)
{
    // What the README shows: a day's items and its log. LUMORA_SCREENSHOT_DIR keeps the pictures.
    ScheduleItem promo;
    promo.name = QStringLiteral("促销广播");
    promo.draftId = 7;
    promo.times = {QTime(10, 0), QTime(15, 0)};
    promo.weekdays = 0x1f;
    ScheduleItem hourly;
    hourly.name = QStringLiteral("整点报时");
    hourly.what = ScheduleWhat::TimeAnnouncement;
    hourly.everyMinutes = 60;
    hourly.opens = QTime(9, 0);
    hourly.closes = QTime(21, 0);
    hourly.mode = ScheduleMode::Wait;
    ScheduleItem closing;
    closing.name = QStringLiteral("打烊通知");
    closing.draftId = 4;
    closing.times = {QTime(21, 50)};
    closing.repeats = 3;
    closing.repeatPauseSeconds = 20;
    for (const ScheduleItem& item : {promo, hourly, closing})
        ASSERT_TRUE(store->add(item, clock.now()));
    const QDateTime nine(QDate(2026, 3, 9), QTime(9, 0));
    ASSERT_TRUE(store->appendLog({
        ScheduleLogEntry{0, 2, QStringLiteral("整点报时"), nine, nine, nine.addSecs(4), PlayResult::Played, {}},
        ScheduleLogEntry{0, 1, QStringLiteral("促销广播 (草稿 7)"), nine.addSecs(3600), {}, {}, PlayResult::Missed,
                         QStringLiteral("late 1260 s")},
    }));
    scheduler->reload();
    window->refreshLog();
    window->resize(860, 660);
    window->show();
    ui().itemsTable->selectRow(0);
    QApplication::processEvents();
    ASSERT_EQ(ui().itemsTable->rowCount(), 3);

    const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    for (int tab = 0; tab < 2; ++tab) {
        ui().playoutTabs->setCurrentIndex(tab);
        QApplication::processEvents();
        const QImage picture = window->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), qRound(window->width() * window->devicePixelRatioF()));
        // Drawn: far more than the background's one colour.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 20);
        if (!dir.isEmpty())
            picture.save(QStringLiteral("%1/playout-%2-scale%3.png").arg(dir, tab == 0 ? QStringLiteral("items")
                                                                                       : QStringLiteral("log"),
                                                                     scale));
    }
}

} // namespace
