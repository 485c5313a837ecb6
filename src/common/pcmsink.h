#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace lumora {

/**
 * Where a speech backend sends the sound it synthesizes: the audio engine's voice stream in the
 * program, a recording fake in tests. Writes come from the speech engine's thread; flush may come from
 * any thread.
 */
class PcmSink {
public:
    virtual ~PcmSink() = default;

    /**
     * Prepares the sink for signed 16-bit interleaved samples at this rate and channel count.
     * Returns false when no sound output is available (no sound server); later writes are dropped then.
     */
    virtual bool open(int sampleRate, int channels) = 0;
    /** Queues frames for playing; returns at once. */
    virtual void write(const std::int16_t* samples, std::size_t frames) = 0;
    /**
     * Blocks until everything written so far has been played, or until flush is called from another
     * thread. Returns true when it was played to the end, false when it was flushed or the output failed.
     */
    virtual bool drain() = 0;
    /** Discards what is queued or sounding, at once, and wakes a waiting drain. */
    virtual void flush() = 0;
    /**
     * Why the last open or drain failed for want of an output (the sound server went away, the output
     * stopped moving); empty when it did not, or when a flush ended the drain.
     */
    virtual QString failure() const { return {}; }
    /**
     * How long sound written now takes to be heard, in milliseconds: what the output holds before it (its
     * buffer and the device's). 0 when that is nothing or not known.
     */
    virtual int latencyMs() const { return 0; }
};

/**
 * A sink without a sound output: open fails, so an engine over it writes files but never plays (the
 * command-line export, tests of the export).
 */
class SilentPcmSink final : public PcmSink {
public:
    bool open(int, int) override { return false; }
    void write(const std::int16_t*, std::size_t) override {}
    bool drain() override { return true; }
    void flush() override {}
};

} // namespace lumora
