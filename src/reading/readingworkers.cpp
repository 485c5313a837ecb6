#include "reading/readingworkers.h"

#include <algorithm>

namespace lumora {

ReadingWorkers::~ReadingWorkers() { join(); }

void ReadingWorkers::start(TtsContext context, ReadingTicket ticket)
{
    joinEnded();
    // Counted before the thread runs, so a caller that waits for the workers sees this one at once.
    context.state->workerStarted();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([context = std::move(context), ticket = std::move(ticket), ended]() mutable {
        Tts worker(std::move(context), std::move(ticket), Tts::Counted::Already);
        worker.Execute();
        ended->store(true);
    });
    m_threads.push_back(Thread{std::move(thread), std::move(ended)});
}

void ReadingWorkers::join()
{
    for (Thread& t : m_threads) {
        if (t.thread.joinable())
            t.thread.join();
    }
    m_threads.clear();
}

int ReadingWorkers::threads() const { return static_cast<int>(m_threads.size()); }

void ReadingWorkers::joinEnded()
{
    const auto ended = [](Thread& t) {
        if (!t.ended->load())
            return false;
        t.thread.join(); // its worker has returned from Execute: this does not wait
        return true;
    };
    m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(), ended), m_threads.end());
}

} // namespace lumora
