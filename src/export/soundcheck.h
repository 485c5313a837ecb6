#pragma once

#include <QString>

namespace lumora::soundcheck {

/** What a check found in a sound file. */
struct SoundFileInfo {
    bool ok = false;
    QString error;      ///< why the file is not usable, when !ok (in the program's language)
    int sampleRate = 0;
    int bits = 0;       ///< bits per sample of a PCM WAV; 0 for an MP3
    int channels = 0;
    qint64 frames = 0;  ///< sample frames (per channel) in the file, decoded for an MP3
};

/**
 * Checks that path is a complete PCM WAV file (libsndfile): it exists, opens as WAV with 8- or 16-bit
 * PCM samples, and every frame its header announces can be read. A WAV without frames is fine (an
 * empty text). Fails on a missing, empty, truncated or non-WAV file.
 */
SoundFileInfo checkWav(const QString& path);

/**
 * Checks that path is an MP3 file that decodes (libmpg123): it exists, is not empty, and decodes to the
 * end without error. expectSound: at least one frame must come out (the WAV it was made from had some).
 * Fails on a missing, empty or undecodable file.
 */
SoundFileInfo checkMp3(const QString& path, bool expectSound);

} // namespace lumora::soundcheck
