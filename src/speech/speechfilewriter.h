#pragma once

#include "speech/speechengine.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumora::speech {

/**
 * Writes mono s16 speech at the synthesizer's rate to a PCM WAV file of an export format: resampled
 * with soxr, duplicated to both channels for stereo, written by libsndfile (8-bit as unsigned PCM, as
 * WAV has it). It writes to a temporary file in the target's folder and puts it in place only on
 * commit, so a cancelled or failed export never leaves a half-written file under the chosen name and
 * an existing file is replaced only on success.
 */
class SpeechFileWriter {
public:
    SpeechFileWriter();
    ~SpeechFileWriter(); ///< discards the temporary file unless committed
    SpeechFileWriter(const SpeechFileWriter&) = delete;
    SpeechFileWriter& operator=(const SpeechFileWriter&) = delete;

    /** Starts a file for path. Returns false with a message when the format or the folder is unusable. */
    bool open(const QString& path, const AudioFormat& format, int inputRate, QString* error);
    /** Adds frames; returns false with a message when writing fails (disk full, ...). */
    bool write(const std::int16_t* frames, std::size_t count, QString* error);
    /** Flushes the resampler, closes the file and moves it over path. Returns false with a message on failure. */
    bool commit(QString* error);
    /** Removes the temporary file; path is left as it was. */
    void discard();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/**
 * Speech into the WAV file at path in format: speak is given a stream that writes the file and answers whether
 * the speech succeeded. The file is committed when it did and discarded otherwise. Returns false with the
 * reason in error (the speech's, or the file's).
 */
bool speakIntoFile(const QString& path, const AudioFormat& format, QString* error,
                   const std::function<bool(SpeechStream& stream, QString* error)>& speak);

} // namespace lumora::speech
