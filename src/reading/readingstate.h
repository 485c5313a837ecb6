#pragma once

#include <QString>
#include <QTime>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace lumora {

/** How a worker reads: on from the caret, or the selection captured when it starts. */
enum class ReadMode { Caret = 0, Range = 1 };

/**
 * What one worker was started with: its own stop request and the number of the reading it belongs to.
 * A command that starts a new reading while the previous worker still finishes its segment gets a new
 * ticket, so the old worker still sees the stop made before the command, and its end steps leave the
 * new reading's state alone.
 */
struct ReadingTicket {
    std::uint64_t generation = 0;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    bool stopRequested() const { return stop && stop->load(); }
};

/**
 * The state shared by the window thread and the reading worker. Every field is read and written as a
 * whole value. readingLock lets one worker read at a time.
 */
class ReadingState {
public:
    ReadingState() = default;
    ReadingState(const ReadingState&) = delete;
    ReadingState& operator=(const ReadingState&) = delete;

    /**
     * A command starts a worker reading: workerReading := true, a fresh stop request (stopRequested
     * false), readingBusy := true. Returns the ticket to give the worker.
     */
    ReadingTicket beginWorker();

    /** Raises the stop request of the reading started last; its worker ends after its segment and pause. */
    void requestStop();
    /** The stop request of the reading started last. */
    bool stopRequested() const;

    /**
     * readingBusy. Setting it true (a loop reading about to start its passes) also claims the state for a
     * new reading: the end steps of a worker started before leave readingBusy and the controls alone.
     */
    void setReadingBusy(bool busy);
    bool readingBusy() const { return m_readingBusy.load(); }

    /**
     * The worker's end steps on the state: lastReadingEnd := now; and when no command has claimed the
     * state since ticket was given, readingBusy := false. Returns whether the state was still the
     * worker's (only then does a single reading enable the controls).
     */
    bool finishWorker(const ReadingTicket& ticket, const QTime& now);

    std::atomic<bool> workerReading{false};
    std::atomic<ReadMode> readMode{ReadMode::Caret};
    std::atomic<bool> singleReading{true};
    std::atomic<qint64> rangeStart{0};
    std::atomic<qint64> rangeOffset{0};

    /** The range captured by the worker in range mode. */
    QString rangeText() const;
    void setRangeText(const QString& text);

    /** When the last worker ended (invalid before any ended). */
    QTime lastReadingEnd() const;

    /** Held by a worker from its start to its end. */
    std::mutex readingLock;

    /** Workers counted from their creation to their end, for a caller that must outlive them. */
    void workerStarted();
    void workerEnded();
    /** Blocks until no worker runs or timeoutMs passes; true when none runs. */
    bool waitForWorkers(int timeoutMs) const;
    int runningWorkers() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_workersChanged;
    std::atomic<bool> m_readingBusy{false};
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QString m_rangeText;
    QTime m_lastReadingEnd;
    int m_workers = 0;
};

} // namespace lumora
