#include "recorder/recordingfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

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
    if (m_fd >= 0)
        finish();
}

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
    if (m_fd >= 0)
        finish();
    m_path = path;
    m_dataBytes = 0;
    m_error = RecordingError::None;
    m_errorText.clear();
    const QByteArray name = QFile::encodeName(path);
    // A new file rather than the old one emptied: a program still reading the last recording (the
    // encoder) keeps reading what it started with.
    if (::unlink(name.constData()) < 0 && errno != ENOENT)
        return fail(RecordingError::Open, errno);
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return fail(RecordingError::Open, errno);
    const QByteArray h = header(0);
    int err = 0;
    // The samples follow the header: pwrite leaves the file offset alone, so it is moved past the header.
    if (!pwriteAll(m_fd, h.constData(), std::size_t(h.size()), 0, &err) || ::lseek(m_fd, off_t(kHeaderBytes), SEEK_SET) < 0) {
        if (err == 0)
            err = errno;
        ::close(m_fd);
        m_fd = -1;
        return fail(RecordingError::Open, err);
    }
    return true;
}

bool RecordingFile::append(const void* data, std::size_t bytes)
{
    if (m_fd < 0)
        return false;
    const auto room = static_cast<std::size_t>(kMaxDataBytes - m_dataBytes);
    const std::size_t take = std::min(bytes, room);
    int err = 0;
    const char* p = static_cast<const char*>(data);
    std::size_t left = take;
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        m_dataBytes += n;
    }
    if (err != 0)
        return fail(RecordingError::Write, err);
    if (take < bytes)
        return fail(RecordingError::TooLarge, 0);
    return true;
}

bool RecordingFile::finish()
{
    if (m_fd < 0)
        return false;
    const std::int64_t whole = m_dataBytes / kFrameBytes * kFrameBytes;
    int err = 0;
    bool ok = true;
    if (whole != m_dataBytes && ::ftruncate(m_fd, off_t(kHeaderBytes + whole)) < 0) {
        err = errno;
        ok = false;
    }
    m_dataBytes = whole;
    const QByteArray h = header(static_cast<std::uint32_t>(whole));
    if (ok)
        ok = pwriteAll(m_fd, h.constData(), std::size_t(h.size()), 0, &err);
    if (::close(m_fd) < 0 && ok) {
        err = errno;
        ok = false;
    }
    m_fd = -1;
    if (!ok) {
        m_error = RecordingError::Write;
        m_errorText = systemError(err);
    }
    return ok;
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
