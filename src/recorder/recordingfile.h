#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// libsndfile's handle, as <sndfile.h> declares it.
struct sf_private_tag;
using SNDFILE = sf_private_tag;

namespace lumora {

/** The layout of the recorder's WAV files: 16-bit signed little-endian PCM, two channels, 44100 Hz. */
namespace recordingformat {
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
inline constexpr int kFrameBytes = 4;
inline constexpr std::int64_t kBytesPerSecond = std::int64_t(kSampleRate) * kFrameBytes; // 176400
inline constexpr std::int64_t kHeaderBytes = 44;
/** The most sample bytes a WAV can announce: its 32-bit RIFF size holds data + 36. */
inline constexpr std::int64_t kMaxDataBytes = (0xFFFFFFFFll - 36) / kFrameBytes * kFrameBytes;

/**
 * The 44-byte header of a file with dataBytes bytes of samples: "RIFF", dataBytes + 36, "WAVE", the "fmt "
 * chunk of the layout above, "data", dataBytes. A recording's header while it runs is header(0).
 */
QByteArray header(std::uint32_t dataBytes);
} // namespace recordingformat

/** Why writing a recording failed. */
enum class RecordingError {
    None,
    Open,      ///< the file could not be created or its header not written
    DiskFull,  ///< no space left on the device (or the user's quota is used up)
    TooLarge,  ///< the file reached the system's file size limit
    Write,     ///< another write error (the device failed, the file system went read-only)
    TooSlow,   ///< the disk took too long: more sound was waiting than the writer may hold
};

/**
 * A WAV file written as the samples come (libsndfile, 16-bit PCM: the 44-byte header of the layout above).
 * Every whole frame handed to append() is in the file at once (unbuffered writes) and the header's sizes
 * are brought up to date after each block, so a process killed while recording leaves a whole WAV of every
 * sample written before it. repair() mends the sizes of a file left by an older writer, which patched them
 * only at the end. Not thread-safe: one thread writes.
 */
class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    /**
     * Creates path (or empties the file that is there) and writes the recording header. Returns false with
     * the reason in error() when it cannot.
     */
    bool open(const QString& path);
    /**
     * Appends bytes of samples. Returns false when the file could not take them all (error() says why); the
     * part written stays counted. A recording whose samples would pass what a WAV's 32-bit sizes hold goes
     * on as RF64 (the same samples under a header with 64-bit sizes): the sound so far is copied into the
     * new form once, at that moment, so every recording below 4 GiB stays the plain 44-byte-header WAV.
     */
    bool append(const void* data, std::size_t bytes);
    /**
     * Patches the size fields for the whole sample frames written (a partial last frame is cut off) and
     * closes the file. Returns false when the patch could not be written; the samples stay in the file.
     */
    bool finish();
    bool isOpen() const { return m_file != nullptr; }
    /** Whether the file went on as RF64. */
    bool isRf64() const { return m_rf64; }
    /**
     * The most sample bytes written as a plain WAV before the file becomes RF64: kMaxDataBytes, or less
     * for a test. Set it before open().
     */
    void setWavLimit(std::int64_t dataBytes) { m_wavLimit = dataBytes; }

    /** The sample bytes taken so far (a partial last frame included until finish()). */
    std::int64_t dataBytes() const { return m_dataBytes + std::int64_t(m_partialBytes); }
    RecordingError error() const { return m_error; }
    /** The system's words for the last failure. */
    QString errorText() const { return m_errorText; }
    QString path() const { return m_path; }

    /** What repair found. */
    enum class RepairStatus {
        NoFile,   ///< there is no file at path
        Intact,   ///< the file's sizes agree with its length: nothing to do
        Repaired, ///< the size fields were set to the samples in the file
        Foreign,  ///< not a recording of this layout (or unreadable): left alone
        Failed,   ///< a recording left unpatched, but the file could not be written
    };
    struct Repair {
        RepairStatus status = RepairStatus::NoFile;
        std::int64_t dataBytes = 0; ///< the samples the file holds (Intact, Repaired, Failed)
        QString errorText;          ///< for Failed and Foreign
    };
    /**
     * Mends a recording whose writer ended before finish(): when path holds a WAV of the recorder's layout
     * whose size fields disagree with the file's length, sets them to the whole frames in the file (a
     * partial last frame is cut off). Any other file is not touched.
     */
    static Repair repair(const QString& path);

private:
    bool fail(RecordingError error, int errnoValue);
    /** Writes whole frames; false (error() set) when not all of them went in. */
    bool writeFrames(const void* data, std::size_t bytes);
    /** Goes on as RF64: false (error() set, the WAV as it was) when the copy could not be made. */
    bool switchToRf64();

    SNDFILE* m_file = nullptr;
    QString m_path;
    std::int64_t m_dataBytes = 0; ///< the sample bytes in the file
    char m_partial[recordingformat::kFrameBytes] = {};
    std::size_t m_partialBytes = 0; ///< the start of a frame that waits for the rest of it
    std::int64_t m_wavLimit = recordingformat::kMaxDataBytes;
    bool m_rf64 = false;
    RecordingError m_error = RecordingError::None;
    QString m_errorText;
};

} // namespace lumora
