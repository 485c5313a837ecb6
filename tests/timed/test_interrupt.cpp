// A scheduled item against the real reading commands, their loop and reading workers (on their threads), with a
// recording speech engine and the fake clock: an interrupting item stops a loop mid-pass after its segment, plays
// with its own voice, rate and repeats, and the loop goes on from the next segment with its pass and interval;
// a caret reading goes on from its caret; a waiting item waits for the reading's end; Stop drops them all.
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include "reading/commandview.h"
#include "reading/pausedata.h"
#include "reading/readingcommands.h"
#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "storage/datamodule.h"
#include "timed/commandsreading.h"
#include "timed/itemplayer.h"
#include "timed/playoutscheduler.h"
#include "timed/schedulestore.h"
#include "voices/voicecatalogue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace lumora;
using lumora::test::FakeClock;
using lumora::test::FakeSpeechEngine;
using Op = FakeSpeechEngine::Op;

namespace {

/** The window's controls over the editor's text in memory (the worker reads the same text). */
class FakeCommandView final : public CommandView {
public:
    explicit FakeCommandView(TextReadingView& editor, VoiceCatalogue& voices) : m_editor(editor), m_voices(voices) {}

    QString voiceBoxText() const override { return m_voices.entry(voiceBox); }
    int voiceBoxIndex() const override { return voiceBox; }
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
    int loopCountBox() const override { return loopCount; }
    int loopIntervalBox() const override { return loopInterval; }
    void setReadingControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
    void convYyClick() override {}

    int voiceBox = 0;
    int loopCount = 2;
    int loopInterval = 5;
    bool controlsEnabled = true;

private:
    TextReadingView& m_editor;
    VoiceCatalogue& m_voices;
};

QDateTime at(const char* hms)
{
    return QDateTime(QDate(2026, 3, 9), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}

class Interrupt : public testing::Test {
protected:
    Interrupt()
        : engine(FakeSpeechEngine::lumoraVoices(), &clock), voices(engine.voices()), view(editor, voices)
    {
        ReadingSettings s;
        s.pauseTable = PauseTable::getdelaystring({{QStringLiteral("句号"), QStringLiteral("。"), 800, true}});
        s.roleVoices[2] = QStringLiteral("Lumora Cantonese Male");
        config.set(s);
        engine.setRate(2);
        EXPECT_TRUE(dm.open(home.databasePath()));
        store = std::make_unique<ScheduleStore>(dm.database());

        ReadingCommandsContext rc;
        rc.view = &view;
        rc.workerView = &editor;
        rc.state = &state;
        rc.config = &config;
        rc.voices = &voices;
        rc.engine = &engine;
        rc.prompter = &prompter;
        rc.clock = &clock;
        commands = std::make_unique<ReadingCommands>(rc);
        reading = std::make_unique<CommandsReading>(*commands);

        ItemPlayerContext pc;
        pc.clock = &clock;
        pc.engine = &engine;
        pc.config = &config;
        pc.voices = &voices;
        pc.voiceBoxIndex = [this] { return view.voiceBox; };
        pc.draftText = [this](qint64 id) -> std::optional<QString> {
            const auto it = drafts.find(id);
            if (it == drafts.end())
                return std::nullopt;
            return it->second;
        };
        pc.wait = [this](int ms, std::function<void()> then) { waitOnTheClock(ms, std::move(then)); };
        player = std::make_unique<ReadingItemPlayer>(pc);
        scheduler = std::make_unique<PlayoutScheduler>(clock, *store, reading.get(), *player);
        QObject::connect(commands.get(), &ReadingCommands::stopClicked, scheduler.get(),
                         &PlayoutScheduler::stopPlaying);
    }

    ~Interrupt() override
    {
        // The workers end before what they use goes.
        state.requestStop();
        engine.holdSpeech(false);
        engine.releaseSpeech();
        commands->endWorkers();
    }

    qint64 addItem(ScheduleItem item)
    {
        item.times = {clock.now().time().addSecs(2)};
        const std::optional<qint64> id = store->add(item, clock.now());
        EXPECT_TRUE(id);
        return id.value_or(0);
    }
    ScheduleItem draftItem(qint64 draft, ScheduleMode mode = ScheduleMode::Interrupt)
    {
        ScheduleItem item;
        item.draftId = draft;
        item.mode = mode;
        return item;
    }

    /** The player's waits: the fake clock moves on, the rest comes from the event loop. */
    void waitOnTheClock(int ms, std::function<void()> then)
    {
        waits.push_back(ms);
        clock.advance(std::uint32_t(ms));
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(then));
    }

    /** Runs the window thread's events (the item player's end, the worker's calls) until done() or 5 s. */
    bool waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done())
                return true;
            QThread::msleep(1);
        }
        return done();
    }
    /** The scheduler's ticks over two seconds of the fake clock, so that the item comes due. */
    void itemDue()
    {
        for (int i = 0; i < 8; ++i) {
            clock.advance(PlayoutScheduler::kTickMs);
            scheduler->tick();
        }
    }
    /** Ticks (as the window's timer does) until nothing plays or waits and no worker reads. */
    bool playOut()
    {
        return waitFor([this] {
            scheduler->tick();
            return !scheduler->busy() && state.runningWorkers() == 0 && !player->playing();
        });
    }

    /** The texts spoken with purge-before-speak, with the voice and rate of each. */
    QStringList spoken() const
    {
        QStringList out;
        for (const FakeSpeechEngine::Call& c : engine.calls(Op::SpeakPurge))
            if (!c.text.isEmpty())
                out << QStringLiteral("%1 v%2 r%3").arg(c.text).arg(c.voice).arg(c.rate);
        return out;
    }

    test::TempDataFolder home;
    TDM dm;
    std::unique_ptr<ScheduleStore> store;
    FakeClock clock{at("09:00:00")};
    FakeSpeechEngine engine;
    VoiceCatalogue voices;
    ReadingState state;
    ReadingConfig config;
    TextReadingView editor{QStringLiteral("开头。第一句。第二句。第三句。结尾。")};
    FakeCommandView view;
    test::ScriptedPrompter prompter;
    std::map<qint64, QString> drafts{{1, QStringLiteral("插播通知。")}};
    std::vector<int> waits;
    std::unique_ptr<ReadingCommands> commands;
    std::unique_ptr<CommandsReading> reading;
    std::unique_ptr<ReadingItemPlayer> player;
    std::unique_ptr<PlayoutScheduler> scheduler;
};

TEST_F(Interrupt, ALoopStoppedMidPassGoesOnFromTheNextSegmentWithItsPassAndInterval)
{
    ScheduleItem item = draftItem(1);
    item.voice = QStringLiteral("Lumora Mandarin Male");
    item.rate = 6;
    item.repeats = 2;
    item.repeatPauseSeconds = 3;
    addItem(item);
    scheduler->start();
    scheduler->timer().stop();

    // A loop of two passes over 第一句。第二句。第三句。, its first pass held in its first segment.
    engine.holdSpeech(true);
    editor.selectRange(3, 12);
    commands->ToolButton13Click();
    commands->readcycledTimer();
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));

    itemDue();
    EXPECT_TRUE(commands->readingInterrupted());
    EXPECT_FALSE(commands->readcycled().isActive()) << "the loop is held";
    EXPECT_FALSE(player->playing()) << "the segment is spoken to its end first";
    engine.holdSpeech(false);
    engine.releaseSpeech();
    ASSERT_TRUE(playOut());

    EXPECT_EQ(spoken(), (QStringList{
                            QStringLiteral("第一句。 v0 r2"),
                            QStringLiteral("插播通知。 v1 r6"),
                            QStringLiteral("插播通知。 v1 r6"),
                            QStringLiteral("第二句。 v0 r2"),
                            QStringLiteral("第三句。 v0 r2"),
                        }));
    EXPECT_EQ(commands->loopPass(), 1) << "the rest of the pass is the same pass";
    EXPECT_TRUE(commands->readcycled().isActive());
    EXPECT_FALSE(view.controlsEnabled) << "between passes the controls stay disabled";
    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].result, PlayResult::Played);
    EXPECT_EQ(waits, std::vector<int>{3000}) << "the pause between the two repeats";
    EXPECT_GE(log[0].started.msecsTo(log[0].ended), 3000);

    // The interval runs from the end of the resumed pass; the second pass reads the whole range again.
    commands->readcycledTimer();
    EXPECT_EQ(commands->loopPass(), 1);
    clock.advance(5001);
    commands->readcycledTimer();
    EXPECT_EQ(commands->loopPass(), 2);
    ASSERT_TRUE(waitFor([this] { return state.runningWorkers() == 0; }));
    EXPECT_EQ(spoken().mid(5), (QStringList{QStringLiteral("第一句。 v0 r2"), QStringLiteral("第二句。 v0 r2"),
                                            QStringLiteral("第三句。 v0 r2")}));
    commands->readcycledTimer();
    EXPECT_FALSE(commands->readcycled().isActive());
    EXPECT_TRUE(view.controlsEnabled);
}

TEST_F(Interrupt, ALoopWaitingBetweenPassesIsHeldAndKeepsItsInterval)
{
    ScheduleItem item = draftItem(1);
    item.role = 3; // the role's voice
    addItem(item);
    scheduler->start();
    scheduler->timer().stop();
    editor.selectRange(3, 4);
    commands->ToolButton13Click();
    commands->readcycledTimer();
    ASSERT_TRUE(waitFor([this] { return state.runningWorkers() == 0; }));
    const QDateTime passEnded = clock.now();

    itemDue();
    ASSERT_TRUE(playOut());
    EXPECT_EQ(spoken(), (QStringList{QStringLiteral("第一句。 v0 r2"), QStringLiteral("插播通知。 v3 r2")}));
    EXPECT_TRUE(commands->readcycled().isActive());
    EXPECT_EQ(commands->loopPass(), 1);
    clock.setNow(passEnded.addMSecs(5001));
    commands->readcycledTimer();
    EXPECT_EQ(commands->loopPass(), 2) << "the interval counts from the pass's end, the item inside it";
}

TEST_F(Interrupt, ACaretReadingGoesOnFromItsCaret)
{
    addItem(draftItem(1));
    scheduler->start();
    scheduler->timer().stop();
    engine.holdSpeech(true);
    commands->N1Click();
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    itemDue();
    engine.holdSpeech(false);
    engine.releaseSpeech();
    ASSERT_TRUE(playOut());
    EXPECT_EQ(spoken(), (QStringList{QStringLiteral("开头。 v0 r2"), QStringLiteral("插播通知。 v0 r2"),
                                     QStringLiteral("第一句。 v0 r2"), QStringLiteral("第二句。 v0 r2"),
                                     QStringLiteral("第三句。 v0 r2"), QStringLiteral("结尾。 v0 r2")}));
    EXPECT_EQ(editor.enableCount(), 1) << "only the resumed reading's end enables the controls";
}

TEST_F(Interrupt, AWaitingItemPlaysWhenTheReadingHasEnded)
{
    addItem(draftItem(1, ScheduleMode::Wait));
    scheduler->start();
    scheduler->timer().stop();
    engine.holdSpeech(true);
    commands->N1Click();
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    itemDue();
    EXPECT_FALSE(commands->readingInterrupted());
    EXPECT_EQ(scheduler->queued(), 1);
    engine.holdSpeech(false);
    engine.releaseSpeech();
    ASSERT_TRUE(playOut());
    const QStringList s = spoken();
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(s.last(), QStringLiteral("插播通知。 v0 r2"));
}

TEST_F(Interrupt, StopDuringTheItemEndsItAndTheReadingDoesNotComeBack)
{
    addItem(draftItem(1));
    scheduler->start();
    scheduler->timer().stop();
    engine.holdSpeech(true);
    commands->N1Click();
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    itemDue();
    engine.releaseSpeech(); // the reading's segment ends; the item's first is held
    ASSERT_TRUE(waitFor([this] {
        scheduler->tick();
        return player->playing() && engine.waitForHeldSpeakers(1, 1);
    }));
    commands->SB_stopClick();
    engine.holdSpeech(false);
    ASSERT_TRUE(playOut());
    EXPECT_FALSE(commands->readingInterrupted());
    EXPECT_EQ(spoken(), (QStringList{QStringLiteral("开头。 v0 r2"), QStringLiteral("插播通知。 v0 r2")}))
        << "the item's speech was cut and nothing came after it";
    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].result, PlayResult::Failed);
}

TEST_F(Interrupt, AnItemThatCannotPlayIsLoggedAndTheReadingGoesOn)
{
    addItem(draftItem(9)); // no such draft
    scheduler->start();
    scheduler->timer().stop();
    engine.holdSpeech(true);
    commands->N1Click();
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    itemDue();
    engine.holdSpeech(false);
    engine.releaseSpeech();
    ASSERT_TRUE(playOut());
    EXPECT_EQ(spoken().size(), 5) << "the whole text, in one reading and its resumption";
    const QList<ScheduleLogEntry> log = store->log(at("00:00:00"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].result, PlayResult::Failed);
    EXPECT_EQ(log[0].reason, QStringLiteral("草稿 9 不存在"));
}

TEST_F(Interrupt, TheTimeAnnouncementSoundsTheChimeBeforeThePhraseOfThePlannedTime)
{
    ScheduleItem item;
    item.what = ScheduleWhat::TimeAnnouncement;
    item.times = {QTime(9, 30)};
    ASSERT_TRUE(store->add(item, clock.now()));
    int chimes = 0;
    ItemPlayerContext pc;
    pc.clock = &clock;
    pc.engine = &engine;
    pc.config = &config;
    pc.voices = &voices;
    pc.voiceBoxIndex = [] { return 0; };
    pc.playChime = [&] { ++chimes; };
    pc.wait = [this](int ms, std::function<void()> then) { waitOnTheClock(ms, std::move(then)); };
    ReadingItemPlayer announcer(pc);
    PlayoutScheduler timeScheduler(clock, *store, reading.get(), announcer);
    timeScheduler.start();
    timeScheduler.timer().stop();
    clock.setNow(at("09:30:00"));
    timeScheduler.tick();
    EXPECT_EQ(chimes, 1);
    EXPECT_TRUE(spoken().isEmpty()) << "the voice comes after the chime's lead";
    EXPECT_EQ(waits, std::vector<int>{ReadingItemPlayer::kChimeLeadMs});
    ASSERT_TRUE(waitFor([&] { return !timeScheduler.busy(); }));
    EXPECT_EQ(spoken(), QStringList{QStringLiteral("现在是北京时间09:30 v0 r2")});
}

} // namespace
