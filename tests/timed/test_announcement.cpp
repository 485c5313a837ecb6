// The time announcement: the phrases, which rows fire at which ticks, the chime and the voice that follows it.
#include "audio/offlineaudioengine.h"
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "timed/announcement.h"
#include "timed/chime.h"
#include "timed/timeannouncer.h"
#include "voices/voicecatalogue.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumora;
using lumora::test::FakeClock;
using lumora::test::FakeSpeechEngine;
using lumora::test::ScriptedPrompter;

namespace {

QDateTime at(const char* hms, int day = 14)
{
    return QDateTime(QDate(2026, 3, day), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}

/**
 * The announcement list as the settings dialog fills it: a header row, then id, stime, text, speaker, mark.
 * The text (播放内容) is the delivered rows' description, which is not spoken in place of the phrase.
 */
QList<QStringList> announcementList(const std::vector<std::pair<const char*, bool>>& rows)
{
    QList<QStringList> list{{QStringLiteral("id"), QStringLiteral("stime"), QStringLiteral("text"),
                             QStringLiteral("speaker"), QStringLiteral("isplay")}};
    int id = 1;
    for (const auto& [stime, on] : rows) {
        list.append({QString::number(id++), QString::fromLatin1(stime), QStringLiteral("整点报时"), QString(),
                     on ? QStringLiteral("√") : QString()});
    }
    return list;
}

struct PhraseCase {
    const char* name;
    const char* stime;
    const char* phrase;
};

class AnnouncementPhrase : public testing::TestWithParam<PhraseCase> {};

TEST_P(AnnouncementPhrase, FollowsTheTable)
{
    EXPECT_EQ(announcementPhrase(QString::fromLatin1(GetParam().stime)), QString::fromUtf8(GetParam().phrase));
}

INSTANTIATE_TEST_SUITE_P(
    Times, AnnouncementPhrase,
    testing::Values(PhraseCase{"FullHour", "08:00:00", "现在是北京时间08:00正"},
                    PhraseCase{"HalfHour", "08:30:00", "现在是北京时间08:30"},
                    PhraseCase{"Midnight", "00:00:00", "现在是北京时间 零点正"},
                    PhraseCase{"HalfPastMidnight", "00:30:00", "现在是北京时间 零点30"},
                    PhraseCase{"OtherMinuteAfterMidnight", "00:15:00", ""},
                    PhraseCase{"SecondsIgnored", "08:00:30", "现在是北京时间08:00正"},
                    PhraseCase{"LastMinuteOfTheDay", "23:59:59", "现在是北京时间23:59"},
                    PhraseCase{"TenPastTen", "10:10:00", "现在是北京时间10:10"}),
    [](const testing::TestParamInfo<PhraseCase>& info) { return std::string(info.param.name); });

TEST(AnnouncementSpeech, TheRowsContentWhenFilledElseThePhrase)
{
    struct Case {
        const char* content;
        const char* stime;
        const char* spoken;
    };
    const Case cases[] = {
        {"", "08:00:00", "现在是北京时间08:00正"},
        {"   ", "08:30:00", "现在是北京时间08:30"},
        {"整点报时", "09:00:00", "现在是北京时间09:00正"},  // a delivered description
        {"零点报时", "00:00:00", "现在是北京时间 零点正"},
        {"零点三十分报时", "00:30:00", "现在是北京时间 零点30"},
        {" 商场即将关门，请顾客抓紧时间结账。 ", "21:45:00", "商场即将关门，请顾客抓紧时间结账。"},
        {"午休", "00:15:00", "午休"}, // a time with no phrase of its own
    };
    for (const Case& c : cases) {
        EXPECT_EQ(announcementSpeech(QString::fromLatin1(c.stime), QString::fromUtf8(c.content)),
                  QString::fromUtf8(c.spoken))
            << c.content;
    }
}

TEST(StatusClock, DateWeekdayAndTime)
{
    // 2026-03-14 is a Saturday; the days of one week cover the whole name table.
    const char* names[] = {"星期六", "星期日", "星期一", "星期二", "星期三", "星期四", "星期五"};
    for (int i = 0; i < 7; ++i) {
        const QDateTime now = at("09:05:07", 14 + i);
        const QString text = statusClockText(now);
        const QString expected = now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                                 + QString::fromUtf8(names[i]) + QLatin1Char(' ');
        EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("05:07"))) << text.toStdString();
    }
    EXPECT_FALSE(longTimeFormat().contains(QLatin1Char('t'))) << "a wall clock shows no time zone";
}

// --- which rows fire at which ticks ---

struct TickCase {
    const char* name;
    std::vector<std::pair<const char*, bool>> rows;
    std::vector<QDateTime> ticks;
    std::vector<const char*> fired; ///< the stimes that fire, in order, over all ticks
};

class AnnouncementTicks : public testing::TestWithParam<TickCase> {};

TEST_P(AnnouncementTicks, FireOnce)
{
    const TickCase& c = GetParam();
    AnnouncementSchedule schedule;
    schedule.setList(announcementList(c.rows));
    QStringList fired;
    for (const QDateTime& tick : c.ticks) {
        for (const AnnouncementSchedule::Due& due : schedule.due(tick))
            fired << due.stime;
    }
    QStringList expected;
    for (const char* s : c.fired)
        expected << QString::fromLatin1(s);
    EXPECT_EQ(fired, expected);
}

std::vector<QDateTime> everyMs(const QDateTime& from, int count, int stepMs)
{
    std::vector<QDateTime> out;
    for (int i = 0; i < count; ++i)
        out.push_back(from.addMSecs(qint64(i) * stepMs));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnnouncementTicks,
    testing::Values(
        // Five ticks a second inside the row's second still fire it once.
        TickCase{"OncePerSecond", {{"09:27:00", true}}, everyMs(at("09:26:59"), 15, 200), {"09:27:00"}},
        TickCase{"RowOffNeverFires", {{"09:27:00", false}}, everyMs(at("09:26:59"), 3, 1000), {}},
        // Of two rows with one time the first that is on fires.
        TickCase{"SameTimeFiresOnce",
                 {{"09:27:00", true}, {"09:27:00", true}},
                 everyMs(at("09:26:59"), 3, 1000),
                 {"09:27:00"}},
        TickCase{"SameTimeFirstOff",
                 {{"09:27:00", false}, {"09:27:00", true}},
                 everyMs(at("09:26:59"), 3, 1000),
                 {"09:27:00"}},
        // Seconds take part: a row at 08:00:30 fires at 08:00:30, not at eight.
        TickCase{"SecondsCompared", {{"08:00:30", true}}, everyMs(at("08:00:00"), 40, 1000), {"08:00:30"}},
        // A tick four seconds late still announces the row of the second it missed, once.
        TickCase{"LateTickCatchesUp",
                 {{"09:27:00", true}, {"09:27:02", true}},
                 {at("09:26:58"), at("09:27:03"), at("09:27:04")},
                 {"09:27:00", "09:27:02"}},
        TickCase{"CatchUpLimit",
                 {{"09:27:00", true}},
                 {at("09:26:59"), at("09:26:59").addSecs(AnnouncementSchedule::kCatchUpSeconds + 1)},
                 {}},
        // The clock jumps forward an hour (a clock change, a resume): no backlog of the rows in between.
        TickCase{"JumpForwardFiresNoBacklog",
                 {{"09:30:00", true}, {"10:00:00", true}, {"10:27:00", true}},
                 {at("09:26:59"), at("10:26:59"), at("10:27:00")},
                 {"10:27:00"}},
        // The clock is set back over a row that fired: it fires again when its time comes again.
        TickCase{"ClockSetBackFiresAgainLater",
                 {{"09:27:00", true}},
                 {at("09:26:59"), at("09:27:00"), at("09:20:00"), at("09:26:59"), at("09:27:00")},
                 {"09:27:00", "09:27:00"}},
        // A step of two seconds back is not a backlog either: the seconds it repeats stay tested.
        TickCase{"SmallStepBackNoRepeat",
                 {{"09:27:00", true}},
                 {at("09:26:59"), at("09:27:01"), at("09:26:59"), at("09:27:00"), at("09:27:02")},
                 {"09:27:00"}},
        TickCase{"AcrossMidnight",
                 {{"00:00:00", true}, {"23:59:59", true}},
                 {at("23:59:58"), at("23:59:59"), at("00:00:00", 15), at("00:00:01", 15)},
                 {"23:59:59", "00:00:00"}},
        TickCase{"MalformedTimeNeverFires",
                 {{"9:27:00", true}, {"09:27", true}},
                 everyMs(at("09:26:59"), 3, 1000),
                 {}},
        TickCase{"EmptyList", {}, everyMs(at("09:26:59"), 3, 1000), {}}),
    [](const testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST(AnnouncementList, SwitchedOnOnlyAfterReload)
{
    // The schedule reads its own copy of the list: a row switched on elsewhere fires only once the list
    // is handed over again, and a reload does not test again a second that was tested already.
    QList<QStringList> list = announcementList({{"09:27:00", false}, {"09:28:00", false}});
    AnnouncementSchedule schedule;
    schedule.setList(list);
    list[1][4] = QStringLiteral("√");
    list[2][4] = QStringLiteral("√");
    EXPECT_TRUE(schedule.due(at("09:27:00")).isEmpty());
    schedule.setList(list);
    EXPECT_TRUE(schedule.due(at("09:27:00")).isEmpty()) << "the second was tested before the reload";
    const QList<AnnouncementSchedule::Due> due = schedule.due(at("09:28:00"));
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].id, QStringLiteral("2"));
}

// --- the announcer: chime at once, the phrase 1.3 s later on the voice box's voice ---

// The engine without a server whose output can be taken away, as a sound server that is not there.
class AwayableEngine : public OfflineAudioEngine {
public:
    bool outputAvailable() const override { return !away && OfflineAudioEngine::outputAvailable(); }
    bool away = false;
};

class Announcer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audio.init());
        voices.build(engine.voices());
        AnnouncerContext ctx;
        ctx.clock = &clock;
        ctx.engine = &engine;
        ctx.audio = &audio;
        ctx.voices = &voices;
        ctx.prompter = &prompter;
        ctx.voiceBoxIndex = [this] { return voiceBox; };
        announcer = std::make_unique<TimeAnnouncer>(ctx);
    }

    /** The peak of the rendered mix over ms milliseconds. */
    float renderPeak(int ms)
    {
        const std::vector<float> mix = audio.render(std::size_t(44100) * std::size_t(ms) / 1000);
        float peak = 0.0f;
        for (float v : mix)
            peak = std::max(peak, std::abs(v));
        return peak;
    }

    FakeClock clock{at("07:59:59")};
    FakeSpeechEngine engine;
    AwayableEngine audio;
    VoiceCatalogue voices;
    ScriptedPrompter prompter;
    int voiceBox = 2;
    std::unique_ptr<TimeAnnouncer> announcer;
};

TEST_F(Announcer, ChimeAtOnceThenPhraseAfterTheWait)
{
    announcer->setList(announcementList({{"08:00:00", true}}));
    QSignalSpy clockText(announcer.get(), &TimeAnnouncer::clockTextChanged);
    announcer->telltimeTimer();
    EXPECT_LT(renderPeak(50), 0.001f) << "silent before the row's second";

    clock.advance(1000);
    announcer->telltimeTimer();
    EXPECT_EQ(clockText.count(), 2) << "the clock is rewritten at every tick";
    EXPECT_GT(renderPeak(20), 0.1f) << "the chime sounds within the first 20 ms";
    EXPECT_EQ(announcer->pendingCount(), 1);

    // The window goes on ticking during the wait; nothing is spoken before 1.3 s.
    clock.advance(TimeAnnouncer::kVoiceDelayMs - 1);
    announcer->telltimeTimer();
    announcer->speakDue();
    EXPECT_TRUE(engine.calls(FakeSpeechEngine::Op::SpeakAsync).empty());

    clock.advance(1);
    announcer->speakDue();
    const auto spoken = engine.calls(FakeSpeechEngine::Op::SpeakAsync);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("现在是北京时间08:00正"));
    EXPECT_EQ(spoken[0].voice, voiceBox) << "the voice box's voice on the voice object";
    EXPECT_EQ(voices.currentIndex(), voiceBox) << "and current in comb_temp";
    EXPECT_TRUE(engine.calls(FakeSpeechEngine::Op::SpeakPurge).empty()) << "queued, never purging a reading";
    EXPECT_EQ(announcer->pendingCount(), 0);
}

TEST_F(Announcer, VoiceTimerSpeaksWithoutBlocking)
{
    // The real timer: the window's thread returns at once and the phrase comes from the event loop.
    announcer->setList(announcementList({{"08:00:00", true}}));
    clock.advance(1000);
    QSignalSpy spoken(announcer.get(), &TimeAnnouncer::announcementSpoken);
    announcer->telltimeTimer();
    EXPECT_TRUE(clock.sleeps().empty()) << "nothing sleeps on the window's thread";
    EXPECT_EQ(spoken.count(), 0);
    EXPECT_EQ(announcer->pendingCount(), 1);
    clock.advance(TimeAnnouncer::kVoiceDelayMs);
    ASSERT_TRUE(spoken.wait(3000));
    EXPECT_EQ(spoken.at(0).at(0).toString(), QStringLiteral("现在是北京时间08:00正"));
}

TEST_F(Announcer, EmptyPhraseStillChimes)
{
    clock.setNow(at("00:14:59"));
    announcer->setList(announcementList({{"00:15:00", true}}));
    QSignalSpy started(announcer.get(), &TimeAnnouncer::announcementStarted);
    announcer->telltimeTimer();
    clock.advance(1000);
    announcer->telltimeTimer();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), QString());
    EXPECT_GT(renderPeak(20), 0.1f);
}

TEST_F(Announcer, AChimeDueWhileTheSoundServerIsAwayIsNotPlayedWhenItComesBack)
{
    announcer->setList(announcementList({{"08:00:00", true}, {"08:00:01", true}}));
    audio.away = true;
    clock.advance(1000);
    announcer->telltimeTimer();
    EXPECT_EQ(announcer->pendingCount(), 1) << "the phrase is still queued; the voice gives the reason";
    audio.away = false;
    EXPECT_LT(renderPeak(int(kChimeSeconds * 1000) + 100), 0.001f) << "the missed chime sounds later";

    // The next due row, with the server back, chimes at once.
    clock.advance(1000);
    announcer->telltimeTimer();
    EXPECT_GT(renderPeak(20), 0.1f);
}

TEST_F(Announcer, AnnouncesTheTimeOfTheRowThatFired)
{
    // Ids that do not follow the time order (a row added by hand) must not announce another row's time.
    QList<QStringList> list = announcementList({{"08:00:00", false}, {"08:30:00", true}});
    list[1][0] = QStringLiteral("2");
    list[2][0] = QStringLiteral("1");
    announcer->setList(list);
    clock.setNow(at("08:29:59"));
    announcer->telltimeTimer();
    clock.advance(1000);
    announcer->telltimeTimer();
    clock.advance(TimeAnnouncer::kVoiceDelayMs);
    announcer->speakDue();
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("现在是北京时间08:30")});

    // Called with an id only, the row at that position gives the time.
    engine.clearCalls();
    announcer->announcetime(QStringLiteral("1"));
    clock.advance(TimeAnnouncer::kVoiceDelayMs);
    announcer->speakDue();
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("现在是北京时间08:00正")});
}

TEST_F(Announcer, ARowsContentIsSpokenAfterTheChimeInsteadOfThePhrase)
{
    QList<QStringList> list = announcementList({{"10:00:00", true}});
    list[1][2] = QStringLiteral("现在开始促销活动。");
    announcer->setList(list);
    clock.setNow(at("09:59:59"));
    announcer->telltimeTimer();
    clock.advance(1000);
    announcer->telltimeTimer();
    EXPECT_EQ(announcer->pendingCount(), 1);
    clock.advance(TimeAnnouncer::kVoiceDelayMs);
    announcer->speakDue();
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("现在开始促销活动。")});
}

TEST_F(Announcer, NoVoiceIsShownAfterTheChime)
{
    voiceBox = -1; // no voice chosen in the voice box
    announcer->setList(announcementList({{"08:00:00", true}}));
    clock.advance(1000);
    announcer->telltimeTimer();
    EXPECT_GT(renderPeak(20), 0.1f) << "the chime has started";
    clock.advance(TimeAnnouncer::kVoiceDelayMs);
    announcer->speakDue();
    EXPECT_TRUE(engine.calls(FakeSpeechEngine::Op::SpeakAsync).empty());
    EXPECT_EQ(prompter.texts(test::Box::Error).size(), 1);
}

TEST_F(Announcer, ClockTimerTicksAtTheStartOfEachSecond)
{
    clock.setNow(at("07:59:59").addMSecs(130));
    announcer->start();
    EXPECT_TRUE(announcer->clockTimer().isActive());
    // 870 ms to the next second, and a few milliseconds more so that jitter never lands before it.
    EXPECT_GE(announcer->clockTimer().remainingTime(), 700);
    EXPECT_LE(announcer->clockTimer().remainingTime(), 875);
    announcer->stop();
    EXPECT_FALSE(announcer->clockTimer().isActive());
}

TEST(Chime, LengthLoudnessAndEnd)
{
    OfflineAudioEngine audio;
    ASSERT_TRUE(audio.init());
    const QByteArray wav = renderChime();
    ASSERT_FALSE(wav.isEmpty());
    EXPECT_EQ(renderChime(), wav) << "always the same sound";
    const AudioHandle stream = audio.createMemoryStream(wav);
    ASSERT_NE(stream, 0u);
    EXPECT_NEAR(audio.bytesToSeconds(stream, audio.length(stream)), kChimeSeconds, 0.01);

    ASSERT_TRUE(audio.play(stream, true));
    const std::vector<float> mix = audio.render(std::size_t(kChimeSeconds * 44100) + 4410);
    auto peakOf = [&](double fromS, double toS) {
        float peak = 0.0f;
        for (std::size_t i = std::size_t(fromS * 44100) * 2; i < std::size_t(toS * 44100) * 2 && i < mix.size(); ++i)
            peak = std::max(peak, std::abs(mix[i]));
        return peak;
    };
    EXPECT_GT(peakOf(0.0, 0.01), 0.2f) << "the strike is heard at once";
    EXPECT_LT(peakOf(0.0, kChimeSeconds), 1.0f) << "never clipped";
    EXPECT_GT(peakOf(1.8, 2.2), 0.02f) << "the last bell still rings";
    EXPECT_LT(peakOf(kChimeSeconds - 0.002, kChimeSeconds + 0.1), 0.01f) << "it dies away to silence";
    EXPECT_TRUE(audio.hasEnded(stream));
}

} // namespace
