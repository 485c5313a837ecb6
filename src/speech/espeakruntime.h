#pragma once

#include <QString>
#include <QStringList>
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

/** Where synthesized sound goes while one text is synthesized on the espeak-ng thread. */
class SynthTarget {
public:
    virtual ~SynthTarget() = default;
    /**
     * Takes frames of mono s16 sound at the runtime's sample rate; textPosition is the furthest
     * character (1-based, in the UTF-8 text being synthesized) that the sound has reached, 0 when
     * unknown. Returns false to abort the synthesis.
     */
    virtual bool samples(const std::int16_t* frames, int count, int textPosition) = 0;
};

/** One piece of text for one espeak-ng voice. */
struct SynthPiece {
    QByteArray utf8;     ///< the text, UTF-8, zero-terminated by QByteArray
    QByteArray voice;    ///< espeak-ng voice name with variant, e.g. "cmn-latn-pinyin+f3"
    bool markup = false; ///< read elements in < > as SSML
    bool endPause = false;
    bool phonemeInput = false; ///< read text in [[ ]] as espeak-ng phoneme names (the Cantonese readings)
};

/**
 * A request for the espeak-ng thread. Speech jobs belong to an owner and can be discarded while
 * queued or aborted while running by purge(owner).
 */
struct EspeakJob {
    const void* owner = nullptr;
    bool purgeable = false;
    std::function<void(EspeakJob&)> work;
    std::atomic<bool> cancelled{false};
    bool finished = false;  ///< work ran to its end (or stopped because it was cancelled)
    bool discarded = false; ///< removed from the queue before it ran
    bool ok = true;         ///< set by work: false when it failed (then error says why)
    QString error;
};
using EspeakJobPtr = std::shared_ptr<EspeakJob>;

/**
 * espeak-ng for the whole process. espeak-ng keeps global state and is not thread-safe, so one thread,
 * started on first use and kept to the end of the process, owns it: it initialises espeak-ng once (in
 * synchronous mode, so espeak-ng itself never plays) and never terminates it, because a second
 * terminate hangs. Every request is queued to that thread.
 */
class EspeakRuntime {
public:
    /** The runtime, starting its thread and espeak-ng on the first call. */
    static EspeakRuntime& instance();

    /** False when espeak-ng could not be initialised (no data); every synthesis then fails. */
    bool available() const { return m_sampleRate > 0; }
    /** The sample rate espeak-ng synthesizes at (22050), 0 when it is not available. */
    int sampleRate() const { return m_sampleRate; }
    /** Why espeak-ng is not available, empty when it is. */
    QString initError() const { return m_initError; }

    /** Queues a job behind the others. */
    void post(const EspeakJobPtr& job);
    /** Runs work on the espeak-ng thread behind what is queued and returns when it has run. */
    void run(const std::function<void()>& work);
    /** Blocks until job has finished or was discarded. */
    void wait(const EspeakJobPtr& job);
    /**
     * Discards the queued purgeable jobs of owner and marks its running one cancelled (the synthesis
     * callback then aborts it within a chunk). Returns at once.
     */
    void purge(const void* owner);
    /** Blocks until no job of owner is queued or running. */
    void waitIdle(const void* owner);

    /**
     * On the espeak-ng thread, inside a long job's work, between two of its pieces: runs the purgeable
     * (speech) jobs at the front of the queue now, so that a long export does not keep speech waiting
     * until it ends. The long job stays running for waitIdle meanwhile. Returns when no such job is first
     * in the queue.
     */
    void yieldToSpeech();

    // On the espeak-ng thread only (inside a job's work):

    /**
     * Synthesizes piece into target with this rate (words per minute) and volume (0-100). Returns false
     * when espeak-ng reported an error (message in error); an abort by the target is no error.
     */
    bool synthesize(const SynthPiece& piece, int wpm, int volume, SynthTarget& target, QString* error);
    /**
     * The phonemes (espeak-ng's ASCII names) espeak-ng makes of text with voice; empty on failure. With
     * phonemeInput, text in [[ ]] is taken as phoneme names, as synthesize does for such a piece.
     */
    QString phonemes(const QByteArray& voice, const QString& text, bool phonemeInput = false);
    /**
     * The IPA espeak-ng makes of text with voice, one entry per clause (espeak-ng cuts at punctuation, which
     * it leaves out); empty on failure.
     */
    QStringList ipaClauses(const QByteArray& voice, const QString& text);
    /** Selects an espeak-ng voice unless it is already current; false when espeak-ng has no such voice. */
    bool selectVoice(const QByteArray& voice);

private:
    EspeakRuntime();
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<EspeakJobPtr> m_queue;
    EspeakJobPtr m_running;
    std::vector<EspeakJobPtr> m_suspended; // long jobs that let speech run inside them (yieldToSpeech)
    std::thread m_thread;
    int m_sampleRate = 0;
    QString m_initError;
    QByteArray m_currentVoice; // on the thread only
    bool m_phonemeInput = false; // whether espeak-ng reads [[ ]] now: the last synthesis decided it (thread only)
};

} // namespace lumora::speech
