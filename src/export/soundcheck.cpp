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

quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

quint64 le64(const QByteArray& b, qsizetype at) { return quint64(le32(b, at)) | quint64(le32(b, at + 4)) << 32; }

/** What the header of a WAV or RF64 file says of its size. */
struct WavHeader {
    bool ok = false;
    bool rf64 = false;
    quint64 riffSize = 0; ///< the size the header gives the whole file, less its first 8 bytes
    quint64 dataStart = 0;
    quint64 dataSize = 0;
};

// The header as written: the RIFF (or, for RF64, the ds64 chunk's) sizes. A file cut short still opens, its
// frame count silently shortened to what is there, and a WAV past 4 GiB opens with its sizes wrapped to 32 bits:
// the header, compared with the file's size, is the witness of either.
WavHeader readWavHeader(const QString& path, qint64 fileSize)
{
    WavHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || head.mid(8, 4) != "WAVE")
        return h;
    h.rf64 = head.startsWith("RF64");
    if (!h.rf64 && !head.startsWith("RIFF"))
        return h;
    h.riffSize = le32(head, 4);
    bool ds64 = false;
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        f.seek(offset);
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            return h;
        quint64 size = le32(chunk, 4);
        if (chunk.startsWith("ds64") && h.rf64 && offset == 12) {
            const QByteArray sizes = f.read(24);
            if (sizes.size() < 24 || size < 24)
                return h;
            h.riffSize = le64(sizes, 0);
            h.dataSize = le64(sizes, 8);
            ds64 = true;
        }
        if (chunk.startsWith("data")) {
            if (h.rf64 && (!ds64 || size != 0xFFFFFFFFu))
                return h;
            if (!h.rf64)
                h.dataSize = size;
            h.dataStart = quint64(offset) + 8;
            h.ok = !h.rf64 || ds64;
            return h;
        }
        offset += qint64(8 + size + (size & 1));
    }
    return h;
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
    if (!file)
        return failure(exporttexts::notReadableWav(QString::fromUtf8(sf_strerror(nullptr))));

    SoundFileInfo info;
    const int major = sfInfo.format & SF_FORMAT_TYPEMASK;
    const int sub = sfInfo.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_RF64) {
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

    info.rf64 = major == SF_FORMAT_RF64;
    const int frameBytes = info.channels * (info.bits / 8);
    sf_close(file);
    // The header the writer left, against the file: the whole file and the data as long as it says, and the data
    // chunk as many frames as the file opened with.
    const WavHeader header = readWavHeader(path, fi.size());
    if (!header.ok || header.riffSize + 8 != quint64(fi.size()) ||
        header.dataStart + header.dataSize > quint64(fi.size()) || frameBytes <= 0 ||
        header.dataSize / quint64(frameBytes) != quint64(sfInfo.frames))
        return failure(exporttexts::wavIncomplete());
    info.frames = sfInfo.frames;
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
