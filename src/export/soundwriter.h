#pragma once

#include "export/mp3encoder.h"
#include "speech/speechengine.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumora {

/**
 * Writes sound that comes as interleaved float frames (-1..1) at any rate and channel count into a PCM WAV of
 * an export format (resampled with soxr, mono spread to both channels or stereo folded to one, 8 or 16 bit by
 * libsndfile) and, when asked, into an MP3 of the same rate and channels encoded on the way. The files are
 * written at the paths given to open, which are the caller's temporary names. The MP3 is encoded on a thread of
 * its own, beside the synthesis and the WAV. A failing MP3 stops only the MP3: the WAV goes on, and mp3Error()
 * tells why. A WAV whose data would pass what 32-bit RIFF sizes can hold (4 GiB) goes on as RF64, whose sizes
 * are 64-bit: the sound written so far is copied into the RF64 file once, at the switch, so that every WAV below
 * the limit stays the plain PCM WAV every player reads.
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
    /** A fault put into the MP3 encoder's output of the next open (Mp3Encoder::setOutputFault); tests. */
    void setMp3OutputFault(Mp3Encoder::OutputFault fault) { m_mp3Fault = std::move(fault); }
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
    /** Whether the WAV went on as RF64 (it passed the limit). */
    bool wroteRf64() const { return m_rf64; }
    /** The WAV's data bytes past which it goes on as RF64: about 4 GiB; a test sets it small. Takes effect at open. */
    void setWavLimit(std::uint64_t bytes) { m_wavLimit = bytes; }
    /** The data bytes a plain WAV holds: its sizes are 32-bit, and the header and a pad byte count in them. */
    static constexpr std::uint64_t kWavDataLimit = 0xFFFFFFFFull - 4096;

    /** Frames of the output format written so far. */
    std::size_t framesWritten() const { return m_written; }

private:
    bool resampleAndWrite(const float* frames, std::size_t count, QString* error);
    bool writeOutput(const float* frames, std::size_t count, QString* error);
    bool switchToRf64(QString* error);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_mp3Error;
    Mp3Tags m_mp3Tags;
    Mp3Encoder::OutputFault m_mp3Fault;
    std::size_t m_written = 0;
    std::uint64_t m_wavLimit = kWavDataLimit;
    bool m_rf64 = false;
};

} // namespace lumora
