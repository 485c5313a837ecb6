#pragma once

#include <optional>

#include "reading/readingworkers.h"
#include "reading/tts.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace lumora {

class Clock;
class CommandView;
class Prompter;
class ReadingConfig;
class ReadingState;
class ReadingView;
class SettingsFile;
class SpeechEngine;
class VoiceCatalogue;

/** Starts a reading worker; the default runs it on a thread of the commands' ReadingWorkers. */
using WorkerStarter = std::function<void(TtsContext, ReadingTicket)>;

/** What the reading commands work with; everything must outlive the controller. */
struct ReadingCommandsContext {
    CommandView* view = nullptr;       ///< the window's controls
    ReadingView* workerView = nullptr; ///< the editor as the worker reaches it (carried to the window thread)
    ReadingState* state = nullptr;
    ReadingConfig* config = nullptr;
    VoiceCatalogue* voices = nullptr;  ///< comb_temp
    SpeechEngine* engine = nullptr;    ///< SpVoice1
    SettingsFile* settings = nullptr;
    Prompter* prompter = nullptr;
    Clock* clock = nullptr;
    WorkerStarter startWorker;         ///< empty: workers().start
};

/**
 * The commands that start and stop readings: from the caret, from the start, from the bookmark (through
 * the worker), the current line and the selection (direct readings, spoken asynchronously), the loop
 * readings driven by the timer readcycled, Stop, the rate and volume sliders and the loop panel's
 * "设为默认". The handlers are named after the window's controls; the window wires its controls to them.
 */
class ReadingCommands : public QObject {
    Q_OBJECT
public:
    explicit ReadingCommands(ReadingCommandsContext context, QObject* parent = nullptr);

    /** Read from the caret (N1Click, "从此处朗读"). */
    void N1Click();
    /** SB_play: readingBusy := false, then N1Click. */
    void ToolButton9Click();
    /** SB_jexu: caret to the start, readingBusy := false, then N1Click. */
    void SB_jexuClick();
    /** Bookmark (N3Click): Lastposi := the caret's GB18030 offset, Line := the displayed line - 1. */
    void N3Click();
    /** Read from the bookmark (N41Click); the controls stay enabled. */
    void N41Click();
    /** Read the current displayed line at once (L1Click). */
    void L1Click();
    /** Read the selection at once (N2Click). */
    void N2Click();
    /** Loop the whole text, from the editor menu (N22Click) and from the toolbar (SB_repeat1Click). */
    void N22Click();
    void SB_repeat1Click();
    /** Loop the selection, from the editor menu (N36Click) and from the toolbar (ToolButton13Click). */
    void N36Click();
    void ToolButton13Click();
    /** Stop (SB_stopClick): every kind of reading returns to idle. */
    void SB_stopClick();

    /**
     * Ends the readings for good (the close command, the window going): the stop request raised, the
     * segment's speech cut, then every worker thread joined. The worker view must no longer wait for the
     * calling thread (QueuedReadingView::close).
     */
    void endWorkers();
    /** The threads the default starter runs the workers on. */
    ReadingWorkers& workers() { return m_workers; }

    /**
     * The rate slider TrackBar2 moved: the voice's rate, the editor focused. Every reading the commands start
     * begins at this rate again, whatever rate mark the reading before ended with.
     */
    void TrackBar2Change(int position);
    /** The volume slider TrackBar1 moved: the voice's volume, the editor focused. */
    void TrackBar1Change(int position);
    /**
     * "设为默认" (SpeedButton5Click): Readtimes and Intervaltime from the loop panel, then the
     * information "参数已设为默认！ ". A write that fails shows "Unable to write to <path>" and stops.
     */
    void SpeedButton5Click();

    /** btn_enable and btn_disable. */
    void btn_enable();
    void btn_disable();

    /** One tick of the loop timer: its three tests in order. */
    void readcycledTimer();
    /** The loop timer (1000 ms, off at start). */
    QTimer& readcycled() { return m_readcycled; }

    // --- interrupting a reading for a scheduled item (插播) ---
    /** A reading or a loop runs: a worker reads (and was not told to stop), or a loop waits between passes. */
    bool readingRunning() const;
    /** A worker is still reading (even one told to stop, which finishes its segment). */
    bool workerRunning() const;
    /**
     * Stops the running reading after its current segment, or holds a loop (mid-pass: after the segment;
     * between passes: at once), keeping where it goes on; the controls stay as they are. False when
     * nothing runs.
     */
    bool interruptReading();
    /** An interrupted reading waits to go on. */
    bool readingInterrupted() const { return m_resume.has_value(); }
    /**
     * Goes on with the interrupted reading: a worker reading from the segment after the last one spoken
     * (a loop's pass through the rest of its range), the loop with its pass count and interval as they
     * were. Nothing when no reading was interrupted, or Stop or a new reading came meanwhile.
     */
    void resumeReading();

    int loopCount() const { return m_loopCount; }
    int loopInterval() const { return m_loopInterval; }
    int loopPass() const { return m_loopPass; }
    qsizetype loopRangeStart() const { return m_loopRangeStart; }
    qsizetype loopRangeLength() const { return m_loopRangeLength; }

Q_SIGNALS:
    /** Stop ran (the button, a hotkey or the scheduled task): whatever else speaks should end too. */
    void stopClicked();

    /**
     * The status bar's note about the reading: the marks a worker read as text because it did not
     * understand them (readingtexts::marksReadAsText); empty when a new reading starts. Emitted on the
     * worker's thread for a mark.
     */
    void readingNote(const QString& note);
    /**
     * The status bar's note of a loop reading: "第 2/3 遍" while a pass reads, "第 2/3 遍，12 秒后继续"
     * between passes; empty when the loop is over or stopped. Emitted at each tick of readcycled.
     */
    void loopNote(const QString& note);

private:
    /** Where an interrupted reading goes on. */
    struct ResumePoint {
        bool loop = false;   // the loop timer was running
        bool worker = false; // a worker was reading
        ReadMode mode = ReadMode::Caret;
        bool singleReading = true;
    };

    /** Tells the commands' readingNote of the marks each segment read as text. */
    class NoteObserver final : public ReadingObserver {
    public:
        explicit NoteObserver(ReadingCommands& commands) : m_commands(commands) {}
        void segmentRead(const SegmentReport& report) override;

    private:
        ReadingCommands& m_commands;
    };

    bool voiceMissing();
    bool editorBlank() const;
    bool cantoneseVoice() const;
    void selectVoice();
    void gundong1();
    void readtxt();
    void startWorker();
    void startLoop();
    void directReading(QString text);
    qint64 msSinceLastReadingEnd() const;
    void updateLoopNote();

    ReadingCommandsContext m_ctx;
    NoteObserver m_noteObserver{*this}; // before the workers, which are joined first
    ReadingWorkers m_workers;
    QTimer m_readcycled;
    int m_loopCount = 0;
    int m_loopInterval = 0;
    int m_loopPass = 0;
    qsizetype m_loopRangeStart = 0;
    qsizetype m_loopRangeLength = 0;
    std::optional<ResumePoint> m_resume;
    std::optional<int> m_sliderRate; // the rate slider's position, once it has been reported
    QDateTime m_passStarted; // when the running pass began, to give lastReadingEnd (a time of day) its date
};

} // namespace lumora
