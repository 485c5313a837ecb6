/*
 * Decouples the thread that delivers sound from the disk by a queue guarded by m_mutex. push()
 * appends blocks to m_pending and wakes run(), which takes the whole queue at once and writes it
 * through m_file without holding the lock. Errors from either side meet in failWith(), which keeps
 * the first. start() must come before push(); finish() drains the queue, joins the thread and only
 * then completes the file.
 */
#include "recorder/recordingwriter.h"

#include <algorithm>

namespace lumora {

RecordingWriter::~RecordingWriter()
{
    if (m_thread.joinable() || m_file.isOpen())
        finish();
}

bool RecordingWriter::start(const QString& path, FailureHandler onFailure)
{
    if (m_thread.joinable())
        finish();
    {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
        // A second of sound: the usual backlog is a few blocks, so this is allocated once.
        m_pending.reserve(recordingformat::kBytesPerSecond);
        m_stopping = false;
        m_error = RecordingError::None;
        m_errorText.clear();
    }
    m_failed = false;
    m_taken = 0;
    m_largestBacklog = 0;
    if (!m_file.open(path)) {
        std::lock_guard lock(m_mutex);
        m_error = m_file.error();
        m_errorText = m_file.errorText();
        return false;
    }
    // Set before the thread starts, because run() may fail on its first block and call the
    // handler.
    m_onFailure = std::move(onFailure);
    m_thread = std::thread([this] { run(); });
    return true;
}

bool RecordingWriter::push(const void* data, std::size_t bytes)
{
    if (m_failed)
        return false;
    std::unique_lock lock(m_mutex);
    if (m_stopping || !m_thread.joinable())
        return false;
    if (m_pending.size() + bytes > kMaxBacklogBytes) {
        // failWith() locks m_mutex itself, and the mutex is not recursive, so holding it here
        // would deadlock. The limit is 30 * 176400 = 5292000 bytes.
        lock.unlock();
        failWith(RecordingError::TooSlow, {});
        return false;
    }
    const char* p = static_cast<const char*>(data);
    m_pending.insert(m_pending.end(), p, p + bytes);
    m_largestBacklog = std::max(m_largestBacklog.load(), m_pending.size());
    m_taken += static_cast<std::int64_t>(bytes);
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void RecordingWriter::run()
{
    std::vector<char> writing;
    writing.reserve(recordingformat::kBytesPerSecond);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty())
                return; // stopping, and everything is written
            // The emptied buffer goes back as the new queue with its capacity, so blocks rarely
            // need an allocation.
            writing.swap(m_pending);
        }
        // After a failure the queue is still emptied but no longer written, so the thread can
        // reach its end.
        if (!m_failed && !m_file.append(writing.data(), writing.size()))
            failWith(m_file.error(), m_file.errorText());
        writing.clear();
    }
}

void RecordingWriter::failWith(RecordingError error, const QString& text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_error != RecordingError::None)
            return;
        m_error = error;
        m_errorText = text;
    }
    m_failed = true;
    // Called without the lock, so the handler may use error(). It must not call finish() on the
    // writer's thread, which would then join itself.
    if (m_onFailure)
        m_onFailure();
}

RecordingWriter::Result RecordingWriter::finish()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Result result;
    result.patched = m_file.isOpen() && m_file.finish();
    result.dataBytes = m_file.dataBytes();
    std::lock_guard lock(m_mutex);
    // A failure while patching counts only if nothing failed earlier: the first cause is the one
    // reported.
    if (m_error == RecordingError::None && !result.patched && m_file.error() != RecordingError::None) {
        m_error = m_file.error();
        m_errorText = m_file.errorText();
    }
    result.error = m_error;
    result.errorText = m_errorText;
    return result;
}

RecordingError RecordingWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

QString RecordingWriter::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_errorText;
}

} // namespace lumora
