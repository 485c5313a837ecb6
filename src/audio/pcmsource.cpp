#include "audio/pcmsource.h"

#include "audio/texts.h"
#include "common/nativepath.h"

#include <QFile>
#include <QFileInfo>

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

// The virtual reader of libsndfile over a byte array.
struct MemoryReader {
    // Not owned: points at the array that sits beside this reader in MemoryImage.
    const QByteArray* bytes = nullptr;
    sf_count_t offset = 0;
};

sf_count_t memLength(void* user)
{
    return static_cast<MemoryReader*>(user)->bytes->size();
}

sf_count_t memSeek(sf_count_t offset, int whence, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    // Zero serves SEEK_SET. In an image of 1000 bytes, SEEK_END with -100 leads to 900; a target
    // of 1001 is refused and the offset stays.
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = r->offset;
    else if (whence == SEEK_END)
        base = r->bytes->size();
    const sf_count_t to = base + offset;
    if (to < 0 || to > r->bytes->size())
        return -1;
    r->offset = to;
    return r->offset;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    // Cuts the request at the end of the image: at offset 900 of 1000, a request for 256 bytes
    // copies 100 and the next one returns 0.
    const sf_count_t n = std::clamp<sf_count_t>(r->bytes->size() - r->offset, 0, count);
    std::memcpy(ptr, r->bytes->constData() + r->offset, static_cast<std::size_t>(n));
    r->offset += n;
    return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*)
{
    // The image is opened for reading, but the callback table has a slot for writing; 0 means that
    // nothing was written.
    return 0;
}

sf_count_t memTell(void* user)
{
    return static_cast<MemoryReader*>(user)->offset;
}

// The sndfile source of a memory image keeps the reader state next to the bytes.
struct MemoryImage {
    // reader.bytes points at this member, so a MemoryImage must stay at its address once set up;
    // it is held by unique_ptr for that.
    QByteArray bytes;
    MemoryReader reader;
};

class SndfileSource : public PcmSource {
public:
    // Takes ownership of file and of image, the bytes a file opened over memory reads from.
    SndfileSource(SNDFILE* file, const SF_INFO& info, std::unique_ptr<MemoryImage> image = {})
        : m_file(file), m_info(info), m_image(std::move(image))
    {
    }
    // The file closes before its bytes go: members are destroyed after the destructor's body.
    ~SndfileSource() override { sf_close(m_file); }

    int sampleRate() const override { return m_info.samplerate; }
    int channels() const override { return m_info.channels; }
    std::int64_t lengthFrames() const override { return m_info.frames; }
    std::size_t read(float* out, std::size_t frames) override
    {
        // Counts in frames, not in single samples, so out needs frames × channels floats.
        const sf_count_t got = sf_readf_float(m_file, out, static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    bool rewind() override { return sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    SNDFILE* m_file;
    SF_INFO m_info;
    std::unique_ptr<MemoryImage> m_image;
};

std::unique_ptr<PcmSource> openMemorySource(const QByteArray& bytes, QString* error)
{
    // On the heap because libsndfile keeps the address of the reader for as long as the file is
    // open.
    auto image = std::make_unique<MemoryImage>();
    image->bytes = bytes;
    image->reader.bytes = &image->bytes;
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &image->reader);
    if (!file) {
        // There is no handle to ask after a failed open; null asks for the error of that open.
        if (error)
            *error = audiotexts::notReadableWav(QString::fromUtf8(sf_strerror(nullptr)));
        return nullptr;
    }
    // libsndfile recognises many formats by content, so anything but WAV is turned away here. No
    // source owns the file yet, hence the explicit close.
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        if (error)
            *error = audiotexts::notWav();
        return nullptr;
    }
    return std::make_unique<SndfileSource>(file, info, std::move(image));
}

class Mpg123Source : public PcmSource {
public:
    /** Files up to this size are scanned at once (some 40 ms here); larger ones in the background. */
    static constexpr qint64 kScanNowBytes = 8 * 1024 * 1024;

    static std::unique_ptr<PcmSource> open(const QString& path, QString* error)
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });

        int err = MPG123_OK;
        mpg123_handle* mh = mpg123_new(nullptr, &err);
        if (!mh) {
            if (error)
                *error = audiotexts::mp3DecoderNotStarted(QString::fromUtf8(mpg123_plain_strerror(err)));
            return nullptr;
        }
        auto self = std::unique_ptr<Mpg123Source>(new Mpg123Source(mh));
        setUp(mh);

        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_open(mh, nativepath::encode(path).constData()) != MPG123_OK
            || mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1
            || encoding != MPG123_ENC_FLOAT_32) {
            if (error)
                *error = audiotexts::notReadableMp3(path);
            return nullptr;
        }
        // Without a LAME tag the length is an estimate; a scan of the frame headers makes it exact. The
        // scan reads the whole file: a few milliseconds for a song, seconds for an hour-long mix, whose
        // scan runs on a thread of its own with a handle of its own while the estimate stands.
        struct stat st {};
        const bool scanNow = ::stat(nativepath::encode(path).constData(), &st) != 0 || st.st_size <= kScanNowBytes;
        if (scanNow)
            mpg123_scan(mh);
        off_t length = mpg123_length(mh);
        if (length <= 0 && !scanNow) {
            mpg123_scan(mh);
            length = mpg123_length(mh);
        }
        if (length <= 0) {
            if (error)
                *error = audiotexts::mp3WithoutSound(path);
            return nullptr;
        }
        self->m_rate = static_cast<int>(rate);
        self->m_channels = channels;
        self->m_length = length;
        if (scanNow)
            return self;
        self->m_scan = std::make_shared<LengthScan>();
        std::thread([scan = self->m_scan, native = nativepath::encode(path)] {
            int code = MPG123_OK;
            mpg123_handle* h = mpg123_new(nullptr, &code);
            if (!h)
                return;
            setUp(h);
            if (!scan->abandoned && mpg123_open(h, native.constData()) == MPG123_OK && mpg123_scan(h) == MPG123_OK) {
                const off_t exact = mpg123_length(h);
                if (exact > 0)
                    scan->exact = exact;
            }
            mpg123_close(h);
            mpg123_delete(h);
        }).detach();
        return self;
    }
    ~Mpg123Source() override
    {
        // A scan still running ends on its own; only its result is no longer wanted.
        if (m_scan)
            m_scan->abandoned = true;
        mpg123_close(m_mh);
        mpg123_delete(m_mh);
    }

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::int64_t lengthFrames() const override
    {
        const std::int64_t exact = m_scan ? m_scan->exact.load() : 0;
        return exact > 0 ? exact : m_length;
    }
    std::size_t read(float* out, std::size_t frames) override
    {
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(m_channels);
        std::size_t filled = 0;
        while (filled < frames) {
            std::size_t done = 0;
            const int rc = mpg123_read(m_mh, reinterpret_cast<unsigned char*>(out + filled * m_channels),
                                       (frames - filled) * frameBytes, &done);
            filled += done / frameBytes;
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0;
                int encoding = 0;
                mpg123_getformat(m_mh, &rate, &channels, &encoding);
                // A format change inside a file is not followed: the stream ends there.
                if (rate != m_rate || channels != m_channels)
                    break;
                continue;
            }
            if (rc != MPG123_OK || done == 0)
                break;
        }
        return filled;
    }
    bool rewind() override { return mpg123_seek(m_mh, 0, SEEK_SET) >= 0; }

private:
    /** The exact length, found by the scan on its own thread; 0 until then. */
    struct LengthScan {
        std::atomic<std::int64_t> exact{0};
        std::atomic<bool> abandoned{false};
    };

    // Float at the file's own rate and channels (the mixer resamples), gapless: the decoding and the
    // scan count the same samples.
    static void setUp(mpg123_handle* mh)
    {
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        mpg123_format_none(mh);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }

    explicit Mpg123Source(mpg123_handle* mh) : m_mh(mh) {}
    mpg123_handle* m_mh;
    std::shared_ptr<LengthScan> m_scan;
    int m_rate = 0;
    int m_channels = 0;
    std::int64_t m_length = 0;
};

} // namespace

std::unique_ptr<PcmSource> openFileSource(const QString& path, QString* error)
{
    // By its bytes on disk: a name that is not UTF-8 is found as the music list shows it.
    const QByteArray native = nativepath::encode(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(native.constData(), R_OK) != 0) {
        if (error)
            *error = audiotexts::soundFileUnreadable(path);
        return nullptr;
    }
    const QFileInfo info(path);
    if (st.st_size == 0) {
        if (error)
            *error = audiotexts::soundFileEmpty(path);
        return nullptr;
    }
    // libsndfile knows MPEG too; MP3 goes to libmpg123, which reports exact lengths with a LAME tag.
    if (info.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) != 0) {
        SF_INFO sfInfo{};
        SNDFILE* file = sf_open(native.constData(), SFM_READ, &sfInfo);
        if (file) {
            if ((sfInfo.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && sfInfo.channels > 0
                && sfInfo.samplerate > 0)
                return std::make_unique<SndfileSource>(file, sfInfo);
            sf_close(file);
        }
    }
    return Mpg123Source::open(path, error);
}

std::unique_ptr<PcmSource> openWavImage(const QByteArray& image, QString* error)
{
    return openMemorySource(image, error);
}

} // namespace lumora
