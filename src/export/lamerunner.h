#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace lumora {

/** How an encoder run ended. */
struct LameResult {
    enum class Status {
        Ok,         ///< the MP3 exists, the program exited 0 and the file decodes
        BadInput,   ///< the WAV is missing or not a readable PCM WAV: the program was not started
        Missing,    ///< no LAME program on the search path
        Failed,     ///< the program could not start, crashed or exited with a status other than 0
        BadOutput,  ///< the program exited 0 but wrote no MP3, an empty one or one that does not decode
        Cancelled,  ///< cancel() was called
    };
    Status status = Status::Failed;
    QString detail; ///< the reason, for the message (the program's last error line, the check's words)
    bool ok() const { return status == Status::Ok; }
};

/**
 * Runs the LAME command-line encoder on a WAV file without a shell and without blocking: the WAV is
 * checked first, the program writes a temporary file beside the MP3, and that file replaces the MP3
 * only after the program exited 0 and the result decodes. A failed or cancelled run leaves nothing
 * under the MP3's name (an older MP3 of that name stays as it was) and never touches the WAV.
 */
class LameRunner : public QObject {
    Q_OBJECT
public:
    /** The bitrate passed to the encoder, in kbit/s: enough for speech at every export rate. */
    static constexpr int kMonoBitrate = 64;
    static constexpr int kStereoBitrate = 96;

    explicit LameRunner(QObject* parent = nullptr);
    ~LameRunner() override;

    /** The program's name, looked up on the search path: "lame". */
    static QString programName();
    /** The program's full path on the search path (PATH), or empty when there is none. */
    static QString findProgram();
    /**
     * The arguments of a run: the bitrate for channels, the WAV's sample rate kept for the MP3 (none when
     * sampleRate is 0), then the input and output paths, one argument each.
     */
    static QStringList arguments(const QString& wavPath, const QString& mp3Path, int channels, int sampleRate = 0);

    /**
     * Starts encoding wavPath into mp3Path and returns at once; finished() follows exactly once (also
     * when the WAV is bad or the program is missing, then from the event loop). Returns false and does
     * nothing when a run is already going on.
     */
    bool start(const QString& wavPath, const QString& mp3Path);
    /** Stops a run (the program is killed, its temporary file removed); finished() reports Cancelled. */
    void cancel();
    bool isRunning() const;

    /**
     * Runs start() and waits in a local event loop until it finishes. For the command line and tests.
     */
    LameResult run(const QString& wavPath, const QString& mp3Path);

Q_SIGNALS:
    void finished(const lumora::LameResult& result);

private:
    void finish(LameResult result);
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessError(QProcess::ProcessError error);

    std::unique_ptr<QProcess> m_process;
    QString m_wavPath;
    QString m_mp3Path;
    QString m_tempPath;
    bool m_expectSound = false;
    bool m_running = false;
};

} // namespace lumora
