/*
 * Coordinates commands and workers under one mutex. beginWorker issues a ticket with a generation
 * number and a stop flag, and finishWorker compares that number with the current one before it
 * clears readingBusy. A separate count of workers lets a caller wait until none is left.
 */
#include "reading/readingstate.h"

#include <chrono>

namespace lumora {

ReadingTicket ReadingState::beginWorker()
{
    std::lock_guard lock(m_mutex);
    workerReading = true;
    // A new flag rather than a reset one: an older ticket shares the old flag, so a stop raised
    // there stays raised.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    ++m_generation;
    m_readingBusy = true;
    return ReadingTicket{m_generation, m_stop};
}

void ReadingState::requestStop()
{
    std::lock_guard lock(m_mutex);
    m_stop->store(true);
}

bool ReadingState::stopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stop->load();
}

void ReadingState::setReadingBusy(bool busy)
{
    std::lock_guard lock(m_mutex);
    // Clearing the flag keeps the running worker's ticket current. Setting it moves generation 4
    // to 5, so finishWorker with ticket 4 returns false and leaves busy set.
    if (busy)
        ++m_generation;
    m_readingBusy = busy;
}

bool ReadingState::finishWorker(const ReadingTicket& ticket, const QTime& now)
{
    std::lock_guard lock(m_mutex);
    // Recorded even for an outdated ticket.
    m_lastReadingEnd = now;
    if (ticket.generation != m_generation)
        return false;
    m_readingBusy = false;
    return true;
}

QString ReadingState::rangeText() const
{
    std::lock_guard lock(m_mutex);
    return m_rangeText;
}

void ReadingState::setRangeText(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_rangeText = text;
}

QTime ReadingState::lastReadingEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_lastReadingEnd;
}

void ReadingState::workerStarted()
{
    std::lock_guard lock(m_mutex);
    ++m_workers;
}

void ReadingState::workerEnded()
{
    {
        std::lock_guard lock(m_mutex);
        --m_workers;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    m_workersChanged.notify_all();
}

bool ReadingState::waitForWorkers(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_workersChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_workers == 0; });
}

int ReadingState::runningWorkers() const
{
    std::lock_guard lock(m_mutex);
    return m_workers;
}

} // namespace lumora
