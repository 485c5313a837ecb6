#include "export/soundwriter.h"

#include "common/resampler.h"
#include "export/texts.h"

#include <QDir>
#include <QFile>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumora {

namespace {

/**
 * Why writing path failed, from errno as the failed write left it: a full disk and the file-size limit
 * each in their own words, anything else in libsndfile's.
 */
QString writeFailure(const QString& path, const QString& why)
{
    const int cause = errno;
    const QString shown = QDir::toNativeSeparators(path);
    if (cause == EFBIG)
        return exporttexts::fileTooLarge(shown);
    if (cause == ENOSPC || cause == EDQUOT)
        return exporttexts::diskFull(shown);
    return why.isEmpty() ? exporttexts::cannotWrite(shown) : exporttexts::cannotWrite(shown, why);
}

/** The MP3 encoder on a thread of its own, fed blocks of the file's frames through a bounded queue. */
class EncoderThread {
public:
    // Bounds the memory held when encoding is slower than the input: with 16 blocks waiting, push
    // blocks until one is taken or the encoder fails.
    static constexpr std::size_t kMaxBlocks = 16;

    EncoderThread(std::unique_ptr<Mp3Encoder> encoder, int channels) : m_channels(channels), m_encoder(std::move(encoder))
    {
        // Started in the body, not in the initialiser list: the mutex, condition, queue and flags
        // are declared after m_thread and must exist before run() uses them.
        m_thread = std::thread([this] { run(); });
    }
    ~EncoderThread() { stop(false); }

    void push(const float* frames, std::size_t count)
    {
        const int channels = m_channels;
        std::unique_lock lock(m_mutex);
        // A failure also ends the wait; otherwise a caller facing a full queue would hang once the
        // encoder has given up.
        m_changed.wait(lock, [&] { return m_blocks.size() < kMaxBlocks || m_failed; });
        if (m_failed)
            return;
        // Copied because the caller reuses its buffer for the next block. 100 stereo frames become
        // 200 floats, and run() divides by the channels to get 100 back.
        m_blocks.emplace_back(frames, frames + count * static_cast<std::size_t>(channels));
        lock.unlock();
        m_changed.notify_all();
    }
    /** Ends the thread; with finish, after encoding what is queued and finishing the file. The error, if any. */
    QString stop(bool finish)
    {
        {
            std::lock_guard lock(m_mutex);
            // A second call, such as the destructor's after stop(true), must not join the thread
            // again.
            if (m_stopped)
                return m_error;
            m_stopped = true;
            m_finish = finish;
        }
        m_changed.notify_all();
        // Joined without the lock, which run() needs to drain the queue and to record an error.
        // After the join m_error can be read without it.
        m_thread.join();
        return m_error;
    }

private:
    void run()
    {
        const int channels = m_channels;
        for (;;) {
            std::vector<float> block;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_blocks.empty() || m_stopped; });
                // After stop(true) the loop goes on until the queue is empty; after stop(false) it
                // leaves at once and drops what is queued. An empty queue here means stopped,
                // since the wait has passed.
                if (m_blocks.empty() || (m_stopped && !m_finish))
                    break;
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            // Wakes a push waiting for room. The lock is already released, so blocks can be queued
            // while this one is encoded.
            m_changed.notify_all();
            QString error;
            if (!m_failed && !m_encoder->write(block.data(), block.size() / static_cast<std::size_t>(channels), &error))
                fail(error);
        }
        QString error;
        // The loop ends only after m_stopped was seen under the lock, so m_finish has its final
        // value here.
        if (m_finish && !m_failed && !m_encoder->finish(&error))
            fail(error);
        else if (!m_finish || m_failed)
            m_encoder->abandon();
    }
    void fail(const QString& error)
    {
        {
            // Clearing the queue together with setting m_failed leaves no stale blocks, and later
            // pushes return without adding any. The thread itself stays alive until stop().
            std::lock_guard lock(m_mutex);
            m_failed = true;
            m_error = error;
            m_blocks.clear();
        }
        m_changed.notify_all();
    }

    const int m_channels;
    std::unique_ptr<Mp3Encoder> m_encoder;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_blocks;
    QString m_error;
    bool m_stopped = false;
    bool m_finish = false;
    bool m_failed = false;
};

} // namespace

struct SoundWriter::Private {
    AudioFormat format;
    int inputChannels = 1;
    int channels = 1; ///< the channels resampled: stereo for the file is spread after, mono for it folded before
    std::vector<float> folded;
    SNDFILE* wav = nullptr;
    QString wavPath;
    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<EncoderThread> mp3;
    std::vector<float> resampled;
    std::vector<float> converted;
    std::vector<float> silence;

    void close()
    {
        // May be called repeatedly, as the handle is nulled after closing. The MP3 is not touched;
        // finish and abandon end it in their own ways.
        if (wav)
            sf_close(wav);
        wav = nullptr;
        resampler.reset();
    }
};

SoundWriter::SoundWriter() : d(std::make_unique<Private>()) {}

SoundWriter::~SoundWriter() { abandon(); }

bool SoundWriter::open(const QString& wavPath, const QString& mp3Path, const AudioFormat& format, int inputRate,
                       int inputChannels, QString* error)
{
    abandon();
    m_mp3Error.clear();
    m_written = 0;
    m_rf64 = false;
    d->format = format;
    d->inputChannels = inputChannels;
    d->channels = std::min(inputChannels, format.channels);
    d->wavPath = wavPath;
    if (format.index() < 0 || inputRate <= 0 || inputChannels < 1 || inputChannels > 2) {
        if (error)
            *error = exporttexts::unsupportedFormat(format.sampleRate, format.bits, format.channels);
        return false;
    }
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    d->wav = sf_open(QFile::encodeName(wavPath).constData(), SFM_WRITE, &info);
    if (!d->wav) {
        if (error)
            *error = exporttexts::cannotWrite(QDir::toNativeSeparators(wavPath),
                                              QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    sf_command(d->wav, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format.sampleRate != inputRate) {
        // Medium quality is transparent for speech and costs a fraction of the synthesis.
        d->resampler = Resampler::create(inputRate, format.sampleRate, d->channels, Resampler::Input::Float,
                                         Resampler::Quality::Medium, error);
        if (!d->resampler) {
            d->close();
            return false;
        }
    }
    if (!mp3Path.isEmpty()) {
        auto encoder = std::make_unique<Mp3Encoder>();
        encoder->setTags(m_mp3Tags);
        encoder->setOutputFault(m_mp3Fault);
        if (encoder->open(mp3Path, format.sampleRate, format.channels, &m_mp3Error))
            d->mp3 = std::make_unique<EncoderThread>(std::move(encoder), format.channels);
    }
    return true;
}

bool SoundWriter::writeOutput(const float* frames, std::size_t count, QString* error)
{
    // frames are at the output rate, mono or with the file's channels: mono is spread to a stereo file here.
    const float* data = frames;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(d->format.channels) * (d->format.bits / 8);
    if (!m_rf64 && (m_written + count) * frameBytes > m_wavLimit && !switchToRf64(error))
        return false;
    if (d->channels != d->format.channels) {
        d->converted.resize(count * 2);
        for (std::size_t i = 0; i < count; ++i)
            d->converted[2 * i] = d->converted[2 * i + 1] = frames[i];
        data = d->converted.data();
    }
    errno = 0;
    if (sf_writef_float(d->wav, data, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        if (error)
            *error = writeFailure(d->wavPath, QString::fromUtf8(sf_strerror(d->wav)));
        return false;
    }
    m_written += count;
    if (d->mp3)
        d->mp3->push(data, count);
    return true;
}

bool SoundWriter::switchToRf64(QString* error)
{
    // The WAV so far is closed with its sizes, moved aside, and copied as it stands (its bytes, unconverted)
    // into an RF64 file under its name, which the rest of the sound then goes into.
    sf_close(d->wav);
    d->wav = nullptr;
    const QString part = d->wavPath + QStringLiteral(".part");
    auto failed = [&](const QString& why) {
        if (error)
            *error = exporttexts::cannotWrite(QDir::toNativeSeparators(d->wavPath), why);
        QFile::remove(part);
        return false;
    };
    QFile::remove(part);
    if (!QFile::rename(d->wavPath, part))
        return failed(QString());
    SF_INFO in{};
    SNDFILE* source = sf_open(QFile::encodeName(part).constData(), SFM_READ, &in);
    if (!source)
        return failed(QString::fromUtf8(sf_strerror(nullptr)));
    SF_INFO out{};
    out.samplerate = d->format.sampleRate;
    out.channels = d->format.channels;
    out.format = SF_FORMAT_RF64 | (d->format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    d->wav = sf_open(QFile::encodeName(d->wavPath).constData(), SFM_WRITE, &out);
    if (!d->wav) {
        sf_close(source);
        return failed(QString::fromUtf8(sf_strerror(nullptr)));
    }
    sf_command(d->wav, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<char> buffer(1 << 20);
    bool copied = true;
    for (;;) {
        const sf_count_t got = sf_read_raw(source, buffer.data(), static_cast<sf_count_t>(buffer.size()));
        if (got <= 0)
            break;
        if (sf_write_raw(d->wav, buffer.data(), got) != got) {
            copied = false;
            break;
        }
    }
    sf_close(source);
    if (!copied)
        return failed(QString::fromUtf8(sf_strerror(d->wav)));
    QFile::remove(part);
    m_rf64 = true;
    return true;
}

bool SoundWriter::resampleAndWrite(const float* frames, std::size_t count, QString* error)
{
    // frames == nullptr flushes what the resampler still holds.
    const bool resampled = frames ? d->resampler->process(frames, count, d->resampled, error)
                                  : d->resampler->flush(d->resampled, error);
    if (!resampled)
        return false;
    // The resampler may hold back a short input and give nothing yet, which is a success.
    const std::size_t made = d->resampled.size() / static_cast<std::size_t>(d->channels);
    return made == 0 || writeOutput(d->resampled.data(), made, error);
}

bool SoundWriter::write(const float* frames, std::size_t count, QString* error)
{
    if (!d->wav) {
        if (error)
            *error = exporttexts::wavNotOpen();
        return false;
    }
    // Must come before the resampler: a null pointer with count 0 would otherwise be taken there
    // as a flush.
    if (count == 0)
        return true;
    if (d->inputChannels > d->channels) {
        // Stereo for a mono file is folded before it is resampled: half the work.
        d->folded.resize(count);
        // The mean keeps the result in range: 0.8 and 0.4 give 0.6, and 1 and 1 give 1.
        for (std::size_t i = 0; i < count; ++i)
            d->folded[i] = 0.5f * (frames[2 * i] + frames[2 * i + 1]);
        frames = d->folded.data();
    }
    return d->resampler ? resampleAndWrite(frames, count, error) : writeOutput(frames, count, error);
}

bool SoundWriter::writeSilence(std::size_t count, QString* error)
{
    // count is in frames at the input rate, as for write, so silence takes the same path as sound.
    // 10000 frames go out as 4096, 4096 and 1808.
    constexpr std::size_t kBlock = 4096;
    d->silence.assign(kBlock * static_cast<std::size_t>(d->inputChannels), 0.0f);
    while (count > 0) {
        const std::size_t n = std::min(count, kBlock);
        if (!write(d->silence.data(), n, error))
            return false;
        count -= n;
    }
    return true;
}

bool SoundWriter::finish(QString* error)
{
    if (!d->wav) {
        if (error)
            *error = exporttexts::wavNotOpen();
        return false;
    }
    if (d->resampler && !resampleAndWrite(nullptr, 0, error))
        return false;
    errno = 0;
    const int closed = sf_close(d->wav);
    const int closeCause = errno;
    d->wav = nullptr;
    d->close();
    if (d->mp3)
        m_mp3Error = d->mp3->stop(true);
    d->mp3.reset();
    if (closed != 0) {
        errno = closeCause;
        if (error)
            *error = writeFailure(d->wavPath, QString());
        return false;
    }
    return true;
}

void SoundWriter::abandon()
{
    // Does nothing when nothing is open, so open and the destructor call it unconditionally. Any
    // encoder error is dropped, and m_mp3Error and m_written keep their values.
    d->close();
    if (d->mp3)
        d->mp3->stop(false);
    d->mp3.reset();
}

} // namespace lumora
