#pragma once

#include "support/testfiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace lumora::test {

/** Interleaved 16-bit sine samples. */
std::vector<std::int16_t> sine(int rate, int channels, std::int64_t frames, double frequency, double amplitude);
/** Interleaved 16-bit samples all of one value. */
std::vector<std::int16_t> constant(int channels, std::int64_t frames, std::int16_t value);
/** A complete 16-bit PCM WAV image (44-byte header) of these samples. */
QByteArray wavImage(int rate, int channels, const std::vector<std::int16_t>& samples);
/**
 * Makes an MP3 of a sine tone of frequency Hz with sox and lame in folder; withTag false leaves out the LAME tag
 * (so the length is not known exactly from the header). Returns the path, or empty when a tool failed.
 */
QString makeToneMp3(const QString& folder, const QString& name, int rate, int channels, double seconds,
                    bool withTag = true, double amplitude = 0.5, double frequency = 440.0);
/** RMS of interleaved float samples over frames [from, from + count) of a stereo buffer. */
double rmsStereo(const std::vector<float>& samples, std::int64_t from = 0, std::int64_t count = -1);

} // namespace lumora::test
