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
    bool rf64 = false;  ///< a WAV written as RF64 (its sizes in 64 bits: past 4 GiB)
};

/**
 * Checks that path is a complete PCM WAV file: it exists, opens (libsndfile) as WAV or RF64 with 8- or 16-bit
 * PCM samples, and the sizes its header gives (the RIFF size, or RF64's 64-bit sizes, and the data chunk's)
 * are the file's own and its frames'. A WAV without frames is fine (an empty text). Fails on a missing,
 * empty, truncated or non-WAV file, and on a WAV whose 32-bit sizes wrapped past 4 GiB.
 */
SoundFileInfo checkWav(const QString& path);

/**
 * Checks that path is an MP3 file that decodes (libmpg123): it exists, is not empty, and decodes to the
 * end without error. expectSound: at least one frame must come out (the WAV it was made from had some).
 * Fails on a missing, empty or undecodable file.
 */
SoundFileInfo checkMp3(const QString& path, bool expectSound);

} // namespace lumora::soundcheck
