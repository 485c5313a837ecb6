// The reading worker against a recording engine, a fake clock and a view over a text in memory.
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"

#include "common/text.h"
#include "reading/pausedata.h"
#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "reading/readingworkers.h"
#include "reading/tts.h"
#include "voices/voicecatalogue.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

using namespace lumora;
using lumora::test::FakeClock;
using lumora::test::FakeSpeechEngine;
using Op = FakeSpeechEngine::Op;

namespace {

/** The text view that also writes down what the worker did to it. */
class RecordingView : public TextReadingView {
public:
    using TextReadingView::TextReadingView;

    // Each override writes its entry first and then calls the base class, so caret, selection and
    // the count of enabling stay real and can be checked beside the list of events.
    void selectRange(qsizetype start, qsizetype length) override
    {
        log(QStringLiteral("select %1 %2").arg(start).arg(length));
        TextReadingView::selectRange(start, length);
    }
    void setCaret(qsizetype pos) override
    {
        log(QStringLiteral("caret %1").arg(pos));
        TextReadingView::setCaret(pos);
    }
    void enableControls() override
    {
        log(QStringLiteral("enable"));
        TextReadingView::enableControls();
    }
    QStringList events() const
    {
        std::lock_guard lock(m_logMutex);
        return m_events;
    }

private:
    void log(const QString& e)
    {
        std::lock_guard lock(m_logMutex);
        m_events.append(e);
    }
    // Some tests run the worker on a thread of its own, so the list is guarded. It is mutable
    // because events() is const and still has to lock.
    mutable std::mutex m_logMutex;
    QStringList m_events;
};

// Collects one report per segment and gives a test a place to act between two segments.
class Reports : public ReadingObserver {
public:
    void segmentRead(const SegmentReport& r) override
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(r);
        // The hook runs on the worker's thread with the mutex held. It must not call all(), which
        // would lock the same non-recursive mutex again. The worker goes on after the hook
        // returns, so what the hook changes is in force before the next segment is cut.
        if (onSegment)
            onSegment(r);
    }
    std::vector<SegmentReport> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::function<void(const SegmentReport&)> onSegment;

private:
    mutable std::mutex m_mutex;
    std::vector<SegmentReport> m_reports;
};

// Holds all that a reading needs, wired together by pointers. The engine takes the clock's
// address, and the catalogue is filled from the engine's voices, so these members must stay
// declared in this order: clock, engine, voices.
class Worker : public ::testing::Test {
protected:
    Worker() : engine(FakeSpeechEngine::lumoraVoices(), &clock), voices(engine.voices())
    {
        ReadingSettings s;
        // Three pause characters; "！" has a delay of 0 and so cuts without a wait.
        s.pauseTable = PauseTable::getdelaystring({
            {QStringLiteral("句号"), QStringLiteral("。"), 800, true},
            {QStringLiteral("逗号"), QStringLiteral("，"), 400, true},
            {QStringLiteral("感叹号"), QStringLiteral("！"), 0, true},
        });
        s.markPauseMs = 900;
        s.dateType = 1;
        // The list counts from 0 while the marks count from 1: "【角色2】" uses entry 1, "【角色3】" entry
        // 2 and "【角色5】" entry 4. Entry 3, for role 4, is not set here, and a test below relies on
        // that.
        s.roleVoices[1] = QStringLiteral("Lumora Mandarin Male");
        s.roleVoices[2] = QStringLiteral("lumora cantonese female"); // looked up without regard to case
        s.roleVoices[4] = QStringLiteral("Uninstalled Voice");
        config.set(s);
        // Makes the length of a speech easy to predict: three characters take 30 ms on the fake
        // clock.
        engine.setMsPerCharacter(10);
    }

    TtsContext context(ReadingView& view)
    {
        return TtsContext{.engine = &engine, .view = &view, .state = &state, .config = &config, .voices = &voices,
                          .clock = &clock, .observer = &reports};
    }

    /** What a reading command does, then the whole reading on this thread. */
    void read(ReadingView& view, ReadMode mode = ReadMode::Caret, int voice = 0)
    {
        voices.setCurrentIndex(voice);
        // The voice is set in the catalogue and in the engine, so both agree at the start. The
        // recorded calls are cleared after that, or this SelectVoice would be taken for one made
        // by the worker. The reports are not cleared, so a test that reads twice finds both
        // readings in them.
        engine.selectVoice(voice);
        engine.clearCalls();
        state.readMode = mode;
        state.singleReading = true;
        // Runs on the calling thread and returns when the reading is over, so results can be
        // checked without waiting.
        Tts(context(view), state.beginWorker()).Execute();
    }

    /** A caret reading started on a worker thread, its first segment held in the engine until released. */
    void startHeld(ReadingView& view)
    {
        engine.holdSpeech(true);
        voices.setCurrentIndex(0);
        state.readMode = ReadMode::Caret;
        state.singleReading = true;
        workers.start(context(view), state.beginWorker());
        // Returns once the first segment is inside the engine, so that what the test does next
        // falls in the middle of a speech. A failed ASSERT leaves this helper but not the test;
        // callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    }

    std::vector<std::uint32_t> sleeps() const { return clock.sleeps(); }

    FakeClock clock;
    FakeSpeechEngine engine;
    VoiceCatalogue voices;
    ReadingState state;
    ReadingConfig config;
    Reports reports;
    ReadingWorkers workers; // last: its threads are joined before anything they use goes
};

} // namespace

TEST_F(Worker, SpeaksSegmentsWithMarkPauseBeforeAndSymbolPauseAfter)
{
    RecordingView view(QStringLiteral("※你好，世界。"));
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好，"), QStringLiteral("世界。")}));
    // mark pause, speech of 3 characters, the comma's pause, speech, the full stop's pause
    EXPECT_EQ(sleeps(), (std::vector<std::uint32_t>{900, 30, 400, 30, 800}));
    // The tick of the second speak minus that of the first shows that the waits really lie between
    // the two: 30 ms of speech and the 400 ms of the comma.
    const auto purges = engine.calls(Op::SpeakPurge);
    ASSERT_EQ(purges.size(), 2u);
    EXPECT_EQ(purges[1].ticks - purges[0].ticks, 30u + 400u);
    // The highlight covers the text as it stands in the editor, mark included: "※你好，" is four
    // characters long though three are spoken. The caret moves behind each segment after it was
    // read. At the end it is set once more, and then the controls are enabled.
    EXPECT_EQ(view.events(), (QStringList{QStringLiteral("select 0 4"), QStringLiteral("caret 4"),
                                          QStringLiteral("select 4 3"), QStringLiteral("caret 7"),
                                          QStringLiteral("caret 7"), QStringLiteral("enable")}));
    EXPECT_FALSE(state.readingBusy());
    EXPECT_TRUE(state.lastReadingEnd().isValid());
}

TEST_F(Worker, WindowsWithoutPauseSymbolsAreSpokenWhole)
{
    RecordingView view(QString(1200, u'a'));
    read(view);
    // Each letter is one byte, so the text is cut by the 500-byte window alone: 500, 500 and the
    // remaining 200.
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QString(500, u'a'), QString(500, u'a'), QString(200, u'a')}));
    for (const SegmentReport& r : reports.all()) {
        EXPECT_EQ(r.pauseMs, 0);
    }
    EXPECT_EQ(view.caretPosition(), 1200);
}

TEST_F(Worker, TwoByteCharacterAtTheWindowEdgeStartsTheNextWindow)
{
    RecordingView view(QString(499, u'a') + QStringLiteral("中文"));
    read(view);
    // "中" would need bytes 500 and 501 of the first window. It is left whole for the next one, so
    // no character is lost or broken between two segments.
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QString(499, u'a'), QStringLiteral("中文")}));
}

TEST_F(Worker, BlankStretchLongerThanAWindowIsSkippedAndReadingGoesOn)
{
    const QString text = QStringLiteral("你好。") + QString(1200, u' ') + QStringLiteral("再见。");
    RecordingView view(text);
    read(view);
    const auto r = reports.all();
    // Two reports, although four windows were looked at after the start: windows holding nothing
    // but blanks are passed over without a report.
    ASSERT_EQ(r.size(), 2u);
    // Skipped a window at a time: 3, 503, then 1003 reads the last 200 blanks with the sentence.
    EXPECT_EQ(r[1].start, 1003);
    EXPECT_EQ(r[1].text, QString(200, u' ') + QStringLiteral("再见。"));
    EXPECT_EQ(view.caretPosition(), text.size());
}

TEST_F(Worker, NothingButBlanksBehindTheCaretEndsWithTheCaretAtTheEnd)
{
    // Blanks over several lines after the last sentence: the reading ends, however many lines follow.
    const QString text = QStringLiteral("你好。") + QStringLiteral(" \n").repeated(400) + QStringLiteral("  ");
    RecordingView view(text);
    read(view);
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("你好。")});
    EXPECT_EQ(view.caretPosition(), text.size());

    RecordingView atEnd(QStringLiteral("你好。"));
    atEnd.setCaret(3);
    read(atEnd);
    // With the caret already at the end there is nothing to read: the engine is not called at all
    // and the caret stays.
    EXPECT_TRUE(engine.calls(Op::SpeakPurge).empty());
    EXPECT_EQ(atEnd.caretPosition(), 3);
}

TEST_F(Worker, RateMarkHoldsForLaterSegments)
{
    RecordingView view(QStringLiteral("【语速5】你好。再见。"));
    read(view);
    const auto calls = engine.calls();
    // The next lines index into the list, so the test has to stop here if the calls are missing.
    ASSERT_GE(calls.size(), 3u);
    // The rate must reach the engine before the segment that carries the mark is spoken, or the
    // mark would take effect one segment late.
    EXPECT_EQ(calls[0].op, Op::SetRate);
    EXPECT_EQ(calls[0].rate, 5);
    const auto purges = engine.calls(Op::SpeakPurge);
    ASSERT_EQ(purges.size(), 2u);
    EXPECT_EQ(purges[0].text, QStringLiteral("你好。"));
    EXPECT_EQ(purges[0].rate, 5);
    // The second sentence has no mark of its own. The rate set by the first stays until something
    // changes it.
    EXPECT_EQ(purges[1].rate, 5);
}

struct BadMarkCase {
    const char* name;
    QString text;
    QString spoken;     // the second segment as spoken
    QStringList marks;  // the marks it names as read as text
    int rate;           // the engine's rate for it
};

class WorkerBadMark : public Worker, public ::testing::WithParamInterface<BadMarkCase> {};

TEST_P(WorkerBadMark, IsReadAsTextNamedInTheReportAndTheReadingGoesOn)
{
    RecordingView view(GetParam().text);
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好。"), GetParam().spoken, QStringLiteral("后面。")}));
    const auto r = reports.all();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].error, SegmentError::None);
    EXPECT_EQ(r[1].marksReadAsText, GetParam().marks);
    EXPECT_EQ(r[1].rate, GetParam().rate);
    EXPECT_TRUE(r[2].marksReadAsText.isEmpty());
    EXPECT_EQ(view.caretPosition(), GetParam().text.size());
    EXPECT_FALSE(state.readingBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerBadMark,
    ::testing::Values(
        BadMarkCase{"rate_word", QStringLiteral("你好。【语速快】再见。后面。"), QStringLiteral("【语速快】再见。"),
                    {QStringLiteral("【语速快】")}, 0},
        BadMarkCase{"rate_unclosed", QStringLiteral("你好。【语速5再见。后面。"), QStringLiteral("【语速5再见。"),
                    {QStringLiteral("【语速5")}, 0},
        BadMarkCase{"role_letter", QStringLiteral("你好。【角色x】再见。后面。"), QStringLiteral("【角色x】再见。"),
                    {QStringLiteral("【角色x】")}, 0},
        // A good mark beside a bad one still acts.
        BadMarkCase{"bad_role_good_rate", QStringLiteral("你好。【语速3】【角色？】再见。后面。"),
                    QStringLiteral("【角色？】再见。"), {QStringLiteral("【角色？】")}, 3},
        BadMarkCase{"both_bad", QStringLiteral("你好。【语速】【角色】再见。后面。"), QStringLiteral("【语速】【角色】再见。"),
                    {QStringLiteral("【语速】"), QStringLiteral("【角色】")}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worker, RoleMarksSwitchVoicesAndCantoneseIsConverted)
{
    RecordingView view(QStringLiteral("【角色2】你好。【角色3】再见国语。后面。"));
    read(view);
    const auto purges = engine.calls(Op::SpeakPurge);
    ASSERT_EQ(purges.size(), 3u);
    EXPECT_EQ(purges[0].text, QStringLiteral("你好。"));
    // Role 2 stands for entry 1 of the role voices, which is voice 1 of the engine. This voice
    // gets the text as written.
    EXPECT_EQ(purges[0].voice, 1);
    EXPECT_EQ(purges[1].text, QStringLiteral("再見國語。")); // the Cantonese voice reads traditional characters
    EXPECT_EQ(purges[1].voice, 2);
    EXPECT_EQ(purges[2].voice, 2); // the role's voice holds for the following segments
    // The switch is also made in the catalogue, not just in the engine, so the two still agree
    // after the reading.
    EXPECT_EQ(voices.currentIndex(), 2);
    // The report gives the name as the catalogue spells it, not the lower-case form from the
    // settings.
    EXPECT_EQ(reports.all()[1].voice, QStringLiteral("Lumora Cantonese Female"));
}

struct RoleCase {
    const char* name;
    QString text;
    QString spoken;
};

class WorkerRole : public Worker, public ::testing::WithParamInterface<RoleCase> {};

// A role that cannot be given a voice is no error. If the role number is one that exists, the mark
// is removed and the current voice reads on; a number that does not exist stays in the text and is
// spoken.
TEST_P(WorkerRole, LeavesTheVoiceAsItIs)
{
    RecordingView view(GetParam().text);
    read(view);
    EXPECT_TRUE(engine.calls(Op::SelectVoice).empty());
    const auto purges = engine.calls(Op::SpeakPurge);
    ASSERT_EQ(purges.size(), 1u);
    EXPECT_EQ(purges[0].text, GetParam().spoken);
    EXPECT_EQ(purges[0].voice, 0);
}

// In the last case role 4 comes first and has no voice. Role 2 does have one, but it is not the
// first role of the segment, so its mark is read as text and causes no switch.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerRole,
    ::testing::Values(RoleCase{"role_without_voice", QStringLiteral("【角色4】你好。"), QStringLiteral("你好。")},
                      RoleCase{"voice_not_installed", QStringLiteral("【角色5】你好。"), QStringLiteral("你好。")},
                      RoleCase{"role_seven_is_text", QStringLiteral("【角色7】你好。"), QStringLiteral("【角色7】你好。")},
                      RoleCase{"other_role_stays", QStringLiteral("【角色4】你【角色2】好。"),
                               QStringLiteral("你【角色2】好。")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worker, CantoneseVoiceByNameConvertsAndOtherCaseDoesNot)
{
    const QString backend = QStringLiteral("speech-dispatcher");
    // The two names differ in letter case alone and the other fields are alike, so a different
    // result can come only from the comparison of the name. Unlike the lookup of role voices, this
    // comparison minds the case: the first voice gets "廣播。", the second "广播。".
    FakeSpeechEngine named({{QStringLiteral("Sin-Ji_Full_22kHz"), QString(), QStringLiteral("female"), backend},
                            {QStringLiteral("sin-ji_full_22khz"), QString(), QStringLiteral("female"), backend}},
                           &clock);
    VoiceCatalogue namedVoices(named.voices());
    for (int voice : {0, 1}) {
        RecordingView view(QStringLiteral("广播。"));
        namedVoices.setCurrentIndex(voice);
        TtsContext c = context(view);
        // Engine and catalogue are replaced together. The voice index is used with both, so mixing
        // one of these with one of the fixture's would make it point at another voice.
        c.engine = &named;
        c.voices = &namedVoices;
        Tts(c, state.beginWorker()).Execute();
    }
    EXPECT_EQ(named.spokenTexts(), (QStringList{QStringLiteral("廣播。"), QStringLiteral("广播。")}));
}

TEST_F(Worker, BlankAfterMarksIsDroppedInCaretModeButSpokenInRangeMode)
{
    RecordingView caret(QStringLiteral("你好。【角色1】"));
    read(caret);
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("你好。")});
    ASSERT_EQ(reports.all().size(), 2u);
    // The segment has a report but no spoken text, which tells a segment that was dropped from one
    // where an empty string was handed to the engine.
    EXPECT_FALSE(reports.all()[1].spoken.has_value());

    RecordingView range(QStringLiteral("你好。【角色1】"));
    range.selectRange(0, range.textLength());
    read(range, ReadMode::Range);
    // Once the role mark is removed nothing is left, yet in range mode the empty text is still
    // handed over and recorded as a second speech.
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好。"), QString()}));
}

TEST_F(Worker, TheWaitsAfterSpeechAreShortenedOnceByTheOutputsLatency)
{
    // Speech is heard 40 ms after it is handed over: the first wait after each speech is 40 ms shorter, so that
    // the silence heard is the table's. Before any speech, and for a second wait, nothing is taken off; a
    // segment without a pause leaves it to the "※" wait of the next.
    engine.setOutputLatencyMs(40);
    RecordingView view(QStringLiteral("※你好，世界。※再见！※谢谢"));
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好，"), QStringLiteral("世界。"),
                                                 QStringLiteral("再见！"), QStringLiteral("谢谢")}));
    // Step by step: 900 before any speech in full, 30 of speech, the comma 400 - 40 = 360, 30 of
    // speech, the full stop 800 - 40 = 760. The next "※" is the second wait after that speech, so
    // 900 in full, then 30 of speech. "！" has a delay of 0 and waits for nothing, so the following
    // "※" takes the reduction, 900 - 40 = 860. "谢谢" takes 20 and has no pause.
    EXPECT_EQ(sleeps(), (std::vector<std::uint32_t>{900, 30, 360, 30, 760, 900, 30, 860, 20}));
    EXPECT_EQ(reports.all()[1].pauseMs, 800) << "the report keeps the table's pause";
}

TEST_F(Worker, MarkPauseIsWaitedOnceHoweverManyMarks)
{
    RecordingView view(QStringLiteral("你※好。※再※见※"));
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好。"), QStringLiteral("再见")}));
    // Three marks in the second segment still give a single 900. Wherever a mark stands in a
    // segment, its wait comes before the speech: in "你※好。" it does not split the two characters.
    // The last segment ends with the text, without a pause character, so no wait follows its 20
    // ms.
    EXPECT_EQ(sleeps(), (std::vector<std::uint32_t>{900, 30, 800, 900, 20}));
}

TEST_F(Worker, DatePlaceholderUsesTheClock)
{
    // The fixture's date type 1 writes year, month and day. The day comes from the fake clock, so
    // the expected text does not depend on when the test runs.
    RecordingView view(QStringLiteral("今天是%Date%。"));
    read(view);
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("今天是2026-03-14。")});
}

struct DateNameCase {
    const char* name;
    QString text;
    int dateType;
    int voice;
    QString spoken;
};

class WorkerDateNames : public Worker, public ::testing::WithParamInterface<DateNameCase> {};

// The process runs under an English locale: a Chinese voice still says Chinese day and month names, also when a
// role mark in the segment switches to it; an English voice says the locale's.
TEST_P(WorkerDateNames, AChineseVoiceSaysChineseNamesWhateverTheLocale)
{
    const DateNameCase& c = GetParam();
    config.setDateType(c.dateType);
    RecordingView view(c.text);
    voices.setCurrentIndex(c.voice);
    engine.selectVoice(c.voice);
    state.readMode = ReadMode::Caret;
    state.singleReading = true;
    TtsContext ctx = context(view);
    ctx.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    Tts(std::move(ctx), state.beginWorker()).Execute();
    EXPECT_EQ(engine.spokenTexts(), QStringList{c.spoken});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerDateNames,
    ::testing::Values(
        DateNameCase{"weekday_mandarin", QStringLiteral("今天%Date%。"), 6, 0, QStringLiteral("今天周六。")},
        DateNameCase{"month_mandarin", QStringLiteral("%Date%。"), 7, 1, QStringLiteral("三月。")},
        DateNameCase{"full_date_cantonese", QStringLiteral("%Date%。"), 8, 2,
                     QStringLiteral("2026年03月14日 星期六。")},
        DateNameCase{"role_mark_to_a_chinese_voice", QStringLiteral("【角色2】%Date%。"), 6, 4,
                     QStringLiteral("周六。")},
        DateNameCase{"english_voice_keeps_the_locale", QStringLiteral("%Date%."), 7, 4, QStringLiteral("March.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worker, PauseDataChangedDuringTheReadingAppliesFromTheNextSegment)
{
    RecordingView view(QStringLiteral("甲。乙；丙。"));
    reports.onSegment = [this](const SegmentReport&) {
        // The new table knows "；" alone. With the old one "乙；丙。" would be a single segment, so the
        // cut after "；" shows that the table is fetched again for each segment and not kept from
        // the start of the reading.
        config.setPauses(PauseTable::getdelaystring({{QStringLiteral("分号"), QStringLiteral("；"), 600, true}}), 900);
    };
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("甲。"), QStringLiteral("乙；"), QStringLiteral("丙。")}));
}

TEST_F(Worker, EditsDuringTheReadingAreSeen)
{
    RecordingView view(QStringLiteral("你好。再见。"));
    reports.onSegment = [&view](const SegmentReport& r) {
        // The edit is made once, after the first segment. The first three characters stay the
        // same, so position 3, where the reading goes on, is the start of the new sentence.
        if (r.start == 0)
            view.setText(QStringLiteral("你好。欢迎光临。"));
    };
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好。"), QStringLiteral("欢迎光临。")}));
}

TEST_F(Worker, RangeModeReadsTheCapturedSelection)
{
    RecordingView view(QStringLiteral("你好。再见。谢谢。"));
    view.selectRange(3, 6);
    read(view, ReadMode::Range);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("再见。"), QStringLiteral("谢谢。")}));
    const QStringList events = view.events();
    // The highlight uses positions in the whole text: start of the range plus offset within it,
    // here 3 + 0 and 3 + 3.
    EXPECT_TRUE(events.contains(QStringLiteral("select 3 3")));
    EXPECT_TRUE(events.contains(QStringLiteral("select 6 3")));
    EXPECT_EQ(state.rangeStart.load(), 3);
    EXPECT_EQ(state.rangeText(), QStringLiteral("再见。谢谢。"));
    // The offset counts within the range and ends at its length, 6, and not at the text position
    // 9.
    EXPECT_EQ(state.rangeOffset.load(), 6);
}

// A NUL in the text is a blank to the engine, never the end of what it is given to say.
TEST_F(Worker, NulIsReadAsABlank)
{
    // The NUL is joined on as a QChar, which keeps it inside the string and counted in its length.
    // It is replaced by a blank, so the characters behind it are still spoken.
    RecordingView view(QStringLiteral("你好") + QChar(u'\0') + QStringLiteral("再见。谢谢。"));
    read(view);
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好 再见。"), QStringLiteral("谢谢。")}));
}

TEST_F(Worker, EngineFailureEndsTheReadingAndRunsTheEndSteps)
{
    engine.setSpeakResult(false);
    RecordingView view(QStringLiteral("你好。再见。"));
    read(view);
    // The engine notes the text even when it then reports failure, so the first segment appears
    // here. The second does not, because the reading ends at once.
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("你好。")});
    EXPECT_EQ(reports.all().back().error, SegmentError::Speech);
    EXPECT_FALSE(state.readingBusy());
    EXPECT_EQ(view.enableCount(), 1);
}

TEST_F(Worker, StopTakesEffectAfterTheSegmentAndSkipsItsPause)
{
    RecordingView view(QStringLiteral("你好。再见。谢谢。"));
    ASSERT_NO_FATAL_FAILURE(startHeld(view));
    // The stop is requested while the engine is still holding the first segment. The speech is not
    // cut off; the request is looked at after the segment is done.
    state.requestStop();
    engine.releaseSpeech();
    ASSERT_TRUE(state.waitForWorkers(5000));
    EXPECT_EQ(engine.spokenTexts(), QStringList{QStringLiteral("你好。")});
    const std::vector<std::uint32_t> waited = sleeps();
    EXPECT_EQ(std::count(waited.begin(), waited.end(), 800u), 0) << "a pause is not waited once stop is requested";
    // The segment was spoken to its end, so the caret moves behind it and a later reading goes on
    // with the next sentence.
    EXPECT_EQ(view.caretPosition(), 3); // behind the segment spoken
    EXPECT_FALSE(state.readingBusy());
    EXPECT_EQ(view.enableCount(), 1);
}

TEST_F(Worker, SecondWorkerWaitsForTheFirstAndIsNotUndoneByIt)
{
    RecordingView view(QStringLiteral("你好。再见。"));
    ASSERT_NO_FATAL_FAILURE(startHeld(view));

    // Stop, then read from the start: the hotkey that restarts a reading.
    state.requestStop();
    state.setReadingBusy(false);
    const ReadingTicket second = state.beginWorker();
    // A new ticket begins without a stop request, while the first worker's request stays in force
    // for the first worker. With one shared flag the new reading would stop at once, or the old
    // one would run on.
    EXPECT_FALSE(second.stopRequested());
    workers.start(context(view), second);
    // The second waits at the reading lock: a second speak would come at once if it did not.
    EXPECT_FALSE(engine.waitForCalls(Op::SpeakPurge, 2, 100));
    EXPECT_EQ(engine.calls(Op::SpeakPurge).size(), 1u);
    // Holding is switched off before the release, or the second worker's speech would be held in
    // its turn and the wait below would run out.
    engine.holdSpeech(false);
    engine.releaseSpeech();
    ASSERT_TRUE(state.waitForWorkers(5000));

    // The first finished its segment (its speech was not purged by the second) and ended; the second
    // read on from the caret it left.
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("你好。"), QStringLiteral("再见。")}));
    for (const SegmentReport& r : reports.all()) {
        EXPECT_EQ(r.error, SegmentError::None) << segmentErrorName(r.error).toStdString();
    }
    EXPECT_EQ(view.enableCount(), 1); // only the second worker enabled the controls
    EXPECT_FALSE(state.readingBusy());
}

TEST(ReadingStateTest, EndStepsOfAnOldWorkerLeaveANewReadingAlone)
{
    ReadingState state;
    const ReadingTicket old = state.beginWorker();
    state.requestStop();
    EXPECT_TRUE(old.stopRequested());
    state.setReadingBusy(false);
    state.setReadingBusy(true); // a loop reading starts its passes at the next tick
    // The old worker's time of ending is recorded, but the result is false and the busy flag
    // stays: that flag belongs to the newer reading by now. The caller can tell from the result
    // whether the end steps are its own to run.
    EXPECT_FALSE(state.finishWorker(old, QTime(10, 0)));
    EXPECT_TRUE(state.readingBusy());
    EXPECT_EQ(state.lastReadingEnd(), QTime(10, 0));

    const ReadingTicket pass = state.beginWorker();
    // Beginning a worker clears the stop request for the state as a whole. As this ticket is the
    // current one, finishing it returns true and clears the busy flag.
    EXPECT_FALSE(state.stopRequested());
    EXPECT_TRUE(state.finishWorker(pass, QTime(10, 1)));
    EXPECT_FALSE(state.readingBusy());
}

namespace {
/** A clock whose sleeps wake up early: each covers a little more than half of what was asked. */
class EarlyClock final : public Clock {
public:
    explicit EarlyClock(std::uint32_t start) : m_ticks(start) {}
    QDateTime now() const override { return {}; }
    std::uint32_t ticks() const override { return m_ticks; }
    void sleepMs(std::uint32_t ms) override
    {
        ++calls;
        // The added 1 keeps time moving: half of 1 ms rounds down to 0 and a waiting loop would
        // not end. No sleep lasts longer than asked, either. Asked each time for the rest, 1000 ms
        // goes 501, 250, 125, 63, 31, 16, 8, 4, 2, which adds up to exactly 1000.
        m_ticks += ms / 2 + 1;
    }
    int calls = 0;

private:
    std::uint32_t m_ticks;
};
} // namespace

// A stop request ends a pause at once, however long it is: a ten-minute "※" pause on the real clock.
TEST(DelayMs, AStopRequestEndsTheWait)
{
    std::atomic<bool> stop{false};
    QElapsedTimer timer;
    timer.start();
    std::thread stopper([&] {
        // Gives the main thread time to get into the pause, so that the stop arrives in the middle
        // of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    delayMs(SystemClock::instance(), 10 * 60 * 1000, &stop);
    const qint64 waited = timer.elapsed();
    stopper.join();
    // The limit is far above the 50 ms, to allow for a busy machine, and far below the ten
    // minutes.
    EXPECT_LT(waited, 2000) << "the pause ran on after the stop";
    std::printf("[figure] a ten-minute pause stopped after 50 ms ended after %lld ms\n", (long long)waited);

    FakeClock fake(QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 0);
    delayMs(fake, 1000, &stop);
    EXPECT_TRUE(fake.sleeps().empty()) << "nothing is waited once stop is set";
    stop = false;
    delayMs(fake, 1000, &stop);
    // The same flag, cleared again, lets the full time be waited, so the empty list above was due
    // to the stop and not to the fake clock.
    EXPECT_EQ(fake.sleeps(), std::vector<std::uint32_t>{1000});
}

TEST(DelayMs, WaitsTheWholeTimeAcrossTheCounterWrap)
{
    // The tick counter has 32 bits and starts again at 0. From 0xFFFFFF00 there are 256 ticks to
    // the wrap, so the wait ends at 1000 - 256 = 744, a smaller number than the start. Comparing
    // against an end time would go wrong there; the difference of the two still gives 1000.
    for (std::uint32_t start : {0u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
        EarlyClock clock(start);
        delayMs(clock, 1000);
        EXPECT_EQ(tickDiff(clock.ticks(), start), 1000u) << start;
        // More than one sleep shows that the early wake-up was noticed and the rest waited for.
        EXPECT_GT(clock.calls, 1);
    }
    FakeClock fake(QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 0xFFFFFF00u);
    delayMs(fake, 1000);
    delayMs(fake, 0);
    // Neither 0 nor a negative time may reach the clock: as an unsigned number -5 would be a wait
    // of about 49 days. The single entry below belongs to the first call.
    delayMs(fake, -5);
    EXPECT_EQ(fake.sleeps(), std::vector<std::uint32_t>{1000});
}

TEST_F(Worker, ThroughTheWindowThreadEachSegmentCostsTwoRoundTripsAndDoesTheSame)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("第%1段，").arg(i) + (i % 3 == 2 ? QStringLiteral("\n") : QString());

    // The reading straight on the view, on this thread: what it does to the editor and what it says.
    RecordingView direct(text);
    read(direct);
    const QStringList spoken = engine.spokenTexts();
    const size_t segments = reports.all().size();
    ASSERT_GE(segments, 12u);

    // The same reading by a worker thread whose editor calls are carried out on this (the window) thread.
    RecordingView target(text);
    QObject window;
    QueuedReadingView view(&window, &target);
    engine.clearCalls();
    voices.setCurrentIndex(0);
    state.readMode = ReadMode::Caret;
    state.singleReading = true;
    workers.start(context(view), state.beginWorker());
    QElapsedTimer elapsed;
    elapsed.start();
    while ((reports.all().size() < 2 * segments || state.runningWorkers() > 0) && elapsed.elapsed() < 20000)
        view.serve(5);
    workers.join();
    ASSERT_EQ(reports.all().size(), 2 * segments);
    EXPECT_EQ(target.events(), direct.events());
    EXPECT_EQ(engine.spokenTexts(), spoken);
    // Two per segment, one to start (the first window) and four to end (past the last line end: the next
    // character that is no blank, the text's length, the caret put there, the controls enabled).
    std::printf("%d round trips to the window thread for %zu segments\n", view.roundTrips(), segments);
    EXPECT_LE(view.roundTrips(), int(2 * segments) + 5);
}
