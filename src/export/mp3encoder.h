#pragma once

#include <QDate>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace lumora {

/**
 * An MP3 file encoded in process with libmp3lame as the sound comes, at a constant bitrate fit for speech and
 * the sample rate it is given (all nine export rates are MP3 rates). The sound is cut into pieces of a few
 * seconds on the MP3 frame grid, and several encoders work on them at once on threads of their own: each piece's
 * encoder starts a few frames early and reads a few frames on, and only the frames of its own piece are kept, so
 * the pieces join as one encoder's frames would (no bit reservoir, so no frame leans on the frame before). The
 * file is written at the path given to open; finish writes the info frame first in the file, with the length,
 * the encoder's delay and padding of the whole file, so that a decoder knows the exact length.
 * The file is checked as it is made, instead of decoded after: every piece's frames are frames of this encoder's
 * format and exactly the piece's, the info frame is complete and covers every sample, and the file read back
 * holds what was written (its size, its info frame, the checksum of its sound frames). finish fails when not.
 */
/** The ID3v2 tag at the front of an MP3: what a player lists the file as. */
struct Mp3Tags {
    QString title;  ///< the draft's subject or the file's name; empty: no tag at all
    QString artist = QStringLiteral("Lumora");
    QDate date;     ///< the day the file was made; invalid: none
};

class Mp3Encoder {
public:
    /** The bitrates in kbit/s: enough for speech at every export rate. */
    static constexpr int kMonoBitrate = 64;
    static constexpr int kStereoBitrate = 96;

    Mp3Encoder();
    ~Mp3Encoder(); ///< stops the encoders and closes the file if finish did not; the file is left for its owner
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    /**
     * Whether an encoder can be set up at all (the library is there and accepts the speech settings); false
     * with the reason in error. The start-up note uses it.
     */
    static bool available(QString* error = nullptr);

    /**
     * The ID3v2 tag written at the front of the next file that open starts (none while tags.title is empty).
     */
    void setTags(const Mp3Tags& tags) { m_tags = tags; }

    /** The bytes of the ID3v2 tag of tags (empty when its title is empty), as open writes them. */
    static std::vector<unsigned char> id3v2Tag(const Mp3Tags& tags);

    /** Starts the file at path for sampleRate and channels (1 or 2). False with the reason in error. */
    bool open(const QString& path, int sampleRate, int channels, QString* error);
    /** Encodes count frames of interleaved float samples in -1..1. False with the reason in error. */
    bool write(const float* frames, std::size_t count, QString* error);
    /** Encodes what is left, writes the info frame and closes the file. False with the reason in error. */
    bool finish(QString* error);
    /** Stops the encoders and closes the file without finishing it. */
    void abandon();

    /**
     * The length of a piece in sample frames (rounded up to whole MP3 frames); 0, the default, is about ten
     * seconds. Takes effect at open. A test sets it short to join many pieces in a short sound.
     */
    void setPieceLength(std::size_t frames) { m_pieceLength = frames; }

    /**
     * A fault put into the encoder's output, for the tests of its checks: called with each piece's bytes as its
     * encoder made them (piece 0 first), and with kInfoFrame and the completed info frame just before it is
     * written. Takes effect at open.
     */
    using OutputFault = std::function<void(std::size_t piece, std::vector<unsigned char>& bytes)>;
    static constexpr std::size_t kInfoFrame = static_cast<std::size_t>(-1);
    void setOutputFault(OutputFault fault) { m_fault = std::move(fault); }

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::size_t m_pieceLength = 0;
    Mp3Tags m_tags;
    OutputFault m_fault;
};

} // namespace lumora
