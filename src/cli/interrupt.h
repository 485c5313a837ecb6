#pragma once

#include <QTimer>

#include <functional>

namespace lumora::cli {

/**
 * Ctrl+C (SIGINT) and SIGTERM while long work runs in the event loop: the handler only raises a flag,
 * and a timer of the loop calls onInterrupt once, where it may cancel the work safely. The previous
 * handlers come back when the watch ends.
 */
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool interrupted() const;

private:
    std::function<void()> m_onInterrupt;
    QTimer m_timer;
    bool m_told = false;
    void (*m_previousInt)(int) = nullptr;
    void (*m_previousTerm)(int) = nullptr;
};

} // namespace lumora::cli
