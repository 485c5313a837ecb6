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

namespace lumora {

/**
 * The audio engine on a PulseAudio server (or PipeWire's PulseAudio service) through libpulse's threaded
 * main loop: the mixer feeds one playback stream of 44100 Hz stereo float, which pauses when nothing has
 * sounded for a second; recording inputs are the server's sources, monitors of the outputs included.
 */
class PulseAudioEngine : public MixerAudioEngine {
public:
    PulseAudioEngine();
    ~PulseAudioEngine() override;

    bool init(QString* error = nullptr) override;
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
    bool outputAvailable() const override;

    /** The server's latency for the playback stream now (buffer and sink), in microseconds; -1 unknown. */
    std::int64_t outputLatencyUsec() const;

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
    bool connectPlayback(QString* error);
    void writeRequested(std::size_t bytes);
    void endRecording(Recording& recording);

    static void contextState(pa_context* context, void* self);
    static void streamState(pa_stream* stream, void* self);
    static void streamWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void recordRead(pa_stream* stream, std::size_t bytes, void* recording);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_playback = nullptr;
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_recordReady{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_corked{true};
    std::int64_t m_idleFrames = 0; // loop thread only
    std::vector<float> m_silence;

    // Guarded by the main loop's lock.
    std::map<AudioHandle, std::unique_ptr<Recording>> m_recordings;
    QSet<QString> m_onInputs;
};

} // namespace lumora
