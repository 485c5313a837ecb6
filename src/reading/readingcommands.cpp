#include "reading/readingcommands.h"

#include "settings/settingsfile.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "common/text.h"
#include "conversion/traditional.h"
#include "reading/commandview.h"
#include "reading/positiondisplay.h"
#include "reading/readingstate.h"
#include "reading/texts.h"
#include "speech/speechengine.h"
#include "voices/voicecatalogue.h"

#include <algorithm>
#include <climits>

namespace lumora {

ReadingCommands::ReadingCommands(ReadingCommandsContext context, QObject* parent)
    : QObject(parent), m_ctx(std::move(context))
{
    // A starter supplied in the context is kept; otherwise workers run on m_workers, which lives
    // as long as this object.
    if (!m_ctx.startWorker)
        m_ctx.startWorker = [this](TtsContext ctx, ReadingTicket ticket) { m_workers.start(std::move(ctx), std::move(ticket)); };
    m_readcycled.setObjectName(QStringLiteral("readcycled"));
    m_readcycled.setInterval(1000);
    connect(&m_readcycled, &QTimer::timeout, this, &ReadingCommands::readcycledTimer);
}

void ReadingCommands::endWorkers()
{
    // The order matters: the timer stops first so that no tick starts another worker, the stop
    // request is up before the speech is cut, and the join comes last because it waits for the
    // threads.
    m_readcycled.stop();
    m_ctx.state->requestStop();
    m_ctx.engine->speakPurge(QString());
    m_workers.join();
}

void ReadingCommands::NoteObserver::segmentRead(const SegmentReport& report)
{
    if (!report.marksReadAsText.isEmpty())
        Q_EMIT m_commands.readingNote(readingtexts::marksReadAsText(report.marksReadAsText));
}

// --- shared steps ---

bool ReadingCommands::voiceMissing()
{
    if (!text::isBlank(m_ctx.view->voiceBoxText()))
        return false;
    m_ctx.prompter->warning(readingtexts::noVoice());
    return true;
}

bool ReadingCommands::editorBlank() const { return text::isBlank(m_ctx.view->editorText()); }

bool ReadingCommands::cantoneseVoice() const
{
    return conversion::isCantoneseVoice(m_ctx.view->voiceBoxText(), m_ctx.voices->language(m_ctx.view->voiceBoxIndex()));
}

void ReadingCommands::selectVoice()
{
    const int index = m_ctx.view->voiceBoxIndex();
    // The catalogue and the engine are given the same index, so the language looked up and the
    // voice heard stay in step.
    m_ctx.voices->setCurrentIndex(index);
    m_ctx.engine->selectVoice(index);
}

void ReadingCommands::startWorker()
{
    // A rate mark holds to the end of its reading; the next one starts where the slider stands.
    if (m_sliderRate)
        m_ctx.engine->setRate(*m_sliderRate);
    ReadingTicket ticket = m_ctx.state->beginWorker();
    TtsContext context;
    context.engine = m_ctx.engine;
    context.view = m_ctx.workerView;
    context.state = m_ctx.state;
    context.config = m_ctx.config;
    context.voices = m_ctx.voices;
    context.clock = m_ctx.clock;
    context.observer = &m_noteObserver;
    Q_EMIT readingNote(QString());
    m_ctx.startWorker(std::move(context), std::move(ticket));
}

void ReadingCommands::gundong1()
{
    if (editorBlank())
        return;
    selectVoice();
    m_ctx.view->focusEditor();
    // Both modes are set before startWorker, since the worker may already be running when that
    // call returns.
    m_ctx.state->readMode = ReadMode::Caret;
    m_ctx.state->singleReading = true;
    startWorker();
}

void ReadingCommands::readtxt()
{
    selectVoice();
    m_ctx.view->focusEditor();
    // Taken before the worker starts, so that msSinceLastReadingEnd can date the end of this pass.
    // The read mode is left as startLoop set it.
    m_passStarted = m_ctx.clock->now();
    startWorker();
}

// --- worker readings ---

void ReadingCommands::N1Click()
{
    m_resume.reset(); // a new reading replaces an interrupted one
    if (editorBlank())
        return;
    if (voiceMissing())
        return;
    btn_disable();
    gundong1();
}

void ReadingCommands::ToolButton9Click()
{
    m_ctx.state->setReadingBusy(false);
    N1Click();
}

void ReadingCommands::SB_jexuClick()
{
    m_ctx.view->setCaretPosition(0);
    m_ctx.state->setReadingBusy(false);
    N1Click();
}

void ReadingCommands::N3Click()
{
    const QString textNow = m_ctx.view->editorText();
    const qint64 offset = text::gbOffset(textNow, m_ctx.view->caretPosition());
    SettingsFile& settings = *m_ctx.settings;
    // Lastposi is an int in the settings file; a caret beyond 2 GB of text cannot be stored.
    const int stored = offset > INT_MAX ? INT_MAX : int(offset);
    if (!settings.write(keys::Lastposi, stored)
        || !settings.write(keys::Line, positionDisplayLine(m_ctx.view->positionDisplay()) - 1)) {
        m_ctx.prompter->error(settings.writeFailureMessage());
    }
}

void ReadingCommands::N41Click()
{
    m_resume.reset();
    if (voiceMissing())
        return;
    const int lastposi = m_ctx.settings->readInt(keys::Lastposi);
    if (lastposi != 0) {
        const QString textNow = m_ctx.view->editorText();
        m_ctx.view->setCaretPosition(text::utf16PosForGbOffset(textNow, lastposi));
    }
    if (cantoneseVoice())
        m_ctx.view->convYyClick();
    gundong1();
}

// --- direct readings ---

void ReadingCommands::directReading(QString text)
{
    if (cantoneseVoice())
        text = conversion::toTraditional(text);
    if (text::isBlank(text))
        return;
    selectVoice();
    // Tells SB_stopClick to purge the engine, as there is no worker to see a stop request.
    m_ctx.state->workerReading = false;
    m_ctx.engine->speakAsync(text);
}

void ReadingCommands::L1Click()
{
    if (voiceMissing())
        return;
    if (m_ctx.state->readingBusy())
        return;
    directReading(m_ctx.view->displayedLine(positionDisplayLine(m_ctx.view->positionDisplay())));
}

void ReadingCommands::N2Click()
{
    if (voiceMissing())
        return;
    if (m_ctx.state->readingBusy())
        return;
    directReading(m_ctx.view->selectedText());
}

// --- loop readings ---

void ReadingCommands::N22Click()
{
    if (voiceMissing())
        return;
    if (editorBlank())
        return;
    // startLoop takes its range from the selection, so the whole text has to be selected before it
    // runs.
    m_ctx.view->selectAll();
    if (cantoneseVoice())
        m_ctx.view->convYyClick();
    startLoop();
}

void ReadingCommands::SB_repeat1Click()
{
    m_ctx.view->selectAll();
    if (editorBlank())
        return;
    if (voiceMissing())
        return;
    startLoop();
}

void ReadingCommands::N36Click()
{
    if (m_ctx.view->selectionLength() <= 0) {
        m_ctx.prompter->information(readingtexts::noSelection());
        return;
    }
    if (editorBlank())
        return;
    if (voiceMissing())
        return;
    if (cantoneseVoice())
        m_ctx.view->convYyClick();
    startLoop();
}

void ReadingCommands::ToolButton13Click()
{
    if (m_ctx.view->selectionLength() <= 0) {
        m_ctx.prompter->information(readingtexts::noSelection());
        return;
    }
    if (editorBlank())
        return;
    if (voiceMissing())
        return;
    startLoop();
}

void ReadingCommands::startLoop()
{
    m_resume.reset();
    m_loopCount = m_ctx.view->loopCountBox();
    m_loopInterval = m_ctx.view->loopIntervalBox();
    m_loopPass = 0;
    m_ctx.state->setReadingBusy(true);
    m_ctx.state->readMode = ReadMode::Range;
    m_ctx.state->singleReading = false;
    m_loopRangeLength = m_ctx.view->selectionLength();
    m_loopRangeStart = m_ctx.view->selectionStart();
    m_readcycled.start();
    updateLoopNote();
}

qint64 ReadingCommands::msSinceLastReadingEnd() const
{
    const QTime end = m_ctx.state->lastReadingEnd();
    // The -1 does not exceed an interval of 0 or more, so the timer goes on waiting.
    if (!end.isValid() || !m_passStarted.isValid())
        return -1;
    // The worker records only the time of day; the pass ended at the first such time after it began,
    // so a pass that ends just before midnight, and an interval of more than a day, still count right.
    QDateTime ended(m_passStarted.date(), end);
    // A pass begun at 23:58 with end time 00:01 is first dated to the same day, lies before its
    // start and moves to the next. The second of leeway keeps an end time just short of the start
    // from moving nearly 24 hours ahead.
    if (ended < m_passStarted.addSecs(-1))
        ended = ended.addDays(1);
    return ended.msecsTo(m_ctx.clock->now());
}

void ReadingCommands::readcycledTimer()
{
    ReadingState& state = *m_ctx.state;
    if (m_loopPass == 0 && state.readingBusy()) {
        btn_disable();
        m_loopPass = 1;
        readtxt();
    }
    if (!state.readingBusy() && m_loopPass >= m_loopCount) {
        m_readcycled.stop();
        btn_enable();
        updateLoopNote();
        return;
    }
    if (!state.readingBusy() && m_loopPass > 0 && m_loopPass < m_loopCount
        && msSinceLastReadingEnd() > qint64(m_loopInterval) * 1000) {
        ++m_loopPass;
        m_ctx.view->selectRange(m_loopRangeStart, m_loopRangeLength);
        state.setReadingBusy(true);
        readtxt();
    }
    updateLoopNote();
}

void ReadingCommands::updateLoopNote()
{
    if (!m_readcycled.isActive()) {
        Q_EMIT loopNote(QString());
        return;
    }
    if (m_ctx.state->readingBusy() || m_loopPass == 0) {
        Q_EMIT loopNote(readingtexts::loopPass(std::max(m_loopPass, 1), m_loopCount));
        return;
    }
    // Between passes: the next starts at the first tick after more than the interval has passed.
    const qint64 since = std::max<qint64>(msSinceLastReadingEnd(), 0);
    const qint64 left = std::max<qint64>((qint64(m_loopInterval) * 1000 - since + 999) / 1000, 1);
    Q_EMIT loopNote(readingtexts::loopWaiting(m_loopPass + 1, m_loopCount, left));
}

// --- stop, controls, sliders, loop panel ---

void ReadingCommands::SB_stopClick()
{
    m_resume.reset();
    m_ctx.state->setReadingBusy(false);
    btn_enable();
    if (m_ctx.state->workerReading)
        m_ctx.state->requestStop();
    // The empty purge silences the voice at once: a direct reading, and the worker's segment too, which
    // can be a long run without punctuation that would otherwise sound on for many seconds under music
    // already turned up again.
    m_ctx.engine->speakPurge(QString());
    m_readcycled.stop();
    updateLoopNote();
    Q_EMIT stopClicked();
}

// --- interrupting for a scheduled item ---

bool ReadingCommands::workerRunning() const { return m_ctx.state->runningWorkers() > 0; }

bool ReadingCommands::readingRunning() const
{
    return m_readcycled.isActive() || (workerRunning() && !m_ctx.state->stopRequested());
}

bool ReadingCommands::interruptReading()
{
    if (!readingRunning())
        return false;
    ReadingState& state = *m_ctx.state;
    ResumePoint point;
    point.loop = m_readcycled.isActive();
    point.worker = workerRunning() && !state.stopRequested();
    point.mode = state.readMode.load();
    point.singleReading = state.singleReading.load();
    if (point.loop)
        m_readcycled.stop();
    if (point.worker) {
        // Not a single reading for its end steps: the controls stay disabled until it goes on.
        state.singleReading = false;
        state.requestStop();
    }
    m_resume = point;
    return true;
}

void ReadingCommands::resumeReading()
{
    if (!m_resume)
        return;
    const ResumePoint point = *m_resume;
    m_resume.reset();
    ReadingState& state = *m_ctx.state;
    if (point.worker) {
        state.singleReading = point.singleReading;
        if (point.mode == ReadMode::Range) {
            // The worker recorded how far into its range it got: the rest of the pass is read as a range.
            const QString range = state.rangeText();
            const qint64 offset = state.rangeOffset.load();
            if (offset < range.size()) {
                state.readMode = ReadMode::Range;
                m_ctx.view->selectRange(state.rangeStart.load() + offset, range.size() - offset);
                state.setReadingBusy(true);
                readtxt();
            }
        } else {
            // The worker left the caret at the start of the segment after the last one it spoke.
            btn_disable();
            gundong1();
        }
    }
    if (point.loop)
        m_readcycled.start();
}

void ReadingCommands::btn_enable() { m_ctx.view->setReadingControlsEnabled(true); }

void ReadingCommands::btn_disable() { m_ctx.view->setReadingControlsEnabled(false); }

void ReadingCommands::TrackBar2Change(int position)
{
    m_sliderRate = position;
    m_ctx.engine->setRate(position);
    m_ctx.view->focusEditor();
}

void ReadingCommands::TrackBar1Change(int position)
{
    m_ctx.engine->setVolume(position);
    m_ctx.view->focusEditor();
}

void ReadingCommands::SpeedButton5Click()
{
    SettingsFile& settings = *m_ctx.settings;
    if (!settings.write(keys::Readtimes, m_ctx.view->loopCountBox())
        || !settings.write(keys::Intervaltime, m_ctx.view->loopIntervalBox())) {
        m_ctx.prompter->error(settings.writeFailureMessage());
        return;
    }
    m_ctx.prompter->information(readingtexts::defaultsSet());
}

} // namespace lumora
