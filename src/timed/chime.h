#pragma once

#include <QByteArray>

namespace lumora {

/** The chime's length in seconds and its format: 16-bit PCM, stereo, 44.1 kHz. */
inline constexpr double kChimeSeconds = 2.6;
inline constexpr int kChimeRate = 44100;

/**
 * Lumora's own chime: three struck bells falling E5, C5, G4, each a sum of the inharmonic partials of a
 * bell (hum, prime, tierce, quint, nominal and above) dying away at their own rates, rendered as a
 * complete WAV image. Always the same bytes; empty only when libsndfile cannot write a WAV.
 */
QByteArray renderChime();

} // namespace lumora
