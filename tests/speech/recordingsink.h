#pragma once

#include "common/pcmsink.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace lumora::test {

/**
 * A PcmSink that keeps every sample and plays it on a model clock: what was written since the last
 * flush takes frames / (rate * speed) seconds from the first write, so drain waits that long (or
 * until a flush). speed 0 plays everything at once.
 */
class RecordingSink final : public PcmSink {
public:
    using Clock = std::chrono::steady_clock;

    explicit RecordingSink(double speed = 0, bool openResult = true) : m_speed(speed), m_openResult(openResult) {}

    bool open(int sampleRate, int channels) override
    {
        std::lock_guard lock(m_mutex);
        ++m_opens;
        m_rate = sampleRate;
        m_channels = channels;
        return m_openResult;
    }

    void write(const std::int16_t* samples, std::size_t frames) override
    {
        std::lock_guard lock(m_mutex);
        if (m_samples.size() == m_flushMark)
            m_playStart = Clock::now();
        if (m_firstWrite == Clock::time_point{})
            m_firstWrite = Clock::now();
        m_samples.insert(m_samples.end(), samples, samples + frames);
        ++m_writes;
        m_changed.notify_all();
    }

    bool drain() override
    {
        std::unique_lock lock(m_mutex);
        ++m_drains;
        const int flushes = m_flushes;
        for (;;) {
            if (m_flushes != flushes)
                return false;
            const Clock::time_point end = playedAt();
            if (Clock::now() >= end) {
                ++m_drainedToEnd;
                return true;
            }
            m_changed.wait_until(lock, end);
        }
    }

    void flush() override
    {
        std::lock_guard lock(m_mutex);
        ++m_flushes;
        m_flushMark = m_samples.size();
        m_changed.notify_all();
    }

    /** Every sample written, flushed or not. */
    std::vector<std::int16_t> samples() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    /** The samples written since the last flush. */
    std::vector<std::int16_t> samplesSinceFlush() const
    {
        std::lock_guard lock(m_mutex);
        return {m_samples.begin() + static_cast<std::ptrdiff_t>(m_flushMark), m_samples.end()};
    }
    std::size_t frameCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }
    int flushes() const
    {
        std::lock_guard lock(m_mutex);
        return m_flushes;
    }
    int opens() const
    {
        std::lock_guard lock(m_mutex);
        return m_opens;
    }
    int rate() const
    {
        std::lock_guard lock(m_mutex);
        return m_rate;
    }
    int channels() const
    {
        std::lock_guard lock(m_mutex);
        return m_channels;
    }
    /** When the first sample arrived (epoch when none has). */
    Clock::time_point firstWrite() const
    {
        std::lock_guard lock(m_mutex);
        return m_firstWrite;
    }
    /** Forgets when the first sample arrived, for the next measurement. */
    void clearFirstWrite()
    {
        std::lock_guard lock(m_mutex);
        m_firstWrite = {};
    }
    /** True once everything written since the last flush has been played on the model clock. */
    bool playedAll() const
    {
        std::lock_guard lock(m_mutex);
        return Clock::now() >= playedAt();
    }
    /** Blocks until at least frames samples have been written in all, or timeout passes; true if so. */
    bool waitForFrames(std::size_t frames, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_samples.size() >= frames; });
    }

private:
    Clock::time_point playedAt() const
    {
        const std::size_t pending = m_samples.size() - m_flushMark;
        if (m_speed <= 0 || pending == 0 || m_rate <= 0)
            return m_playStart;
        const auto seconds = static_cast<double>(pending) / (m_rate * m_speed);
        return m_playStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    double m_speed;
    bool m_openResult;
    std::vector<std::int16_t> m_samples;
    std::size_t m_flushMark = 0;
    Clock::time_point m_playStart{};
    Clock::time_point m_firstWrite{};
    int m_rate = 0;
    int m_channels = 0;
    int m_opens = 0;
    int m_writes = 0;
    int m_drains = 0;
    int m_drainedToEnd = 0;
    int m_flushes = 0;
};

} // namespace lumora::test
