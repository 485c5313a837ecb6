#include "common/clock.h"

#include <chrono>
#include <thread>

namespace lumora {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

std::uint32_t SystemClock::ticks() const
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace lumora
