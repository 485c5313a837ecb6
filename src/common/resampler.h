#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumora {

/**
 * A libsoxr resampler of interleaved frames from one rate to another, for the writers of sound files:
 * signed 16-bit or float samples in, float samples out. A block goes into the filter whole and out comes
 * what the filter has ready (what it holds back comes with the next blocks); flush gives out what it still
 * holds once the input has ended. Deleting the object frees the resampler.
 */
class Resampler {
public:
    /** The samples the input blocks hold. */
    enum class Input { Int16, Float };
    /** Medium is transparent for speech at a fraction of the cost; High is for music. */
    enum class Quality { Medium, High };

    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    /**
     * A resampler of channels interleaved channels from inputRate to outputRate Hz; null with the message
     * ("Resampling failed: ...") in error when the rates or the channel count cannot be resampled.
     */
    static std::unique_ptr<Resampler> create(int inputRate, int outputRate, int channels, Input input,
                                             Quality quality, QString* error);

    /**
     * Resamples count frames of the input type given to create into out, which then holds the frames that
     * came out (count * outputRate / inputRate, give or take what the filter keeps back). False with the
     * message in error when libsoxr fails.
     */
    bool process(const float* frames, std::size_t count, std::vector<float>& out, QString* error);
    bool process(const std::int16_t* frames, std::size_t count, std::vector<float>& out, QString* error);
    /** Puts the frames the filter still holds at the end of the input into out; false with the message. */
    bool flush(std::vector<float>& out, QString* error);

private:
    struct Private;
    Resampler(std::unique_ptr<Private> d, std::size_t channels);
    bool run(const void* frames, std::size_t count, std::vector<float>& out, QString* error);

    std::unique_ptr<Private> d;
    std::size_t m_channels;
};

} // namespace lumora
