#pragma once

#include "audio/mixerengine.h"

#include <QList>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace lumora {

/**
 * The audio engine on a PulseAudio server (or PipeWire's PulseAudio service) through libpulse's threaded
 * main loop: the mixer feeds one playback stream of 44100 Hz stereo float, which pauses when nothing has
 * sounded for a second; recording inputs are the server's sources, monitors of the outputs included.
 *
 * The connection is made on the loop's thread: each attempt gets a few seconds to become ready, and once
 * initialised the engine keeps trying after a failed attempt or a lost server, with a pause that doubles up
 * to a few seconds. A lost server drops the voice and ends the recordings; the mixer and its streams stay.
 */
class PulseAudioEngine : public MixerAudioEngine {
public:
    PulseAudioEngine();
    ~PulseAudioEngine() override;

    /**
     * Connects and waits until the connection is ready or the attempt failed (a few seconds at most).
     * When it fails and the engine was not connecting in the background, it gives up (as free does).
     */
    bool init(QString* error = nullptr) override;
    void connectInBackground() override;
    bool recordInit(QString* error = nullptr) override;
    void recordFree() override;
    void free() override;
    bool isInitialized() const override { return m_initialized; }

    QString recordInputName(int index) const override;
    bool recordInput(int index, RecordInputState* state) const override;
    bool setRecordInputOn(int index, bool on) override;
    bool setRecordInputVolume(int index, float volume) override;
    int recordMonitorInput() const override;
    AudioHandle recordStart(int sampleRate, int channels, RecordCallback callback) override;

    std::int64_t playedFrames() const override;
    bool outputAvailable() const override { return m_ready; }
    QString outputProblem() const override;

    /** The server's latency for the playback stream now (buffer and sink), in microseconds; -1 unknown. */
    std::int64_t outputLatencyUsec() const override;

    struct Source {
        std::uint32_t index = 0;
        QString name;        ///< the server's name, e.g. "lumora_test.monitor"
        QString description; ///< the readable name
        int channels = 0;
        float volume = 0.0f; ///< linear
    };
    struct Recording;

protected:
    void wake() override;
    bool stopRecording(AudioHandle handle) override;

private:
    class Lock;
    QList<Source> sources() const;
    /** The server's default sink and source names and the default sink's monitor ("" when unknown). */
    struct Defaults {
        QString sink;
        QString source;
        QString monitor;
    };
    bool defaults(Defaults* out) const;
    bool waitFor(void* operation) const;
    bool startLoop(QString* error);
    void startConnecting();
    void beginAttempt();
    void openPlayback();
    void attemptSucceeded();
    void connectionLost(const QString& reason);
    void tell(bool available, const QString& reason);
    void setProblem(const QString& problem);
    void dropConnection();
    void cancelTimers();
    void writeRequested(std::size_t bytes);
    void endRecording(Recording& recording);
    void recordingLost(Recording& recording);

    static void contextState(pa_context* context, void* self);
    static void streamState(pa_stream* stream, void* self);
    static void streamWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void recordState(pa_stream* stream, void* recording);
    static void recordRead(pa_stream* stream, std::size_t bytes, void* recording);
    static void retryFired(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void attemptExpired(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    std::atomic<bool> m_initialized{false}; // connected or trying to connect
    std::atomic<bool> m_ready{false};       // the context and the playback stream are ready
    std::atomic<bool> m_recordReady{false};
    std::atomic<bool> m_corked{true};
    std::int64_t m_idleFrames = 0; // loop thread only
    std::vector<float> m_silence;
    mutable std::mutex m_problemMutex;
    QString m_problem;

    // Guarded by the main loop's lock.
    pa_context* m_context = nullptr;
    pa_stream* m_playback = nullptr;
    pa_time_event* m_retryTimer = nullptr;   // the next attempt
    pa_time_event* m_attemptTimer = nullptr; // the end of the running attempt's time
    std::uint64_t m_retryUsec = 0;
    bool m_attemptRunning = false;
    std::uint64_t m_failedAttempts = 0;
    int m_told = -1; // what the listener was told last: -1 nothing, 0 unavailable, 1 available
    std::int64_t m_playedBase = 0; // the mixer's rendered frames when the playback stream began
    std::map<AudioHandle, std::unique_ptr<Recording>> m_recordings;
    QSet<QString> m_onInputs;
};

} // namespace lumora
