#include "reading/tts.h"

#include "common/clock.h"
#include "common/logging.h"
#include "common/text.h"
#include "conversion/traditional.h"
#include "reading/marks.h"
#include "reading/pausedata.h"
#include "reading/readingview.h"
#include "speech/speechengine.h"
#include "voices/voicecatalogue.h"

#include <algorithm>
#include <mutex>

namespace lumora {

void delayMs(Clock& clock, int ms, const std::atomic<bool>* stop)
{
    if (ms <= 0)
        return;
    const auto wanted = static_cast<std::uint32_t>(ms);
    // Elapsed time is measured from here rather than added up. From tick 4294967290 to tick 10
    // after the wrap, 16 ms have passed, so a wait of 50 has 34 left.
    const std::uint32_t start = clock.ticks();
    // tickDiff counts across the counter's wrap; sleeping the rest again covers an early wake-up.
    for (std::uint32_t elapsed = 0; elapsed < wanted; elapsed = tickDiff(clock.ticks(), start)) {
        if (!stop) {
            clock.sleepMs(wanted - elapsed);
            continue;
        }
        if (stop->load())
            return;
        clock.sleepMsUnless(wanted - elapsed, *stop);
    }
}

namespace {

/** A voice language tag of Chinese: Mandarin, Cantonese or Chinese written as such (cmn, yue, zh-CN, zh_HK). */
bool isChineseLanguage(QStringView language)
{
    const QString tag = language.toString().toLower();
    return tag == u"zh" || tag == u"cmn" || tag == u"yue" || tag.startsWith(u"zh-") || tag.startsWith(u"zh_")
           || tag.startsWith(u"cmn-") || tag.startsWith(u"yue-");
}

} // namespace

QString segmentErrorName(SegmentError error)
{
    switch (error) {
    case SegmentError::None: return {};
    case SegmentError::Speech: return QStringLiteral("speech");
    }
    return {};
}

Tts::Tts(TtsContext context, ReadingTicket ticket, Counted counted)
    : m_ctx(std::move(context)), m_ticket(std::move(ticket)), m_counted(counted == Counted::Already)
{
}

void Tts::Execute()
{
    ReadingState& state = *m_ctx.state;
    if (!m_counted)
        state.workerStarted();
    std::unique_lock lock(state.readingLock);
    m_currentLine = 0;
    m_lastScrolledLine = 0;
    m_voiceInUse = m_ctx.voices->currentDescription();
    try {
        if (state.readMode.load() == ReadMode::Range)
            readRange();
        else
            readCaret();
    } catch (const std::exception& e) {
        // An error ends the reading (the user sees it stop); the end steps still run.
        qCWarning(lcReading, "the reading ended on an error: %s", e.what());
    } catch (...) {
        qCWarning(lcReading, "the reading ended on an unknown error");
    }

    // Called with readingLock still held, so a worker waiting for the lock starts only after this
    // one has been finished in the state.
    const bool stillOurs = state.finishWorker(m_ticket, m_ctx.clock->now().time());
    const bool single = state.singleReading.load();
    // Released before the view is called: that call may block on the window thread, and the next
    // worker need not wait for it.
    lock.unlock();
    if (stillOurs && single)
        m_ctx.view->enableControls();
    if (m_ctx.observer)
        m_ctx.observer->readingEnded();
    // Comes after the last use of the view and the observer, so the count does not drop while this
    // worker still needs them.
    state.workerEnded();
}

void Tts::readCaret()
{
    ReadingView& view = *m_ctx.view;
    // Each segment costs two calls to the window thread: showSegment before it is spoken, endSegment
    // (which also fetches the next window) after.
    ReadingView::CaretWindow at = view.caretWindow(kWindowBytes);
    while (!m_ticket.stopRequested()) {
        m_voiceInUse = m_ctx.voices->currentDescription();
        const ReadingSettings settings = m_ctx.config->snapshot();
        const qsizetype p = at.caret;
        const QString window = std::move(at.text);

        if (text::isBlank(window)) {
            // The reading ends when nothing but blanks follows; a blank run is skipped window by window.
            // Blank characters are one unit and one byte each, so whole blank windows are kWindowBytes units.
            const qsizetype after = p + window.size();
            const qsizetype next = window.isEmpty() ? -1 : view.nextNonBlank(after);
            if (next < 0) {
                view.setCaret(view.textLength());
                return;
            }
            view.setCaret(std::max(after, p + kWindowBytes * ((next - p) / kWindowBytes)));
            at = view.caretWindow(kWindowBytes);
            continue;
        }

        const SegmentCut cut = cutSegment(window, settings.pauseTable);
        const bool scroll = m_currentLine != m_lastScrolledLine;
        view.showSegment(p, cut.length, scroll);
        if (scroll)
            m_lastScrolledLine = m_currentLine;
        if (m_ticket.stopRequested())
            return;
        if (!processSegment(settings, p, window.left(cut.length), cut.pauseMs, true))
            return;
        ReadingView::SegmentEnd end = view.endSegment(p, p + cut.length, m_currentLine, kWindowBytes);
        if (end.lineCount < m_currentLine)
            return;
        m_currentLine = end.lineIndex;
        if (m_currentLine == end.lineCount - 1)
            m_currentLine = end.lineCount;
        at = std::move(end.next);
    }
}

void Tts::readRange()
{
    ReadingView& view = *m_ctx.view;
    ReadingState& state = *m_ctx.state;
    const qsizetype start = view.selectionStart();
    // The range is copied once: later edits change the text under the highlight but not what is
    // spoken.
    const QString range = view.selectedText();
    state.rangeStart = start;
    state.setRangeText(range);
    state.rangeOffset = 0;
    qsizetype offset = 0;
    while (!m_ticket.stopRequested()) {
        m_voiceInUse = m_ctx.voices->currentDescription();
        const ReadingSettings settings = m_ctx.config->snapshot();
        const QStringView window = readingWindow(range, offset);
        if (window.isEmpty())
            return;
        const SegmentCut cut = cutSegment(window, settings.pauseTable);
        if (m_ticket.stopRequested())
            return;
        view.selectRange(start + offset, cut.length);
        view.focusEditor();
        const qsizetype segmentStart = start + offset;
        offset += cut.length;
        // Already points past the segment while it is being spoken, which is why segmentStart was
        // taken before.
        state.rangeOffset = offset;
        if (!processSegment(settings, segmentStart, window.left(cut.length).toString(), cut.pauseMs, false))
            return;
    }
}

bool Tts::processSegment(const ReadingSettings& settings, qsizetype start, const QString& text, int pauseMs,
                         bool caretMode)
{
    SpeechEngine& engine = *m_ctx.engine;
    VoiceCatalogue& voices = *m_ctx.voices;
    SegmentReport r;
    r.start = start;
    r.length = text.size();
    r.text = text;

    QString s = text;

    // A mark with a typo (【语速快】, 【角色x】) is no mark: the reading goes on and reads it as the text it
    // is, and the report names it so that the user learns why it was heard.
    const marks::RateMark rate = marks::takeRateMark(s);
    if (rate.outcome == marks::MarkOutcome::Malformed)
        r.marksReadAsText.append(marks::markText(s, marks::kRateMark));
    if (rate.outcome == marks::MarkOutcome::Applied)
        engine.setRate(rate.value);

    const marks::RoleMark role = marks::takeRoleMark(s);
    if (role.outcome == marks::MarkOutcome::Malformed)
        r.marksReadAsText.append(marks::markText(s, marks::kRoleMark));
    if (role.outcome == marks::MarkOutcome::Applied) {
        const QString& name = settings.roleVoices[static_cast<size_t>(role.role - 1)];
        // A role without a voice, or whose voice is no longer installed, leaves the voice as it is (a removed
        // natural voice gives way to the espeak-ng voice of its language).
        const int index = name.isEmpty() ? -1 : voices.findForRole(name);
        if (index >= 0) {
            voices.setCurrentIndex(index);
            if (!engine.selectVoice(index)) {
                r.error = SegmentError::Speech;
                report(r);
                return false;
            }
            m_voiceInUse = voices.description(index);
        }
    }

    // The date after the role mark, in the language of the voice that says it: a Chinese voice says Chinese
    // day and month names (星期一, 一月) whatever the process's locale is.
    const QString language = voices.language(voices.findByDescription(m_voiceInUse));
    s = marks::replaceDate(s, settings.dateType, m_ctx.clock->now(),
                           isChineseLanguage(language) ? QLocale(QLocale::Chinese, QLocale::China) : m_ctx.locale);

    if (conversion::isCantoneseVoice(m_voiceInUse, language))
        s = conversion::toTraditional(s);

    r.rate = engine.rate();
    r.voice = m_voiceInUse;
    if (caretMode && text::isBlank(s)) {
        report(r);
        return true;
    }

    if (marks::hasPauseMark(s)) {
        waitMs(settings.markPauseMs);
        r.markPauseMs = std::max(settings.markPauseMs, 0);
        s = marks::removePauseMarks(s);
    }
    // The engines take C strings: a NUL would silently end the text there. It reads as the blank it is.
    s.replace(QChar(u'\0'), QLatin1Char(' '));
    r.spoken = s;
    if (!engine.speakPurge(s) && !s.isEmpty()) {
        // Stop silences the segment by a purge: the reading ends there, which is no speech failure.
        if (m_ticket.stopRequested())
            return false;
        r.error = SegmentError::Speech;
        report(r);
        return false;
    }
    if (!s.isEmpty())
        m_latencyCredit = std::max(engine.outputLatencyMs(), 0);
    if (pauseMs > 0) {
        waitMs(pauseMs);
        r.pauseMs = pauseMs;
    }
    report(r);
    return true;
}

void Tts::waitMs(int ms)
{
    // speakPurge returns once the speech has been heard to its end, but the next speech is heard only after
    // the output's buffer ahead of it: the waits before it are shortened by that once, so that the silence
    // heard is the wait's length.
    const int credit = std::clamp(m_latencyCredit, 0, std::max(ms, 0));
    // What one wait cannot use is kept for the next: with a credit of 120, a wait of 80 sleeps 0
    // and leaves 40, and a following wait of 200 sleeps 160.
    m_latencyCredit -= credit;
    delayMs(*m_ctx.clock, ms - credit, m_ticket.stop.get());
}

void Tts::report(const SegmentReport& report)
{
    if (m_ctx.observer)
        m_ctx.observer->segmentRead(report);
}

} // namespace lumora
