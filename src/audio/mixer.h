#pragma once

#include "audio/audioengine.h"
#include "audio/pcmsource.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora {

/**
 * Lumora's mixer: streams and the voice, each resampled with soxr to 44100 Hz stereo float and scaled by a
 * gain that can ramp linearly, summed and clipped to -1..1. It renders on demand: the PulseAudio engine calls
 * render from its playback callback, tests and exports call it directly, and the result depends only on the
 * calls made, never on time. A stream's position advances only as it is rendered. Thread-safe.
 */
class Mixer {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    enum class State { Stopped, Playing, Ended };

    /** A stream as the engine reports it; lengths and positions in frames of the stream's own rate. */
    struct StreamInfo {
        int sampleRate = 0;
        int channels = 0;
        std::int64_t length = 0;
        std::int64_t position = 0;
        State state = State::Stopped;
        float gain = 0.0f;   ///< the gain applied now
        float target = 0.0f; ///< the gain a running ramp heads for (equal to gain when none runs)
    };

    /** Where the voice stands, for a drain that waits until it has been played. */
    struct VoiceStatus {
        std::uint64_t generation = 0; ///< counts the flushes
        std::uint64_t written = 0;    ///< frames written since the mixer was made
        std::uint64_t consumed = 0;   ///< frames of those rendered to the end (set when the voice falls idle)
        bool idle = true;             ///< nothing of the voice is queued or inside the resampler
        std::int64_t startFrame = 0;  ///< the output frame where the voice last began to sound after being idle
        std::int64_t endFrame = 0;    ///< the output frame after the voice's last rendered sample
    };

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    /** Adds a stopped stream with gain 1. Returns its handle (never 0, never given out again); 0 for null. */
    AudioHandle addStream(std::unique_ptr<PcmSource> source);
    /** Removes a stream. Returns false for an unknown handle. */
    bool removeStream(AudioHandle handle);
    /** Removes every stream and discards the voice. */
    void clear();
    /** A fresh handle from the same counter, for things that are not streams (recordings). */
    AudioHandle reserveHandle();

    /** Starts a stream, from its start when restart is set. False for an unknown handle or a failed rewind. */
    bool play(AudioHandle handle, bool restart);
    /** Stops a stream where it is. False for an unknown handle. */
    bool stop(AudioHandle handle);
    /** Sets the gain (clamped to 0..1) at once, or by a linear ramp over rampMs of rendered time. */
    bool setGain(AudioHandle handle, float gain, int rampMs = 0);
    /** The stream's state; nothing for an unknown handle. */
    std::optional<StreamInfo> info(AudioHandle handle) const;

    /** Makes the voice accept 16-bit frames at this rate and channel count (1 or 2); queued voice is dropped
     *  when the format changes. Returns false for a rate or channel count it cannot take. */
    bool voiceOpen(int sampleRate, int channels);
    /** Queues voice frames (ignored before a successful voiceOpen). */
    void voiceWrite(const std::int16_t* samples, std::size_t frames);
    /** Discards the queued voice and what sits in its resampler. */
    void voiceFlush();
    VoiceStatus voiceStatus() const;

    /**
     * Renders frames frames of the mix into out (interleaved stereo, samples clipped to -1..1).
     * Returns true when a stream or the voice sounded in them.
     */
    bool render(float* out, std::size_t frames);
    std::vector<float> render(std::size_t frames);
    /** Frames rendered since the mixer was made. */
    std::int64_t renderedFrames() const;
    /** Whether a stream plays or voice is queued. */
    bool isActive() const;

    struct Channel;

private:
    bool isActiveLocked() const;
    std::size_t renderChannel(Channel& channel, float* out, std::size_t frames);

    mutable std::mutex m_mutex;
    std::map<AudioHandle, std::unique_ptr<Channel>> m_streams;
    std::unique_ptr<Channel> m_voice;
    VoiceStatus m_voiceStatus;
    AudioHandle m_nextHandle = kAudioHandleFirst;
    std::int64_t m_rendered = 0;
    std::vector<float> m_scratch;
    bool m_voiceSounding = false; // the voice has begun rendering since it was last idle
};

/** Converts float samples to signed 16 bit, rounding and clipping. */
void floatToInt16(const float* in, std::int16_t* out, std::size_t samples);

} // namespace lumora
