#pragma once

#include "timed/scheduleitem.h"
#include "timed/schedulestore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace lumora {

class Clock;

/** What the playout needs of the readings the window runs (the reading commands and their loop). */
class InterruptibleReading {
public:
    virtual ~InterruptibleReading() = default;
    /** A reading or a loop runs: a worker reads, or a loop waits between its passes. */
    virtual bool readingRunning() const = 0;
    /** A worker reads now (a loop waiting between passes has none). */
    virtual bool workerRunning() const = 0;
    /**
     * Stops the running reading after its current segment and holds a loop, keeping where each goes on.
     * Returns false when nothing runs.
     */
    virtual bool interruptReading() = 0;
    /** The interrupted reading's worker has ended: the voice is free. */
    virtual bool interruptedReadingStopped() const = 0;
    /** Goes on with the interrupted reading from the segment after the last one spoken, the loop as it was. */
    virtual void resumeReading() = 0;
};

/** How an item's playing ended. */
struct PlayOutcome {
    bool ok = true;
    QString reason; ///< why it failed
};

/** Plays one item: its text with its voice, rate and repeats, or the time announcement. */
class ItemPlayer {
public:
    virtual ~ItemPlayer() = default;
    using Done = std::function<void(PlayOutcome)>;
    /** Starts playing item for its planned time; done is called once, on the window thread, when it ends. */
    virtual void play(const ScheduleItem& item, const QDateTime& planned, Done done) = 0;
    /** Ends the item playing now; its done is called with the reason given. */
    virtual void stop(const QString& reason) = 0;
    virtual bool playing() const = 0;
};

/** The playout's settings. */
struct PlayoutConfig {
    /** A time passed by at most this much is still played; an older one is logged as missed. */
    int lateLimitSeconds = 60;
    /** How far back a start looks for times passed while the program was closed. */
    int lookBackHours = 24;
};

/**
 * The scheduled playout (定时播放): once a tick it finds the items' planned times that have come since
 * the last tick, plays each in turn and logs what became of it.
 *
 * - Items due together play one after the other, by planned time, then by id (the older item first).
 * - An interrupting item (插播) stops a running reading or loop after its current segment; the reading
 *   goes on from there once nothing is left to play. A waiting item (排队) plays when no worker reads: at
 *   the end of the reading, or between two passes of a loop, whose next pass then waits for it.
 * - A time found more than lateLimitSeconds late (the PC slept, the program was closed, the clock jumped)
 *   is logged as missed; of several times of one item found at once only the latest can play, so no burst
 *   of old items ever plays. A clock set back plays nothing twice.
 * - Items changed by another program (lumora-cli) are read again at the next tick.
 */
class PlayoutScheduler : public QObject {
    Q_OBJECT
public:
    /** The tick of the window's timer. */
    static constexpr int kTickMs = 250;
    /** A log row that could not be written is tried again this much later. */
    static constexpr int kLogRetryMs = 30000;

    PlayoutScheduler(Clock& clock, ScheduleStore& store, InterruptibleReading* reading, ItemPlayer& player,
                     PlayoutConfig config = {}, QObject* parent = nullptr);

    /** Reads the items and the log's last planned times and starts the timer. */
    void start();
    void stop();
    QTimer& timer() { return m_timer; }

    void setConfig(const PlayoutConfig& config) { m_config = config; }
    const PlayoutConfig& config() const { return m_config; }

    /** One tick: items re-read when another program changed them, the times come since the last tick. */
    void tick();
    /** Reads the items again (the window changed them through the same connection). */
    void reload();

    /** Queues the item to play now (the remote control's "play now"); false when there is no such item. */
    bool playNow(qint64 id);
    /**
     * Queues an item that is not stored (id 0: the remote control's text, file or draft) to play now, as
     * an interrupting item; it is logged as item 0.
     */
    void playAdHoc(ScheduleItem item);
    /** Stop (the window's 停止): the item playing and those queued end, logged as stopped; nothing resumes. */
    void stopPlaying();

    /** The items as last read. */
    const QList<ScheduleItem>& items() const { return m_items; }
    /** The item playing now, with its planned time, if any. */
    std::optional<ScheduleItem> current() const;
    QDateTime currentPlanned() const { return m_current ? m_current->planned : QDateTime(); }
    /** Log rows that could not be written yet (the file was busy); tried again at every tick. */
    int unsavedLogRows() const { return int(m_unsaved.size()); }
    /** Items waiting for their turn. */
    int queued() const { return int(m_queue.size()); }
    /** Something plays, waits for the reading to stop, or is queued. */
    bool busy() const { return m_current.has_value() || !m_queue.isEmpty(); }
    /** A reading was interrupted and waits to go on. */
    bool holdingReading() const { return m_interrupted; }
    /** Whether any enabled item still has a planned time today after now. */
    bool dueLaterToday() const;

Q_SIGNALS:
    /** An item began to play (after the interrupted reading stopped). */
    void itemStarted(const ScheduleItem& item, const QDateTime& planned);
    /** Rows were added to the play log (written to the file). */
    void logged(const QList<ScheduleLogEntry>& entries);
    /** The items were read again. */
    void itemsChanged();
    /** busy() changed. */
    void busyChanged(bool busy);

private:
    struct Due {
        ScheduleItem item;
        QDateTime planned;
    };
    void collect(const QDateTime& now);
    void advance();
    void startPlaying(Due due);
    void finished(PlayOutcome outcome);
    void log(const QList<ScheduleLogEntry>& entries);
    void writeLog();
    void enqueue(Due due);
    void noteBusy();
    QDateTime handledUntil(const ScheduleItem& item, const QDateTime& now);
    QString whatOf(const ScheduleItem& item) const;

    Clock& m_clock;
    ScheduleStore& m_store;
    InterruptibleReading* m_reading;
    ItemPlayer& m_player;
    PlayoutConfig m_config;
    QTimer m_timer;

    QList<ScheduleItem> m_items;
    QHash<qint64, QDateTime> m_handled;  // per item: its times up to here have been dealt with
    QHash<qint64, QDateTime> m_next;     // per item: its next planned time after m_handled (cached)
    QHash<qint64, QDateTime> m_lastLogged;
    qint64 m_dataVersion = -1;
    QDate m_prunedOn;

    QList<ScheduleLogEntry> m_unsaved; // log rows not yet written
    std::uint32_t m_retryTick = 0;     // when to try them again
    QList<Due> m_queue;
    std::optional<Due> m_current;
    QDateTime m_currentStarted;
    bool m_waitingForStop = false; // the reading was asked to stop; m_current waits for it
    bool m_interrupted = false;    // a reading was interrupted and goes on when the queue is empty
    bool m_busyShown = false;
};

} // namespace lumora
