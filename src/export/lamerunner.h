#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

namespace lumora {

/** How an encoder run ended. */
struct LameResult {
    enum class Status {
        Ok,         ///< the MP3 exists and decodes
        BadInput,   ///< the WAV is missing or not a readable PCM WAV: nothing was encoded
        Failed,     ///< the encoder could not be set up, or the MP3 could not be written
        BadOutput,  ///< the MP3 was written but does not decode
        Cancelled,  ///< cancel() was called
    };
    Status status = Status::Failed;
    QString detail; ///< the reason, for the message (the encoder's or the check's words)
    bool ok() const { return status == Status::Ok; }
};

/**
 * Encodes a WAV file into an MP3 in process (libmp3lame, at the WAV's rate and a speech bitrate) on a thread of
 * its own, without blocking: the WAV is checked first, the MP3 is written under a temporary name beside its
 * target, and that file replaces the MP3 only when complete and decodable. A failed or cancelled run leaves
 * nothing under the MP3's name (an older MP3 of that name stays as it was) and never touches the WAV.
 */
class LameRunner : public QObject {
    Q_OBJECT
public:
    explicit LameRunner(QObject* parent = nullptr);
    ~LameRunner() override;

    /**
     * Starts encoding wavPath into mp3Path and returns at once; finished() follows exactly once, from the event
     * loop. Returns false and does nothing when a run is already going on.
     */
    bool start(const QString& wavPath, const QString& mp3Path);
    /** Stops a run (its temporary file removed); finished() reports Cancelled. */
    void cancel();
    bool isRunning() const;

    /** Runs start() and waits in a local event loop until it finishes. For the command line and tests. */
    LameResult run(const QString& wavPath, const QString& mp3Path);

Q_SIGNALS:
    void finished(const lumora::LameResult& result);

private:
    void encoded(LameResult result);
    void finish(LameResult result);
    void joinWorker();

    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    QString m_mp3Path;
    QString m_tempPath;
    bool m_expectSound = false;
    bool m_running = false;
};

} // namespace lumora
