#include "speech/synthpool.h"

#include "speech/texts.h"

#include <algorithm>
#include <chrono>
#include <sched.h>

namespace lumora::speech {

int hardwareThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

int synthesizers(int cap)
{
    const int threads = hardwareThreads();
    return cap > 0 ? std::min(cap, threads) : threads;
}

struct SynthPool::Slot {
    enum class State { Waiting, Running, Done, Failed };
    State state = State::Waiting;
    std::size_t thread = 0;
    std::vector<std::int16_t> pcm;
    QString error;
};

struct SynthPool::Job {
    std::vector<SpeechTask> tasks;
    Prepare prepare;
    std::vector<Slot> slots;
    std::size_t window = 1;
    std::size_t next = 0;      ///< the next task to hand to a worker
    std::size_t delivered = 0; ///< the tasks whose sound the synthesis has taken
    bool cancelled = false;

    bool hasWork() const { return !cancelled && next < tasks.size() && next < delivered + window; }
    bool anyRunning() const
    {
        return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.state == Slot::State::Running; });
    }
};

SynthPool::SynthPool(SpeechWorkerFactory factory, int workers) : m_factory(std::move(factory))
{
    const auto count = static_cast<std::size_t>(std::max(workers, 1));
    m_running.assign(count, nullptr);
    m_stopAsked.assign(count, false);
    for (std::size_t i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { work(i); });
}

SynthPool::~SynthPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (std::size_t i = 0; i < m_running.size(); ++i)
            stopLocked(i);
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void SynthPool::stopLocked(std::size_t thread)
{
    if (m_running[thread] && !m_stopAsked[thread]) {
        m_stopAsked[thread] = true;
        m_running[thread]->stop();
    }
}

void SynthPool::work(std::size_t self)
{
    std::unique_ptr<SpeechWorker> worker;
    for (;;) {
        std::shared_ptr<Job> job;
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_stopping || std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto& j) { return j->hasWork(); });
            });
            if (m_stopping)
                return;
            // The oldest synthesis first: the draft begun first is finished first.
            job = *std::find_if(m_jobs.begin(), m_jobs.end(), [](const auto& j) { return j->hasWork(); });
            index = job->next++;
            job->slots[index].state = Slot::State::Running;
            job->slots[index].thread = self;
        }
        QString error;
        if (!worker) {
            worker = m_factory(self, &error);
            if (worker)
                m_sampleRate = worker->sampleRate();
        }
        std::vector<std::int16_t> pcm;
        bool ok = false;
        if (worker) {
            {
                std::lock_guard lock(m_mutex);
                m_running[self] = worker.get();
                // A cancel that came while the worker was being made.
                if (job->cancelled)
                    stopLocked(self);
            }
            ok = worker->speak(job->tasks[index], pcm, &error);
            bool stopped = false;
            {
                std::lock_guard lock(m_mutex);
                m_running[self] = nullptr;
                // A stop that came as the task ended leaves the worker unusable (its process killed): made anew.
                stopped = m_stopAsked[self];
                m_stopAsked[self] = false;
            }
            if (stopped && ok) {
                worker.reset();
            }
            if (ok && job->prepare && !job->prepare(pcm, &error)) {
                // The worker is fine; the sound could not be prepared.
                std::lock_guard lock(m_mutex);
                Slot& slot = job->slots[index];
                slot.state = Slot::State::Failed;
                slot.error = error;
                m_changed.notify_all();
                continue;
            }
        }
        if (!ok)
            worker.reset(); // a stopped or failed worker is made anew for the next task
        {
            std::lock_guard lock(m_mutex);
            Slot& slot = job->slots[index];
            slot.state = ok ? Slot::State::Done : Slot::State::Failed;
            slot.pcm = std::move(pcm);
            slot.error = error.isEmpty() && !ok ? speechtexts::speechWorkerFailed() : error;
        }
        m_changed.notify_all();
    }
}

bool SynthPool::run(const std::vector<SpeechTask>& tasks, const Deliver& deliver,
                    const std::function<bool()>& keepGoing, QString* error, bool* cancelled, std::size_t window)
{
    return run(tasks, Prepare(), deliver, keepGoing, error, cancelled, window);
}

bool SynthPool::run(const std::vector<SpeechTask>& tasks, const Prepare& prepare, const Deliver& deliver,
                    const std::function<bool()>& keepGoing, QString* error, bool* cancelled, std::size_t window)
{
    if (cancelled)
        *cancelled = false;
    if (tasks.empty())
        return true;
    auto job = std::make_shared<Job>();
    job->tasks = tasks;
    job->prepare = prepare;
    job->slots.resize(tasks.size());
    job->window = window > 0 ? window : 2 * m_threads.size();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
    }
    m_changed.notify_all();

    QString failure;
    bool stopped = false;
    for (std::size_t i = 0; i < tasks.size() && failure.isEmpty() && !stopped;) {
        std::vector<std::int16_t> pcm;
        {
            std::unique_lock lock(m_mutex);
            const bool ready = m_changed.wait_for(lock, std::chrono::milliseconds(20), [&] {
                const Slot::State s = job->slots[i].state;
                return s == Slot::State::Done || s == Slot::State::Failed;
            });
            if (!ready) {
                lock.unlock();
                stopped = keepGoing && !keepGoing();
                continue;
            }
            Slot& slot = job->slots[i];
            if (slot.state == Slot::State::Failed) {
                failure = slot.error;
                break;
            }
            pcm = std::move(slot.pcm);
            slot.pcm = {};
            job->delivered = i + 1;
        }
        m_changed.notify_all(); // the window has room for one more
        if (!deliver(i, pcm, &failure) && failure.isEmpty())
            stopped = true;
        else if (failure.isEmpty() && keepGoing && !keepGoing())
            stopped = true;
        ++i;
    }

    // Whatever of this synthesis still runs is stopped (a worker process is ended) and waited for, so that no
    // worker is busy with it once it has returned.
    {
        std::unique_lock lock(m_mutex);
        job->cancelled = true;
        for (const Slot& slot : job->slots) {
            if (slot.state == Slot::State::Running)
                stopLocked(slot.thread);
        }
        m_changed.wait(lock, [&] {
            for (const Slot& slot : job->slots) {
                if (slot.state == Slot::State::Running) {
                    stopLocked(slot.thread);
                    return false;
                }
            }
            return true;
        });
        m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), job));
    }
    m_changed.notify_all();
    if (stopped) {
        if (cancelled)
            *cancelled = true;
        if (error)
            *error = speechtexts::exportCancelled();
        return false;
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

} // namespace lumora::speech
