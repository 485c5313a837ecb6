#pragma once

#include "audio/audioengine.h"
#include "audio/mixer.h"
#include "common/pcmsink.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lumora {

class MixerAudioEngine;

/** The voice stream of an engine built on the mixer: writes go to the mixer's voice, drain waits for the output. */
class MixerVoiceSink : public PcmSink {
public:
    explicit MixerVoiceSink(MixerAudioEngine& engine) : m_engine(engine) {}

    bool open(int sampleRate, int channels) override;
    void write(const std::int16_t* samples, std::size_t frames) override;
    bool drain() override;
    void flush() override;
    QString failure() const override;
    int latencyMs() const override;

    /** Wakes a waiting drain, which then finds out why (a flush, a lost output). */
    void wakeDrain();
    /** How many drain calls wait now (each has taken the voice's state it waits against). */
    int waitingDrains() const { return m_waiting.load(); }

private:
    MixerAudioEngine& m_engine;
    // Guards m_wakes only; never held while the engine is asked anything.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint64_t m_wakes = 0; // counts wakeDrain calls, so that one between two looks is not lost
    std::atomic<bool> m_open{false};
    std::atomic<int> m_waiting{0};
    mutable std::mutex m_failureMutex;
    QString m_failure;
    void setFailure(const QString& failure);
};

/**
 * The operations every engine over Lumora's mixer shares: streams, volumes, lengths and positions, and the
 * voice. Subclasses say whether there is an output, how far it has played and how recording works.
 */
class MixerAudioEngine : public AudioEngine {
public:
    MixerAudioEngine();
    ~MixerAudioEngine() override;

    AudioHandle createFileStream(const QString& path) override;
    AudioHandle createMemoryStream(const QByteArray& wavImage) override;
    bool play(AudioHandle stream, bool restart) override;
    bool stop(AudioHandle handle) override;
    bool freeStream(AudioHandle stream) override;
    bool setVolume(AudioHandle stream, float volume, int rampMs = 0) override;
    float volume(AudioHandle stream) const override;
    std::int64_t length(AudioHandle stream) const override;
    std::int64_t position(AudioHandle stream) const override;
    double bytesToSeconds(AudioHandle stream, std::int64_t bytes) const override;
    bool isPlaying(AudioHandle stream) const override;
    bool hasEnded(AudioHandle stream) const override;
    PcmSink* voiceSink() override { return &m_voiceSink; }
    void setServerListener(ServerListener listener) override;

    /** The mixer itself, for rendering offline. */
    Mixer& mixer() { return m_mixer; }
    const Mixer& mixer() const { return m_mixer; }
    /** The message of the last failed stream creation. */
    QString lastError() const;

    /** The output frames (at 44100 Hz) the sound server has played; what a drain waits for. */
    virtual std::int64_t playedFrames() const = 0;
    /** Why the output is not available now, in the user's words; empty when it is or nobody knows. */
    virtual QString outputProblem() const { return {}; }
    /** How long the output holds sound before it is heard (buffer and device), in microseconds; -1 unknown. */
    virtual std::int64_t outputLatencyUsec() const { return 0; }

protected:
    /** Called after something started to sound, so that a paused output runs again. */
    virtual void wake() {}
    /** Stops a recording; false when handle is not one. */
    virtual bool stopRecording(AudioHandle handle) = 0;
    /** Frees every stream and discards the voice, waking a drain. */
    void resetMixer();
    /** Discards the voice, waking a drain; the streams stay as they are. */
    void dropVoice();
    /** Calls the server listener, if any. */
    void tellListener(bool available, const QString& reason);

private:
    friend class MixerVoiceSink;
    /** A stream of the source open makes (its error kept for lastError); 0 when it makes none. */
    AudioHandle addStream(const std::function<std::unique_ptr<PcmSource>(QString*)>& open);
    Mixer m_mixer;
    MixerVoiceSink m_voiceSink;
    mutable std::mutex m_errorMutex;
    QString m_lastError;
    std::mutex m_listenerMutex;
    ServerListener m_listener;
};

} // namespace lumora
