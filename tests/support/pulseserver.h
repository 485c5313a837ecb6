#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <utility>

namespace lumora::test {

/**
 * A private PulseAudio server with one null sink, in a fresh private folder, reachable only through its own
 * socket. While it runs, a low-latency reader of the sink's monitor keeps the null sink rendering in real
 * time (otherwise it renders in 2-second blocks). It can record the monitor into a buffer. It sets the client
 * variables (PULSE_SERVER and the folders) in this process while it lives and puts the previous values back
 * when it ends; it ends only the processes it started, by their PID.
 */
class PulseServer {
public:
    explicit PulseServer(QString sinkName = QStringLiteral("lumora_e2e"));
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /** Starts the server and the monitor reader. Returns false with the server's log in error on failure. */
    bool start(QString* error = nullptr);
    /** Ends the recorder, the reader and the server, and restores the environment. */
    void stop();
    /**
     * Kills the server at once (SIGKILL, by its PID), as a crash would, and ends the reader and the recorder;
     * the environment stays, so that clients keep looking for the server where start puts it again.
     */
    void kill();
    /** Sets the client variables now, before the server runs (a client that starts before its server). */
    void applyEnvironment();
    bool isRunning() const;

    QString sinkName() const { return m_sink; }
    QString monitorName() const { return m_sink + QStringLiteral(".monitor"); }
    /** The address for PULSE_SERVER. */
    QString address() const;

    /** Runs pactl against this server; returns its standard output, empty on failure. */
    QByteArray pactl(const QStringList& arguments) const;

    /** Starts recording the monitor as 44100 Hz stereo s16le with a small latency. */
    bool startRecording();
    /** The samples recorded so far (the recorder keeps running). */
    QByteArray recorded() const;
    /** Ends the recording and returns all of it. */
    QByteArray stopRecording();

    // Measures over s16le stereo 44100 Hz buffers; frames count from 0.
    static constexpr int kRate = 44100;
    /** Root mean square of both channels over [from, from + frames) in full scale 0..1. */
    static double rms(const QByteArray& pcm, std::int64_t from = 0, std::int64_t frames = -1);
    /** The first frame at or after from with a sample above threshold (0..1); -1 when none. */
    static std::int64_t firstLoudFrame(const QByteArray& pcm, double threshold, std::int64_t from = 0);
    /** The last frame with a sample above threshold; -1 when none. */
    static std::int64_t lastLoudFrame(const QByteArray& pcm, double threshold);
    static std::int64_t frames(const QByteArray& pcm) { return pcm.size() / 4; }

private:
    void endProcess(std::unique_ptr<QProcess>& process);
    QProcessEnvironment environment() const;
    void setEnvironment();
    void restoreEnvironment();

    QString m_sink;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_reader;
    std::unique_ptr<QProcess> m_recorder;
    QString m_recordPath;
    QList<std::pair<QByteArray, std::pair<bool, QByteArray>>> m_savedEnv;
};

} // namespace lumora::test
