#pragma once

#include "common/clock.h"

#include <QDateTime>
#include <atomic>
#include <mutex>
#include <vector>

namespace lumora::test {

/**
 * A clock that moves only when told: sleepMs advances it at once and records the wait, so a test can
 * check every pause a worker took without waiting for it.
 */
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)),
                       std::uint32_t startTicks = 1000)
        : m_now(std::move(start)), m_ticks(startTicks)
    {
    }

    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    std::uint32_t ticks() const override { return m_ticks.load(); }
    void sleepMs(std::uint32_t ms) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_sleeps.push_back(ms);
        }
        advance(ms);
    }

    /** Moves the clock and the tick counter on by ms milliseconds. */
    void advance(std::uint32_t ms)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(ms);
        m_ticks += ms;
    }
    void setNow(const QDateTime& now)
    {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }
    void setTicks(std::uint32_t ticks) { m_ticks = ticks; }
    /** Every sleepMs request so far, in order. */
    std::vector<std::uint32_t> sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    std::atomic<std::uint32_t> m_ticks;
    std::vector<std::uint32_t> m_sleeps;
};

} // namespace lumora::test
