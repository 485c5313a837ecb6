/*
 * The signal handler sets a process-wide flag, and a 50 ms timer in the event loop turns it into
 * one callback. All watches share that flag, and constructing one clears it.
 */
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace lumora::cli {
namespace {

std::atomic<bool> g_raised{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onWatchedSignal(int) { g_raised.store(true); }

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    g_raised.store(false);
    m_previousInt = std::signal(SIGINT, onWatchedSignal);
    m_previousTerm = std::signal(SIGTERM, onWatchedSignal);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // m_told keeps later ticks quiet, since the flag stays raised.
        if (g_raised.load() && !m_told) {
            m_told = true;
            if (m_onInterrupt)
                m_onInterrupt();
        }
    });
    m_timer.start(50);
}

InterruptWatch::~InterruptWatch()
{
    m_timer.stop();
    // SIG_ERR reports a failed installation and is no handler to restore.
    std::signal(SIGINT, m_previousInt == SIG_ERR ? SIG_DFL : m_previousInt);
    std::signal(SIGTERM, m_previousTerm == SIG_ERR ? SIG_DFL : m_previousTerm);
}

bool InterruptWatch::interrupted() const { return g_raised.load(); }

} // namespace lumora::cli
