// Benchmark: the worker's cost per segment at the start and at the end of a 10 MB document. The speech
// takes no time, so what is measured is the worker and its view: fetching the window after the caret,
// cutting, the marks, the highlight and the caret.
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"

#include "common/text.h"
#include "reading/pausedata.h"
#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "reading/tts.h"
#include "voices/voicecatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace lumora;

namespace {

// Ends a benchmark run from inside the worker: each report lowers the counter, and the one that
// brings it to 0 asks the state to stop. The test is for exactly 0, so the stop is requested once,
// and a start value of 0 would not request it at all.
class StopAfter : public ReadingObserver {
public:
    StopAfter(ReadingState& state, int segments) : m_state(state), m_left(segments) {}
    void segmentRead(const SegmentReport&) override
    {
        ++read;
        if (--m_left == 0)
            m_state.requestStop();
    }
    // Counts reports after the stop request too, so the test notices a worker that reads on.
    int read = 0;

private:
    ReadingState& m_state;
    int m_left;
};

struct Measure {
    double microsPerSegment = 0;
    int segments = 0;
    qsizetype caretAfter = 0;
};

// Runs one reading with its own engine, clock and state; only the view is shared between runs, and
// the caret is set anew for each.
Measure readFrom(TextReadingView& view, qsizetype caret, int segments)
{
    test::FakeClock clock;
    test::FakeSpeechEngine engine;
    VoiceCatalogue voices(engine.voices());
    voices.setCurrentIndex(0);
    ReadingConfig config;
    ReadingSettings settings;
    settings.pauseTable = PauseTable::getdelaystring({{QStringLiteral("句号"), QStringLiteral("。"), 800, true},
                                                       {QStringLiteral("逗号"), QStringLiteral("，"), 400, true}});
    config.set(settings);
    ReadingState state;
    StopAfter observer(state, segments);
    const TtsContext c{.engine = &engine, .view = &view, .state = &state, .config = &config, .voices = &voices,
                       .clock = &clock, .observer = &observer};
    // Moved before the clock starts, so the jump to a far caret is not part of the cost.
    view.setCaret(caret);
    const auto begin = std::chrono::steady_clock::now();
    // Execute is called directly on this thread and returns when the worker ends, so the locals
    // that the context points to outlive it.
    Tts(c, state.beginWorker()).Execute();
    const auto end = std::chrono::steady_clock::now();
    Measure run;
    run.segments = observer.read;
    run.microsPerSegment = std::chrono::duration<double, std::micro>(end - begin).count() / observer.read;
    run.caretAfter = view.caretPosition();
    return run;
}

} // namespace

TEST(ReadingBenchmark, PerSegmentCostAtStartAndEndOfTenMegabytes)
{
    const QString line = QStringLiteral("欢迎光临本店，今日特价商品请到三楼选购。祝您购物愉快，谢谢惠顾！\n");
    QString text;
    const qint64 lineBytes = text::gbLength(line);
    // The division rounds down, so one more line makes the text at least 10 MB.
    const qint64 lines = 10 * 1024 * 1024 / lineBytes + 1;
    text.reserve(line.size() * lines);
    for (qint64 i = 0; i < lines; ++i)
        text += line;
    const qint64 bytes = text::gbLength(text);
    TextReadingView view(text);

    constexpr int kSegments = 5000;
    const Measure start = readFrom(view, 0, kSegments);
    // Counting three segments to a line, 5000 segments need about 1667 lines; five times that much
    // text is left, so the worker does not run out before the stop.
    const qsizetype nearEnd = text.size() - 5 * line.size() * kSegments / 3;
    const Measure end = readFrom(view, nearEnd, kSegments);

    // A run that ended early would make the averages incomparable, so it fails before they are
    // printed.
    ASSERT_EQ(start.segments, kSegments);
    ASSERT_EQ(end.segments, kSegments);
    EXPECT_GT(start.caretAfter, 0);
    EXPECT_GT(end.caretAfter, nearEnd);
    std::printf("document: %lld GB18030 bytes, %lld UTF-16 units\n", static_cast<long long>(bytes),
                static_cast<long long>(text.size()));
    std::printf("per-segment cost at the start: %.2f us, at the end: %.2f us, end/start ratio: %.2f\n",
                start.microsPerSegment, end.microsPerSegment, end.microsPerSegment / start.microsPerSegment);
}
