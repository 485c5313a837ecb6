#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora {

/** Decoded sound at its own rate and channel count, read as interleaved float samples in -1..1. */
class PcmSource {
public:
    virtual ~PcmSource() = default;

    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    /** The length in frames; -1 when it is not known. */
    virtual std::int64_t lengthFrames() const = 0;
    /**
     * Reads up to frames frames into out (frames × channels floats). Returns the frames read; fewer than asked
     * means the end was reached (or, for a live source, that nothing more is there now).
     */
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    /** Goes back to the first frame. Returns false when the source cannot seek. */
    virtual bool rewind() = 0;
};

/**
 * A source decoding the file at path: WAV and the other formats of libsndfile, MP3 through libmpg123.
 * Returns null with a message in error when the file is missing, unreadable or holds no sound.
 */
std::unique_ptr<PcmSource> openFileSource(const QString& path, QString* error = nullptr);

/** A source decoding a complete WAV image held in memory (the bytes are copied). Null when it is not one. */
std::unique_ptr<PcmSource> openWavImage(const QByteArray& image, QString* error = nullptr);

} // namespace lumora
