/*
 * The real clock: dates come from the wall clock, while ticks and waits use the steady clock, so
 * setting the system time does not stretch or cut a pause.
 */
#include "common/clock.h"

#include <algorithm>

#include <chrono>
#include <thread>

namespace lumora {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

std::uint32_t SystemClock::ticks() const
{
    using namespace std::chrono;
    // The cast keeps 32 bits, so the count wraps to 0 about every 49.7 days.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SystemClock::sleepMsUnless(std::uint32_t ms, const std::atomic<bool>& stop)
{
    // Short slices: a stop request ends a ten-minute pause as fast as a short one.
    constexpr std::uint32_t kSliceMs = 5;
    // A fixed end keeps oversleeping in one slice from adding up; 12 ms is ideally slept as 5, 5
    // and 2.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                                 std::chrono::milliseconds(kSliceMs)));
    }
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace lumora
