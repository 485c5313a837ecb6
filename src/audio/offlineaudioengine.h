#pragma once

#include "audio/mixerengine.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

/**
 * The audio engine without a sound server: the mix is rendered by render(), deterministically, or, with a
 * speed given, by a clock thread at that many times real time. It has one recording input, the monitor of its
 * own output, which records what render produces. Used by tests of the components above the engine and
 * wherever the mix is wanted as samples.
 */
class OfflineAudioEngine : public MixerAudioEngine {
public:
    /** speed 0: nothing renders unless render is called; speed > 0: a clock thread renders in 10 ms steps. */
    explicit OfflineAudioEngine(double speed = 0.0);
    ~OfflineAudioEngine() override;

    /** The name of the one recording input. */
    static QString monitorName();

    bool init(QString* error = nullptr) override;
    /** Initialises at once and tells the listener that the output is there. */
    void connectInBackground() override;
    bool recordInit(QString* error = nullptr) override;
    void recordFree() override;
    void free() override;
    bool isInitialized() const override { return m_initialized; }

    QString recordInputName(int index) const override;
    bool recordInput(int index, RecordInputState* state) const override;
    bool setRecordInputOn(int index, bool on) override;
    bool setRecordInputVolume(int index, float volume) override;
    /** 0, the one input, once recording is initialised. */
    int recordMonitorInput() const override { return m_recordReady ? 0 : -1; }
    /** Records the output at 44100 Hz stereo only; other formats return 0. */
    AudioHandle recordStart(int sampleRate, int channels, RecordCallback callback) override;

    std::int64_t playedFrames() const override;
    bool outputAvailable() const override { return m_initialized; }

    /**
     * Renders frames frames of the mix (interleaved stereo float), hands them to a running recording as 16-bit
     * samples, keeps them when capturing, and returns them.
     */
    std::vector<float> render(std::size_t frames);
    /** Keeps what is rendered from now on (true) or not (false, the kept samples are dropped). */
    void setCapture(bool capture);
    /** What was rendered while capturing, taken out of the engine. */
    std::vector<float> takeCaptured();

protected:
    bool stopRecording(AudioHandle handle) override;

private:
    void clockLoop();

    double m_speed;
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_recordReady{false};
    std::atomic<bool> m_quit{false};
    std::thread m_clock;

    // Guards what follows and serialises render; recursive so that a recording callback may call the engine.
    mutable std::recursive_mutex m_mutex;
    bool m_inputOn = true;
    float m_inputVolume = 1.0f;
    AudioHandle m_recording = 0;
    RecordCallback m_callback;
    bool m_capture = false;
    std::vector<float> m_captured;
    std::vector<std::int16_t> m_pcm;
};

} // namespace lumora
