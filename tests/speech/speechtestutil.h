/*
 * Reads a sound file back into memory as floats and measures the loudness of a stretch of samples,
 * so that tests can check written audio. A file that cannot be opened gives an empty result with
 * opened false.
 */
#pragma once

#include <QFile>
#include <QString>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora::test {

/** A sound file as libsndfile reads it back. */
struct WavContents {
    bool opened = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0; ///< SF_FORMAT_* major | subtype
    std::vector<float> samples; ///< interleaved, -1..1
    double seconds() const { return channels && sampleRate ? double(samples.size()) / channels / sampleRate : 0; }
};

inline WavContents readWav(const QString& path)
{
    WavContents wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return wav;
    wav.opened = true;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    // libsndfile counts in frames, so the buffer needs frames times channels: 100 stereo frames
    // fill 200 floats.
    wav.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(file, wav.samples.data(), info.frames);
    sf_close(file);
    return wav;
}

template <typename T>
double rms(const std::vector<T>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    // Clamping makes the SIZE_MAX default mean the end; an empty range then returns 0 instead of
    // dividing by zero.
    end = std::min(end, samples.size());
    if (begin >= end)
        return 0;
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return std::sqrt(sum / double(end - begin));
}

} // namespace lumora::test
