#pragma once

#include "recorder/recordingfile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

/**
 * Takes the blocks of a running recording on the audio thread and writes them to a RecordingFile on a
 * thread of its own, so that a slow disk never holds up the sound server's thread (which also plays the
 * music and the voice being recorded). Blocks are written as soon as they come; what waits is bounded.
 */
class RecordingWriter {
public:
    /** Called once, on the writer's thread, when writing failed; the recording should then be stopped. */
    using FailureHandler = std::function<void()>;

    /** The most sound that may wait for the disk: 30 seconds. More means the disk cannot keep up. */
    static constexpr std::size_t kMaxBacklogBytes = 30 * recordingformat::kBytesPerSecond;

    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    /**
     * Creates path with the recording header and starts the writer. Returns false (nothing started) when
     * the file cannot be made; error() and errorText() say why.
     */
    bool start(const QString& path, FailureHandler onFailure = {});
    /**
     * Queues a block of samples; any thread. Returns false once writing has failed or the writer is not
     * running: the recording should stop.
     */
    bool push(const void* data, std::size_t bytes);

    /** How a recording's file ended. */
    struct Result {
        std::int64_t dataBytes = 0;               ///< the sample bytes in the file (whole frames)
        RecordingError error = RecordingError::None; ///< why writing stopped early, or None
        QString errorText;                         ///< the system's words for it
        bool patched = false;                      ///< whether the size fields were written
    };
    /**
     * Writes what is queued, patches the header and closes the file; waits for the writer's thread.
     * Call it after the recording has been stopped (no push comes any more).
     */
    Result finish();

    bool isRunning() const { return m_thread.joinable(); }
    bool failed() const { return m_failed; }
    RecordingError error() const;
    QString errorText() const;
    /** The sample bytes taken so far (queued or written). */
    std::int64_t takenBytes() const { return m_taken; }
    /** The largest amount that has waited for the disk, in bytes. */
    std::size_t largestBacklog() const { return m_largestBacklog; }

private:
    void run();
    void failWith(RecordingError error, const QString& text);

    RecordingFile m_file;
    FailureHandler m_onFailure;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<char> m_pending;   // guarded by m_mutex
    bool m_stopping = false;       // guarded by m_mutex
    RecordingError m_error = RecordingError::None; // guarded by m_mutex
    QString m_errorText;           // guarded by m_mutex
    std::atomic<bool> m_failed{false};
    std::atomic<std::int64_t> m_taken{0};
    std::atomic<std::size_t> m_largestBacklog{0};
};

} // namespace lumora
