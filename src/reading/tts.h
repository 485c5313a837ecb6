#pragma once

#include <atomic>

#include "reading/pausedata.h"
#include "reading/readingstate.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace lumora {

class Clock;
class ReadingConfig;
class ReadingView;
class SpeechEngine;
class VoiceCatalogue;

/**
 * Waits ms milliseconds on clock's tick counter; the counter's wrap-around neither shortens nor
 * lengthens the wait. Nothing for ms <= 0. When stop is given, the wait ends as soon as it is set.
 */
void delayMs(Clock& clock, int ms, const std::atomic<bool>* stop = nullptr);

/** Why the worker ended the reading at a segment. */
enum class SegmentError {
    None,
    Speech, ///< the engine failed
};

/** The name of an error as lumora-cli prints it: "speech"; empty for None. */
QString segmentErrorName(SegmentError error);

/** What the worker did with one segment it cut. */
struct SegmentReport {
    qsizetype start = 0;            ///< the segment's position in the editor (UTF-16 units)
    qsizetype length = 0;           ///< its length, marks included
    QString text;                   ///< the segment as it stands in the text
    std::optional<QString> spoken;  ///< what was handed to the engine; none when it was dropped as blank
    int markPauseMs = 0;            ///< the "※" wait before it
    int pauseMs = 0;                ///< the wait after it
    int rate = 0;                   ///< the engine's rate when it was spoken
    QString voice;                  ///< the description of the voice in use when it was spoken
    /** Rate or role marks that were not understood (【语速快】): read as the text they are, as they stand. */
    QStringList marksReadAsText;
    SegmentError error = SegmentError::None;
};

/** Told of each segment as the worker finishes it, on the worker's thread. */
class ReadingObserver {
public:
    virtual ~ReadingObserver() = default;
    /** After the segment's speech and its pause (or its failure). */
    virtual void segmentRead(const SegmentReport& report) = 0;
    /** After the end steps. */
    virtual void readingEnded() {}
};

/** What a worker works with; everything must outlive it. */
struct TtsContext {
    SpeechEngine* engine = nullptr;
    ReadingView* view = nullptr;
    ReadingState* state = nullptr;
    ReadingConfig* config = nullptr;
    VoiceCatalogue* voices = nullptr; ///< comb_temp: its current entry is the voice in use
    Clock* clock = nullptr;
    ReadingObserver* observer = nullptr;
    QLocale locale = QLocale::system(); ///< for the date types that use the system's names and formats
};

/**
 * The reading worker. Before it is made, the command has selected the voice on the engine (and made
 * it current in the catalogue), set readMode and singleReading, and called ReadingState::beginWorker
 * for the ticket. The worker holds readingLock from its start to its end, reads segment by segment in
 * the ticket's mode until the text or range ends, the engine fails or the ticket's
 * stop request is seen (at the top of each segment and before it is spoken), then runs its end steps.
 */
class Tts {
public:
    /** Whether the worker was counted in the state (workerStarted) before it was made. */
    enum class Counted { No, Already };

    Tts(TtsContext context, ReadingTicket ticket, Counted counted = Counted::No);

    /** Runs the whole reading on the calling thread, end steps included (ReadingWorkers gives it a thread). */
    void Execute();

private:
    void readCaret();
    void readRange();
    bool processSegment(const ReadingSettings& settings, qsizetype start, const QString& text, int pauseMs,
                        bool caretMode);
    void report(const SegmentReport& report);
    void waitMs(int ms);

    TtsContext m_ctx;
    ReadingTicket m_ticket;
    QString m_voiceInUse;
    int m_currentLine = 0;
    int m_lastScrolledLine = 0;
    bool m_counted = false; // ReadingWorkers has counted the worker already
    int m_latencyCredit = 0; // of the output's latency after the last speech, what no wait has taken off yet
};

} // namespace lumora
