#include "recorder/recordingfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

// Stores the lowest byte first whatever the machine's own byte order: 1036 (0x040C) becomes 0C 04
// 00 00.
void putLe32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

void putLe16(char* at, std::uint16_t value)
{
    at[0] = static_cast<char>(value & 0xff);
    at[1] = static_cast<char>(value >> 8);
}

std::uint32_t le32At(const char* at)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down. The cast to unsigned char matters where char is signed: a
    // byte such as 0xB1 would otherwise be sign-extended and set all the bits above it.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

QString systemError(int errnoValue) { return QString::fromLocal8Bit(std::strerror(errnoValue)); }

// Writes all of size bytes at offset, going on after interruptions; the error's number into *errnoValue.
bool pwriteAll(int fd, const char* data, std::size_t size, off_t offset, int* errnoValue)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *errnoValue = errno;
            return false;
        }
        // pwrite may take only part of the data, so the next round continues with the rest at the
        // matching offset.
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace

namespace recordingformat {

QByteArray header(std::uint32_t dataBytes)
{
    QByteArray h(int(kHeaderBytes), '\0');
    char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes, "RIFF" and the size field: 44 - 8 = 36 header
    // bytes plus the samples. For 1000 sample bytes it is 1036.
    putLe32(p + 4, dataBytes + 36);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    putLe32(p + 16, 16);
    putLe16(p + 20, 1);
    putLe16(p + 22, kChannels);
    putLe32(p + 24, kSampleRate);
    putLe32(p + 28, static_cast<std::uint32_t>(kBytesPerSecond));
    putLe16(p + 32, kFrameBytes);
    putLe16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    putLe32(p + 40, dataBytes);
    return h;
}

} // namespace recordingformat

using namespace recordingformat;

RecordingFile::~RecordingFile()
{
    if (m_file)
        finish();
}

// Records the failure and returns false, so that callers can write "return fail(...)". Only Write
// errors are refined by errno; a full disk met in open() stays Open. An errnoValue of 0 means the
// system reported nothing and leaves the text empty.
bool RecordingFile::fail(RecordingError error, int errnoValue)
{
    if (error == RecordingError::Write && (errnoValue == ENOSPC || errnoValue == EDQUOT))
        error = RecordingError::DiskFull;
    else if (error == RecordingError::Write && errnoValue == EFBIG)
        error = RecordingError::TooLarge;
    m_error = error;
    m_errorText = errnoValue ? systemError(errnoValue) : QString();
    return false;
}

bool RecordingFile::open(const QString& path)
{
    if (m_file)
        finish();
    m_path = path;
    m_dataBytes = 0;
    m_partialBytes = 0;
    m_rf64 = false;
    m_error = RecordingError::None;
    m_errorText.clear();
    const QByteArray name = QFile::encodeName(path);
    // A new file rather than the old one emptied: a program still reading the last recording (the
    // encoder) keeps reading what it started with.
    if (::unlink(name.constData()) < 0 && errno != ENOENT)
        return fail(RecordingError::Open, errno);
    // The file is made here so that a failure is told in the system's words; libsndfile writes into it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(RecordingError::Open, errno);
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    errno = 0;
    m_file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!m_file) {
        const int err = errno;
        ::close(fd);
        fail(RecordingError::Open, err);
        if (m_errorText.isEmpty())
            m_errorText = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    // The header is written again after every block, so the file is a whole WAV of what it holds at any
    // moment: a program killed while recording leaves nothing to mend.
    sf_command(m_file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // libsndfile's first header gives the RIFF chunk 8 bytes until the first block; an empty recording's
    // header says 36 and 0, as it should.
    if (sf_command(m_file, SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0 || sf_error(m_file) != SF_ERR_NO_ERROR) {
        const int err = errno;
        sf_close(m_file);
        m_file = nullptr;
        return fail(RecordingError::Open, err);
    }
    return true;
}

bool RecordingFile::append(const void* data, std::size_t bytes)
{
    if (!m_file)
        return false;
    const char* p = static_cast<const char*>(data);
    std::size_t left = bytes;
    // libsndfile takes whole frames: a block that ends inside one keeps its start for the next block.
    if (m_partialBytes > 0 && left > 0) {
        const std::size_t fill = std::min(left, std::size_t(kFrameBytes) - m_partialBytes);
        std::memcpy(m_partial + m_partialBytes, p, fill);
        m_partialBytes += fill;
        p += fill;
        left -= fill;
        if (m_partialBytes == std::size_t(kFrameBytes)) {
            m_partialBytes = 0;
            if (!writeFrames(m_partial, std::size_t(kFrameBytes)))
                return false;
        }
    }
    const std::size_t whole = left / std::size_t(kFrameBytes) * std::size_t(kFrameBytes);
    if (whole > 0 && !writeFrames(p, whole))
        return false;
    if (left > whole) {
        std::memcpy(m_partial, p + whole, left - whole);
        m_partialBytes = left - whole;
    }
    return true;
}

bool RecordingFile::writeFrames(const void* data, std::size_t bytes)
{
    if (!m_rf64 && m_dataBytes + std::int64_t(bytes) > m_wavLimit && !switchToRf64())
        return false;
    errno = 0;
    const sf_count_t n = sf_write_raw(m_file, data, sf_count_t(bytes));
    if (n > 0)
        m_dataBytes += n;
    if (n == sf_count_t(bytes))
        return true;
    const int err = errno;
    fail(RecordingError::Write, err);
    if (m_errorText.isEmpty())
        m_errorText = QString::fromUtf8(sf_strerror(m_file));
    return false;
}

bool RecordingFile::switchToRf64()
{
    // The WAV is complete as it stands (its header follows every block); it is closed, copied into an RF64
    // file beside it, and that file takes its name. Until then "Temp.wav" stays the whole WAV it was.
    errno = 0;
    const int closed = sf_close(m_file);
    m_file = nullptr;
    if (closed != 0)
        return fail(RecordingError::Write, errno);
    // A name of its own beside the recording (one left by a program killed during a switch is replaced).
    const QByteArray tempName = QFile::encodeName(m_path) + QByteArrayLiteral(".rf64");
    if (::unlink(tempName.constData()) < 0 && errno != ENOENT)
        return fail(RecordingError::Write, errno);
    const int out = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return fail(RecordingError::Write, errno);
    const auto giveUp = [&](int err) {
        ::unlink(tempName.constData());
        return fail(RecordingError::Write, err);
    };
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* rf64 = sf_open_fd(out, SFM_WRITE, &info, SF_TRUE);
    if (!rf64) {
        const int err = errno;
        ::close(out);
        return giveUp(err);
    }
    sf_command(rf64, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    const int in = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int err = errno;
        sf_close(rf64);
        return giveUp(err);
    }
    std::vector<char> block(std::size_t(1) << 20);
    std::int64_t copied = 0;
    int err = 0;
    while (copied < m_dataBytes) {
        const auto want = std::size_t(std::min<std::int64_t>(std::int64_t(block.size()), m_dataBytes - copied));
        const ssize_t got = ::pread(in, block.data(), want, off_t(kHeaderBytes + copied));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || got % kFrameBytes != 0) {
            err = got < 0 ? errno : EIO;
            break;
        }
        errno = 0;
        if (sf_write_raw(rf64, block.data(), sf_count_t(got)) != sf_count_t(got)) {
            err = errno ? errno : EIO;
            break;
        }
        copied += got;
    }
    ::close(in);
    if (err == 0 && sf_error(rf64) != SF_ERR_NO_ERROR)
        err = EIO;
    if (err == 0 && ::rename(tempName.constData(), QFile::encodeName(m_path).constData()) < 0)
        err = errno;
    if (err != 0) {
        sf_close(rf64);
        return giveUp(err);
    }
    m_file = rf64;
    m_rf64 = true;
    return true;
}

bool RecordingFile::finish()
{
    if (!m_file)
        return false;
    // A partial last frame was never written: the file ends with the last whole frame.
    m_partialBytes = 0;
    errno = 0;
    const int result = sf_close(m_file);
    m_file = nullptr;
    if (result != 0) {
        const int err = errno;
        m_error = RecordingError::Write;
        m_errorText = err ? systemError(err) : QString::fromUtf8(sf_error_number(result));
        return false;
    }
    return true;
}

RecordingFile::Repair RecordingFile::repair(const QString& path)
{
    Repair result;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return result;
        result.status = RepairStatus::Foreign;
        result.errorText = systemError(errno);
        return result;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    char h[kHeaderBytes];
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, h, sizeof h, 0);
    // The fields of the recorder's own header; anything else is some other file, which stays as it is.
    const QByteArray expected = header(0);
    auto same = [&](int from, int to) { return std::memcmp(h + from, expected.constData() + from, to - from) == 0; };
    if (got != kHeaderBytes || !same(0, 4) || !same(8, 40)) {
        result.status = RepairStatus::Foreign;
        return result;
    }
    const std::int64_t size = st.st_size;
    const std::int64_t whole = std::min((size - kHeaderBytes) / kFrameBytes * kFrameBytes, kMaxDataBytes);
    result.dataBytes = whole;
    // A file longer than a WAV can describe keeps its bytes past what its header announces: once the
    // header says the most it can, there is nothing more to mend.
    const bool overLong = whole == kMaxDataBytes && size >= kHeaderBytes + whole;
    if (le32At(h + 4) == std::uint32_t(whole + 36) && le32At(h + 40) == std::uint32_t(whole)
        && (size == kHeaderBytes + whole || overLong)) {
        result.status = RepairStatus::Intact;
        return result;
    }
    int err = 0;
    bool ok = true;
    // Only a partial last frame is cut; a file too long for a WAV keeps its bytes past what it announces.
    if (size > kHeaderBytes + whole && size - kHeaderBytes < kMaxDataBytes + kFrameBytes
        && ::ftruncate(fd, off_t(kHeaderBytes + whole)) < 0) {
        err = errno;
        ok = false;
    }
    const QByteArray fixed = header(static_cast<std::uint32_t>(whole));
    if (ok)
        ok = pwriteAll(fd, fixed.constData(), std::size_t(fixed.size()), 0, &err);
    if (ok && ::fsync(fd) < 0) {
        err = errno;
        ok = false;
    }
    result.status = ok ? RepairStatus::Repaired : RepairStatus::Failed;
    if (!ok)
        result.errorText = systemError(err);
    return result;
}

} // namespace lumora
