#pragma once

#include "reading/readingstate.h"
#include "reading/tts.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

/**
 * The threads of the reading workers, owned and joined. A command that restarts a reading while the
 * previous worker still finishes its segment starts a second thread beside it (the second waits for the
 * first at readingLock), so there may be more than one. A thread whose worker has ended is joined when
 * the next one starts; join() and the destructor join the rest. Only the window thread calls these.
 */
class ReadingWorkers {
public:
    ReadingWorkers() = default;
    ~ReadingWorkers();
    ReadingWorkers(const ReadingWorkers&) = delete;
    ReadingWorkers& operator=(const ReadingWorkers&) = delete;

    /** Runs a Tts worker over context and ticket on a thread of its own (counted in the state at once). */
    void start(TtsContext context, ReadingTicket ticket);

    /**
     * Waits for every worker thread to end and joins it. The caller has made them end: the stop request
     * raised, the engine's speech purged, and a view that no longer waits for this thread (see
     * QueuedReadingView::close and serve).
     */
    void join();

    /** Threads started and not yet joined (ended ones included). */
    int threads() const;

private:
    struct Thread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void joinEnded();

    std::vector<Thread> m_threads;
};

} // namespace lumora
