#pragma once

#include <QString>
#include <cstddef>
#include <cstdio>
#include <vector>

struct lame_global_struct;

namespace lumora {

/**
 * An MP3 file encoded in process with libmp3lame as the sound comes, at a constant bitrate fit for speech and
 * the sample rate it is given (all nine export rates are MP3 rates). The file is written at the path given to
 * open; finish writes the encoder's info frame first in the file, so that a decoder knows the exact length.
 */
class Mp3Encoder {
public:
    /** The bitrates in kbit/s: enough for speech at every export rate. */
    static constexpr int kMonoBitrate = 64;
    static constexpr int kStereoBitrate = 96;

    Mp3Encoder();
    ~Mp3Encoder(); ///< closes the file if finish did not; the file is left for its owner to remove
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    /**
     * Whether an encoder can be set up at all (the library is there and accepts the speech settings); false
     * with the reason in error. The start-up note uses it.
     */
    static bool available(QString* error = nullptr);

    /** Starts the file at path for sampleRate and channels (1 or 2). False with the reason in error. */
    bool open(const QString& path, int sampleRate, int channels, QString* error);
    /** Encodes count frames of interleaved float samples in -1..1. False with the reason in error. */
    bool write(const float* frames, std::size_t count, QString* error);
    /** Flushes the encoder, writes the info frame and closes the file. False with the reason in error. */
    bool finish(QString* error);
    /** Closes the file without finishing it. */
    void abandon();

private:
    bool flushBuffer(int bytes, QString* error);
    void close();

    lame_global_struct* m_lame = nullptr;
    std::FILE* m_file = nullptr;
    QString m_path;
    int m_channels = 1;
    std::vector<unsigned char> m_buffer;
};

} // namespace lumora
