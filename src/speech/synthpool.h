#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::speech {

/** One piece of a text for a worker to synthesize, with everything it needs to do it alone. */
struct SpeechTask {
    QByteArray utf8;       ///< the text as the engine reads it
    QByteArray voice;      ///< the engine's own voice
    bool markup = false;   ///< the text is SSML
    bool endPause = false; ///< ends with the sentence pause it has in the running text
    int wpm = 175;         ///< words per minute
    int volume = 100;      ///< 0 to 100
    bool phonemeInput = false; ///< text in [[ ]] is the engine's phoneme names (the Cantonese readings)
};

/**
 * A synthesizer that one thread of the pool owns: an engine process of its own (espeak-ng is not re-entrant), or
 * one session of an engine that allows one per thread.
 */
class SpeechWorker {
public:
    virtual ~SpeechWorker() = default;
    /**
     * Synthesizes task into pcm (mono s16 at sampleRate()), replacing what it held. False with the reason in error
     * when it failed or was stopped; a worker that failed is made anew for the next task.
     */
    virtual bool speak(const SpeechTask& task, std::vector<std::int16_t>& pcm, QString* error) = 0;
    /** Ends the running speak at once, from another thread (speak then returns false). */
    virtual void stop() = 0;
    virtual int sampleRate() const = 0;
};

/** Makes the worker of a thread of the pool (slot 0 to workers - 1); null with the reason in error when it cannot. */
using SpeechWorkerFactory = std::function<std::unique_ptr<SpeechWorker>(std::size_t slot, QString* error)>;

/** The hardware threads this process may run on (its CPU affinity), at least 1. */
int hardwareThreads();

/**
 * How many synthesizers an export uses: one for each hardware thread (the engine's own and hardware threads - 1
 * workers beside it), at most cap when cap > 0 (the setting "ExportThreads"); 1 is the engine's own alone.
 */
int synthesizers(int cap);

/**
 * Workers on threads of their own, shared by every synthesis of the process: a synthesis hands its tasks in
 * order and gets their sound back in the same order, while the workers take tasks of all the running syntheses
 * (several drafts exported side by side), oldest first. Each synthesis has a window of tasks in flight, so the
 * sound waiting to be joined stays bounded however long the text. Workers are made when first needed and kept.
 */
class SynthPool {
public:
    SynthPool(SpeechWorkerFactory factory, int workers);
    ~SynthPool(); ///< stops the workers and waits for their threads
    SynthPool(const SynthPool&) = delete;
    SynthPool& operator=(const SynthPool&) = delete;

    int workers() const { return static_cast<int>(m_threads.size()); }

    /** Takes the sound of task index, in task order; false with the reason in error ends the synthesis. */
    using Deliver = std::function<bool(std::size_t index, std::vector<std::int16_t>& pcm, QString* error)>;
    /**
     * Synthesizes tasks, delivering each one's sound in order on the calling thread. keepGoing is asked at least
     * every 20 ms on the calling thread; false cancels: the tasks of this synthesis still running are stopped and
     * none more is delivered. window: the tasks in flight at most (0: twice the workers). Returns false with the
     * reason in error on a failure or a cancel (cancelled is then set).
     */
    bool run(const std::vector<SpeechTask>& tasks, const Deliver& deliver, const std::function<bool()>& keepGoing,
             QString* error, bool* cancelled = nullptr, std::size_t window = 0);

    /**
     * What is done to a task's sound on the worker's thread before it is delivered (a resampling), so that it too
     * runs on every core; false with the reason in error fails the synthesis.
     */
    using Prepare = std::function<bool(std::vector<std::int16_t>& pcm, QString* error)>;
    bool run(const std::vector<SpeechTask>& tasks, const Prepare& prepare, const Deliver& deliver,
             const std::function<bool()>& keepGoing, QString* error, bool* cancelled = nullptr,
             std::size_t window = 0);

    /** The sample rate of the workers' sound: 0 until one was made. */
    int sampleRate() const { return m_sampleRate.load(); }

private:
    struct Job;
    struct Slot;
    void work(std::size_t self);
    /** Stops the worker of thread while it speaks (with the mutex held); it is made anew after. */
    void stopLocked(std::size_t thread);

    SpeechWorkerFactory m_factory;
    std::vector<std::thread> m_threads;
    std::vector<SpeechWorker*> m_running; ///< the worker of each thread while it speaks, for a cancel
    std::vector<bool> m_stopAsked;        ///< a thread's worker was stopped while it spoke
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_stopping = false;
    std::atomic<int> m_sampleRate{0};
};

} // namespace lumora::speech
