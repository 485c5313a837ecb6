#pragma once

#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "reading/readingworkers.h"
#include "reading/tts.h"
#include "timed/playoutscheduler.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class Clock;
class ReadingConfig;
class SpeechEngine;
class VoiceCatalogue;

/** A text read for an item, or why there is none. */
struct ItemText {
    std::optional<QString> text;
    QString error;
};

/** What the item player works with; everything must outlive it. */
struct ItemPlayerContext {
    Clock* clock = nullptr;
    SpeechEngine* engine = nullptr;   ///< the voice object the readings speak with
    ReadingConfig* config = nullptr;  ///< the pause data and the roles' voices
    VoiceCatalogue* voices = nullptr; ///< comb_temp
    /** The voice box's index (the voice of an item without its own). */
    std::function<int()> voiceBoxIndex;
    /** The draft's current text; nothing when there is no such draft. */
    std::function<std::optional<QString>(qint64 id)> draftText;
    /** The text of a text file, read as the editor would open it; empty: text::readTextFile. */
    std::function<ItemText(const QString& path)> fileText;
    /** Starts the time announcement's chime (returns at once). */
    std::function<void()> playChime;
    /**
     * Waits ms milliseconds on the window thread, then calls then (the chime's lead, the pause between
     * repeats); empty: the player's own timer. Tests advance the fake clock instead.
     */
    std::function<void(int ms, std::function<void()> then)> wait;
    /** Starts a worker; empty: a thread of the player's own ReadingWorkers. */
    std::function<void(TtsContext, ReadingTicket)> startWorker;
};

/**
 * Plays an item: its text read by a reading worker of its own (marks and pauses as in any reading), with
 * the item's voice or role and rate, as often as it repeats with its pause between; the time
 * announcement sounds the chime and speaks the phrase of the planned time 1.3 s later. The voice box's
 * voice and the rate in force before are set again afterwards, so the interrupted reading goes on as it
 * was. Stop cuts the speech at once.
 */
class ReadingItemPlayer final : public QObject, public ItemPlayer, private ReadingObserver {
    Q_OBJECT
public:
    /** From the start of the chime to the start of the voice, as for the time announcement. */
    static constexpr int kChimeLeadMs = 1300;

    explicit ReadingItemPlayer(ItemPlayerContext context, QObject* parent = nullptr);
    ~ReadingItemPlayer() override;

    void play(const ScheduleItem& item, const QDateTime& planned, Done done) override;
    void stop(const QString& reason) override;
    bool playing() const override { return bool(m_done); }

    /** The text being read for the item playing now. */
    QString text() const { return m_text; }

private:
    void segmentRead(const SegmentReport& report) override;
    void readingEnded() override;
    void wait(int ms);
    void afterWait();
    void startReading();
    void readingFinished();
    void finish(PlayOutcome outcome);
    int voiceFor(const ScheduleItem& item) const;

    ItemPlayerContext m_ctx;
    ReadingWorkers m_workers;
    ReadingState m_state;
    TextReadingView m_view;
    QTimer m_waitTimer;
    quint64 m_waitGeneration = 0; // a wait that stop() ended does nothing when it comes
    Done m_done;
    ScheduleItem m_item;
    QString m_text;
    int m_voice = -1;
    int m_savedRate = 0;
    int m_runsLeft = 0;
    bool m_reading = false;
    bool m_chimeFirst = false;
    bool m_chimeNext = false; // the wait ends with the chime, and the reading comes after its lead
    QString m_stopReason;
    std::atomic<int> m_error{0}; // a SegmentError of the worker
};

} // namespace lumora
