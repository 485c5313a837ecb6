/*
 * Reads a WAV or MP3 file through to its end and reports its format and length in frames, or a
 * failure with a text for the user. The WAV check decodes with libsndfile and then walks the RIFF
 * chunks itself, because the library's frame count alone does not reveal a file cut short. The MP3
 * check decodes with mpg123 and works out the length from the bytes that come out. Both set ok as
 * their last step, so an early return carries an error instead. The checks share no state, and
 * each closes its decoder handle on every path after opening it.
 */
#include "export/soundcheck.h"

#include "export/texts.h"

#include <QFile>
#include <QFileInfo>

#include <mpg123.h>
#include <sndfile.h>

#include <vector>

namespace lumora::soundcheck {

namespace {

SoundFileInfo failure(const QString& error)
{
    SoundFileInfo info;
    info.error = error;
    return info;
}

// Whether the RIFF header's chunk sizes fit in the file: a file cut short still opens, its frame count
// silently shortened to what is there, so the header is the only witness of the missing part.
bool riffSizesFit(const QString& path, qint64 fileSize)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    auto le32 = [](const QByteArray& b, int at) {
        // The bytes go through quint8 first, since a plain char of 0x80 or more may be negative
        // and would spread its sign over the higher bits.
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
               quint32(quint8(b[at + 3])) << 24;
    };
    // The RIFF size leaves out its own eight bytes: a file of 1044 bytes states 1036. Bytes beyond
    // the stated size are accepted.
    if (qint64(le32(head, 4)) + 8 > fileSize)
        return false;
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        f.seek(offset);
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            return false;
        const qint64 size = le32(chunk, 4);
        if (chunk.startsWith("data"))
            return offset + 8 + size <= fileSize;
        // Chunks start on even offsets, so an odd size is followed by one pad byte. A 16-byte
        // chunk at offset 12 leads to 12 + 8 + 16 = 36. The 64-bit offset keeps a huge stated size
        // from wrapping around; it just ends the loop.
        offset += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

SoundFileInfo checkWav(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return failure(exporttexts::fileMissing());
    if (fi.size() == 0)
        return failure(exporttexts::fileEmpty());

    SF_INFO sfInfo{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &sfInfo);
    // With no handle to ask, a null argument fetches the error of the failed open.
    if (!file)
        return failure(exporttexts::notReadableWav(QString::fromUtf8(sf_strerror(nullptr))));

    SoundFileInfo info;
    const int major = sfInfo.format & SF_FORMAT_TYPEMASK;
    const int sub = sfInfo.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV) {
        sf_close(file);
        return failure(exporttexts::notWav());
    }
    if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8)
        info.bits = 8;
    else if (sub == SF_FORMAT_PCM_16)
        info.bits = 16;
    else {
        sf_close(file);
        return failure(exporttexts::wavNotPcm());
    }
    info.sampleRate = sfInfo.samplerate;
    info.channels = sfInfo.channels;

    // Read every frame the header announces: a truncated file reads short.
    std::vector<short> buffer(4096 * static_cast<std::size_t>(sfInfo.channels));
    sf_count_t total = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(file, buffer.data(), 4096);
        if (got <= 0)
            break;
        total += got;
    }
    sf_close(file);
    if (total != sfInfo.frames || !riffSizesFit(path, fi.size()))
        return failure(exporttexts::wavIncomplete());
    info.frames = total;
    info.ok = true;
    return info;
}

SoundFileInfo checkMp3(const QString& path, bool expectSound)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return failure(exporttexts::mp3Missing());
    if (fi.size() == 0)
        return failure(exporttexts::mp3Empty());

    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return failure(exporttexts::cannotDecodeMp3(QString::fromUtf8(mpg123_plain_strerror(err))));
    // Decoding must not guess: a file that is not MP3 at all must fail rather than resync into noise. The
    // encoder's delay and padding, told in its info frame, are left out, so the length is the sound's own.
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, 0, 0.0);
    if (mpg123_open(mh, QFile::encodeName(path).constData()) != MPG123_OK) {
        // The text belongs to the handle, so it is copied before the handle is deleted.
        const QString why = QString::fromUtf8(mpg123_strerror(mh));
        mpg123_delete(mh);
        return failure(exporttexts::cannotOpenMp3(why));
    }

    SoundFileInfo info;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    std::vector<unsigned char> buffer(65536);
    qint64 bytes = 0;
    int result = MPG123_OK;
    for (;;) {
        std::size_t done = 0;
        result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        // Counted before the result is looked at, because a read that ends the stream or announces
        // a format can still deliver bytes.
        bytes += static_cast<qint64>(done);
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(mh, &rate, &channels, &encoding);
            continue;
        }
        if (result != MPG123_OK)
            break;
    }
    if (result != MPG123_DONE) {
        const QString why = QString::fromUtf8(mpg123_strerror(mh));
        mpg123_close(mh);
        mpg123_delete(mh);
        return failure(exporttexts::mp3Undecodable(why));
    }
    if (rate == 0 || channels == 0)
        mpg123_getformat(mh, &rate, &channels, &encoding);
    const int sampleBytes = mpg123_encsize(encoding);
    mpg123_close(mh);
    mpg123_delete(mh);

    // This also keeps the division below from dividing by zero.
    if (rate <= 0 || channels <= 0 || sampleBytes <= 0)
        return failure(exporttexts::mp3Undecodable());
    info.sampleRate = static_cast<int>(rate);
    info.channels = channels;
    // With 2-byte samples in stereo a frame takes 4 bytes, so 176400 bytes make 44100 frames.
    info.frames = bytes / (static_cast<qint64>(sampleBytes) * channels);
    if (expectSound && info.frames == 0)
        return failure(exporttexts::mp3Silent());
    info.ok = true;
    return info;
}

} // namespace lumora::soundcheck
