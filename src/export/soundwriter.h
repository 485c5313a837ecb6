#pragma once

#include "export/mp3encoder.h"
#include "speech/speechengine.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

namespace lumora {

/**
 * Writes sound that comes as interleaved float frames (-1..1) at any rate and channel count into a PCM WAV of
 * an export format (resampled with soxr, mono spread to both channels or stereo folded to one, 8 or 16 bit by
 * libsndfile) and, when asked, into an MP3 of the same rate and channels encoded on the way. The files are
 * written at the paths given to open, which are the caller's temporary names. The MP3 is encoded on a thread of
 * its own, beside the synthesis and the WAV. A failing MP3 stops only the MP3: the WAV goes on, and mp3Error()
 * tells why.
 */
class SoundWriter {
public:
    SoundWriter();
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    /**
     * Starts the WAV at wavPath and, unless mp3Path is empty, the MP3 at mp3Path, for input of inputRate and
     * inputChannels (1 or 2). False with the reason in error when the format, the input or a file is unusable.
     */
    bool open(const QString& wavPath, const QString& mp3Path, const AudioFormat& format, int inputRate,
              int inputChannels, QString* error);
    /** The ID3v2 tag of the MP3 that the next open starts. */
    void setMp3Tags(const Mp3Tags& tags) { m_mp3Tags = tags; }
    /** Adds frames; false with the reason in error when the WAV cannot be written. */
    bool write(const float* frames, std::size_t count, QString* error);
    /** Adds frames of silence. */
    bool writeSilence(std::size_t count, QString* error);
    /** Flushes the resampler and closes both files. False with the reason in error when the WAV fails. */
    bool finish(QString* error);
    /** Closes both files without finishing them (they stay for their owner to remove). */
    void abandon();

    /** Why the MP3 could not be made; empty while it is fine (or none was asked for). Read it after finish. */
    QString mp3Error() const { return m_mp3Error; }
    /** Frames of the output format written so far. */
    std::size_t framesWritten() const { return m_written; }

private:
    bool resampleAndWrite(const float* frames, std::size_t count, QString* error);
    bool writeOutput(const float* frames, std::size_t count, QString* error);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_mp3Error;
    Mp3Tags m_mp3Tags;
    std::size_t m_written = 0;
};

} // namespace lumora
