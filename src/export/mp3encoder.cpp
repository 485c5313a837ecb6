#include "export/mp3encoder.h"

#include "export/texts.h"

#include <QDir>
#include <QFile>

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

// The encoder's quality setting: 7 is its fast search, transparent for speech at these bitrates and several
// times quicker than its default.
constexpr int kQuality = 7;
// Frames handed to the encoder at a time; its output buffer is sized for them as its header asks.
constexpr std::size_t kChunkFrames = 8192;
constexpr std::size_t kBufferBytes = kChunkFrames * 5 / 4 + 7200;

lame_global_flags* createEncoder(int sampleRate, int channels, QString* error)
{
    lame_global_flags* lame = lame_init();
    if (!lame) {
        if (error)
            *error = exporttexts::encoderNotInitialised();
        return nullptr;
    }
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels >= 2 ? JOINT_STEREO : MONO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, channels >= 2 ? Mp3Encoder::kStereoBitrate : Mp3Encoder::kMonoBitrate);
    lame_set_quality(lame, kQuality);
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        if (error)
            *error = exporttexts::encoderRefusesFormat(sampleRate, channels);
        return nullptr;
    }
    return lame;
}

} // namespace

Mp3Encoder::Mp3Encoder() = default;

Mp3Encoder::~Mp3Encoder() { close(); }

bool Mp3Encoder::available(QString* error)
{
    lame_global_flags* lame = createEncoder(22050, 1, error);
    if (!lame)
        return false;
    lame_close(lame);
    return true;
}

bool Mp3Encoder::open(const QString& path, int sampleRate, int channels, QString* error)
{
    close();
    if (channels < 1 || channels > 2) {
        if (error)
            *error = exporttexts::encoderRefusesChannels(channels);
        return false;
    }
    m_lame = createEncoder(sampleRate, channels, error);
    if (!m_lame)
        return false;
    m_channels = channels;
    m_path = path;
    m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!m_file) {
        if (error)
            *error = exporttexts::encoderWriteFailed(QDir::toNativeSeparators(path),
                                                     QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    }
    m_buffer.resize(kBufferBytes);
    return true;
}

bool Mp3Encoder::flushBuffer(int bytes, QString* error)
{
    if (bytes < 0) {
        if (error)
            *error = exporttexts::encodingFailed(bytes);
        return false;
    }
    if (bytes > 0 && std::fwrite(m_buffer.data(), 1, static_cast<std::size_t>(bytes), m_file) !=
                         static_cast<std::size_t>(bytes)) {
        if (error)
            *error = exporttexts::encoderWriteFailed(QDir::toNativeSeparators(m_path),
                                                     QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool Mp3Encoder::write(const float* frames, std::size_t count, QString* error)
{
    if (!m_lame || !m_file) {
        if (error)
            *error = exporttexts::mp3NotOpen();
        return false;
    }
    while (count > 0) {
        const std::size_t n = std::min(count, kChunkFrames);
        const int bytes =
            m_channels == 2
                ? lame_encode_buffer_interleaved_ieee_float(m_lame, frames, static_cast<int>(n), m_buffer.data(),
                                                            static_cast<int>(m_buffer.size()))
                : lame_encode_buffer_ieee_float(m_lame, frames, frames, static_cast<int>(n), m_buffer.data(),
                                                static_cast<int>(m_buffer.size()));
        if (!flushBuffer(bytes, error))
            return false;
        frames += n * static_cast<std::size_t>(m_channels);
        count -= n;
    }
    return true;
}

bool Mp3Encoder::finish(QString* error)
{
    if (!m_lame || !m_file) {
        if (error)
            *error = exporttexts::mp3NotOpen();
        return false;
    }
    if (!flushBuffer(lame_encode_flush(m_lame, m_buffer.data(), static_cast<int>(m_buffer.size())), error))
        return false;
    // The encoder left room for its info frame at the start; it holds the exact length and the encoder's delay.
    const std::size_t tag = lame_get_lametag_frame(m_lame, m_buffer.data(), m_buffer.size());
    if (tag > 0 && tag <= m_buffer.size()) {
        if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(m_buffer.data(), 1, tag, m_file) != tag) {
            if (error)
                *error = exporttexts::encoderWriteFailed(QDir::toNativeSeparators(m_path));
            return false;
        }
    }
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    lame_close(m_lame);
    m_lame = nullptr;
    if (!closed && error)
        *error = exporttexts::encoderWriteFailed(QDir::toNativeSeparators(m_path),
                                                 QString::fromLocal8Bit(std::strerror(errno)));
    return closed;
}

void Mp3Encoder::abandon() { close(); }

void Mp3Encoder::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    if (m_lame)
        lame_close(m_lame);
    m_lame = nullptr;
}

} // namespace lumora
