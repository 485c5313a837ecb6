// Soak: a shop's day of eight hours on the fake clock. A loop reading runs all day (a pass a minute), an item
// interrupts it every 30 minutes, the time is announced every hour (waiting for the reading), background music
// plays and is turned down under every item. Everything real but the clock and the voice (a fake engine whose
// speech takes no time): the reading commands and their worker threads, the scheduler, the item player, draft.dat.
// Prints the time the day took, the items played and the memory at each hour; fails only when an item was not
// logged played at its minute, the music was not ducked under an item, the loop lost its pass, or memory grew.
#include "../audio/audiotestfiles.h"
#include "audio/offlineaudioengine.h"
#include "music/musicplayer.h"
#include "reading/commandview.h"
#include "reading/pausedata.h"
#include "reading/readingcommands.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "timed/commandsreading.h"
#include "timed/itemplayer.h"
#include "timed/playoutscheduler.h"
#include "timed/schedulestore.h"
#include "voices/voicecatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

class LoopView final : public CommandView {
public:
    explicit LoopView(TextReadingView& editor, VoiceCatalogue& voices) : m_editor(editor), m_voices(voices) {}
    QString voiceBoxText() const override { return m_voices.entry(0); }
    int voiceBoxIndex() const override { return 0; }
    QString editorText() const override { return m_editor.text(); }
    qsizetype caretPosition() const override { return m_editor.caretPosition(); }
    void setCaretPosition(qsizetype pos) override { m_editor.setCaret(pos); }
    qsizetype selectionStart() const override { return m_editor.selectionStart(); }
    qsizetype selectionLength() const override { return m_editor.selectionLength(); }
    QString selectedText() const override { return m_editor.selectedText(); }
    void selectRange(qsizetype start, qsizetype length) override { m_editor.selectRange(start, length); }
    void selectAll() override { m_editor.selectRange(0, m_editor.textLength()); }
    QString displayedLine(int) const override { return {}; }
    QString positionDisplay() const override { return {}; }
    void focusEditor() override {}
    int loopCountBox() const override { return 1000000; }
    int loopIntervalBox() const override { return 30; }
    void setReadingControlsEnabled(bool) override {}
    void convYyClick() override {}

private:
    TextReadingView& m_editor;
    VoiceCatalogue& m_voices;
};

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

TEST(PlayoutSoak, AShopsDayOfEightHours)
{
    TempDataFolder home;
    TDM dm;
    ASSERT_TRUE(dm.open(home.databasePath()));
    ScheduleStore store(dm.database());
    const QDateTime opening(QDate(2026, 3, 9), QTime(9, 0));
    FakeClock clock{opening.addSecs(-10)};
    FakeSpeechEngine engine(FakeSpeechEngine::lumoraVoices(), &clock);
    VoiceCatalogue voices(engine.voices());
    ReadingState state;
    ReadingConfig config;
    ReadingSettings s;
    s.pauseTable = PauseTable::getdelaystring({{QStringLiteral("句号"), QStringLiteral("。"), 800, true}});
    config.set(s);
    TextReadingView editor(QStringLiteral("欢迎光临。今天全场八折。请带好随身物品。祝您购物愉快。"));
    LoopView view(editor, voices);
    ScriptedPrompter prompter;
    ReadingCommandsContext rc;
    rc.view = &view;
    rc.workerView = &editor;
    rc.state = &state;
    rc.config = &config;
    rc.voices = &voices;
    rc.engine = &engine;
    rc.prompter = &prompter;
    rc.clock = &clock;
    ReadingCommands commands(rc);
    CommandsReading reading(commands);

    const std::optional<qint64> draft = dm.addDraft(DraftRow{0, QStringLiteral("促销"), QStringLiteral("促销活动开始了。"), false, 0});
    ASSERT_TRUE(draft);
    ItemPlayerContext pc;
    pc.clock = &clock;
    pc.engine = &engine;
    pc.config = &config;
    pc.voices = &voices;
    pc.voiceBoxIndex = [] { return 0; };
    pc.draftText = [&](qint64 id) -> std::optional<QString> {
        const std::optional<DraftRow> row = dm.draft(id);
        return row ? std::optional<QString>(row->memory) : std::nullopt;
    };
    int chimes = 0;
    pc.playChime = [&] { ++chimes; };
    pc.wait = [&](int ms, std::function<void()> then) {
        clock.advance(std::uint32_t(ms));
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(then));
    };
    ReadingItemPlayer player(pc);

    ScheduleItem every;
    every.name = QStringLiteral("促销");
    every.draftId = *draft;
    every.everyMinutes = 30;
    every.opens = QTime(9, 15);
    every.closes = QTime(16, 45);
    const qint64 promo = store.add(every, clock.now()).value_or(0);
    ScheduleItem hourly;
    hourly.what = ScheduleWhat::TimeAnnouncement;
    hourly.everyMinutes = 60;
    hourly.opens = QTime(9, 0);
    hourly.closes = QTime(17, 0);
    hourly.mode = ScheduleMode::Wait;
    const qint64 hour = store.add(hourly, clock.now()).value_or(0);
    ASSERT_GT(promo, 0);
    ASSERT_GT(hour, 0);

    PlayoutScheduler scheduler(clock, store, &reading, player);
    QObject::connect(&commands, &ReadingCommands::stopClicked, &scheduler, &PlayoutScheduler::stopPlaying);
    scheduler.start();
    scheduler.timer().stop();

    QTemporaryDir musicFolder;
    ASSERT_TRUE(writeFile(musicFolder.filePath(QStringLiteral("bgm.wav")),
                          wavImage(44100, 2, sine(44100, 2, 44100 * 3, 440.0, 0.3))));
    OfflineAudioEngine audio;
    ASSERT_TRUE(audio.init());
    MusicPlayer music(audio, [&] { return state.readingBusy() || player.playing(); });
    music.setFolder(musicFolder.path());
    music.BJListBox1Change(0);
    music.bj_playClick();
    ASSERT_TRUE(music.bjPlaying());

    // The loop over the whole text, all day.
    editor.selectRange(0, editor.textLength());
    commands.ToolButton13Click();

    auto settle = [&] {
        // The worker threads end in microseconds; their end steps come through the event loop.
        for (int i = 0; i < 1000 && (state.runningWorkers() > 0 || player.playing()); ++i) {
            QCoreApplication::processEvents();
            if (state.runningWorkers() > 0)
                QThread::yieldCurrentThread();
        }
        QCoreApplication::processEvents();
    };

    int unduckedTicks = 0;
    int passesBefore = 0;
    std::vector<long> memory;
    QElapsedTimer wall;
    wall.start();
    const QDateTime closing = opening.addSecs(8 * 3600);
    qint64 step = 0;
    int lastHour = clock.now().time().hour();
    while (clock.now() < closing.addSecs(60)) {
        clock.advance(PlayoutScheduler::kTickMs);
        ++step;
        scheduler.tick();
        if (step % 4 == 0) {
            const int pass = commands.loopPass();
            EXPECT_GE(pass, passesBefore) << "the loop never goes back a pass";
            passesBefore = pass;
            commands.readcycledTimer();
        }
        for (int t = 0; t < PlayoutScheduler::kTickMs / 20; ++t)
            music.bj_timer2Timer();
        if (player.playing() && music.bjVolume() != music.readingVolume())
            ++unduckedTicks;
        settle();
        if (clock.now().time().hour() != lastHour) {
            lastHour = clock.now().time().hour();
            engine.clearCalls(); // the fake engine's own record of calls is no part of the program
            memory.push_back(residentKb());
        }
    }
    const double seconds = double(wall.elapsed()) / 1000.0;
    commands.SB_stopClick();
    settle();
    commands.endWorkers();

    const QList<ScheduleLogEntry> log = store.log(opening.addDays(-1));
    int promos = 0;
    int hours = 0;
    for (const ScheduleLogEntry& e : log) {
        EXPECT_EQ(e.result, PlayResult::Played) << e.planned.toString(Qt::ISODate).toStdString() << " "
                                                << e.reason.toStdString();
        EXPECT_LT(e.planned.secsTo(e.started), 60) << "played at its minute: " << e.planned.toString(Qt::ISODate).toStdString();
        EXPECT_GE(e.planned.secsTo(e.started), 0);
        promos += e.item == promo;
        hours += e.item == hour;
    }
    EXPECT_EQ(promos, 16) << "09:15 to 16:45 every 30 minutes";
    EXPECT_EQ(hours, 9) << "09:00 to 17:00 every hour";
    EXPECT_EQ(chimes, 9);
    EXPECT_EQ(unduckedTicks, 0) << "the music is turned down under every item";
    EXPECT_GT(passesBefore, 100) << "the loop read on all day";

    std::printf("soak: 8 h of the shop's day in %.1f s (%lld ticks), %d items played, %d loop passes\n", seconds,
                static_cast<long long>(step), int(log.size()), passesBefore);
    std::printf("soak: resident memory per hour (kB):");
    for (long kb : memory)
        std::printf(" %ld", kb);
    std::printf("\n");
    ASSERT_GE(memory.size(), 8u) << "one figure at each hour";
    // From the first hour on the memory is flat: what grows is the log's few rows, not the program.
    EXPECT_LT(memory.back() - memory.front(), 16 * 1024) << "memory grew over the day";
}

} // namespace
