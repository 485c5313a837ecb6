#pragma once

#include <QDateTime>

#include <atomic>
#include <cstdint>

namespace lumora {

/**
 * Time as Lumora's logic sees it: the wall clock for dates and announcements and a millisecond tick
 * counter for waits. Tests replace it with FakeClock.
 */
class Clock {
public:
    virtual ~Clock() = default;
    /** The local date and time now. */
    virtual QDateTime now() const = 0;
    /** A millisecond tick counter; it may wrap around (32 bits), so compare with tickDiff. */
    virtual std::uint32_t ticks() const = 0;
    /** Sleeps the calling thread for about ms milliseconds (a fake clock advances instead). */
    virtual void sleepMs(std::uint32_t ms) = 0;
    /**
     * sleepMs(), ended early (within about 10 ms on the real clock) once stop is set; nothing when it
     * is set already. The default sleeps the whole time, as a fake clock that advances at once may.
     */
    virtual void sleepMsUnless(std::uint32_t ms, const std::atomic<bool>& stop)
    {
        if (!stop.load())
            sleepMs(ms);
    }
};

/** Milliseconds from earlier to later on a wrapping 32-bit tick counter. */
constexpr std::uint32_t tickDiff(std::uint32_t later, std::uint32_t earlier) { return later - earlier; }

/** The real clock: QDateTime::currentDateTime and a monotonic counter. */
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::uint32_t ticks() const override;
    void sleepMs(std::uint32_t ms) override;
    void sleepMsUnless(std::uint32_t ms, const std::atomic<bool>& stop) override;
    /** One instance for the whole program. */
    static SystemClock& instance();
};

} // namespace lumora
