/*
 * Makes sound files and streams without a real synthesiser, so tests can check lengths and cancel
 * midway. Each write goes first to the wrapped fake, which records the call and can refuse it; a
 * refusal returns before a file or stream is touched. Then both methods make a 440 Hz tone in
 * chunks of up to 1000 frames, and after each chunk wait, count and report progress. A false
 * answer from the progress callback ends the write with an error text.
 */
#include "filewritingengine.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <thread>
#include <vector>

namespace lumora::test {

bool FileWritingEngine::speakToFile(const QString& text, const AudioFormat& format, const QString& path,
                                    SpeakOptions options, const std::function<bool(double)>& progress, QString* error)
{
    m_progressCalls = 0;
    // The fake gets no progress callback, so the calls counted are those of the loop below alone.
    if (!m_fake.speakToFile(text, format, path, options, {}, error))
        return false;

    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        if (error)
            *error = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    const qint64 total = static_cast<qint64>(text.size()) * kFramesPerChar;
    constexpr qint64 kChunk = 1000;
    std::vector<short> samples(static_cast<std::size_t>(kChunk * format.channels));
    // With empty text the total is 0: the loop is skipped, a WAV without samples is left, and the
    // division by total is not reached.
    for (qint64 done = 0; done < total;) {
        const qint64 n = std::min(kChunk, total - done);
        for (qint64 i = 0; i < n; ++i) {
            // The phase comes from the frame's place in the whole sound, not in the chunk, so the
            // chunks join without a jump.
            const short v = static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(done + i) / format.sampleRate));
            for (int c = 0; c < format.channels; ++c)
                samples[static_cast<std::size_t>(i * format.channels + c)] = v;
        }
        sf_writef_short(file, samples.data(), n);
        done += n;
        if (m_delay.count() > 0)
            std::this_thread::sleep_for(m_delay);
        ++m_progressCalls;
        if (progress && !progress(double(done) / double(total))) {
            // Closed before the removal, since Windows refuses to delete a file that is still
            // open.
            sf_close(file);
            QFile::remove(path);
            if (error)
                *error = QStringLiteral("The export was cancelled.");
            return false;
        }
    }
    sf_close(file);
    return true;
}

bool FileWritingEngine::speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options,
                                      const std::function<bool(double)>& progress, QString* error)
{
    m_progressCalls = 0;
    if (!m_fake.speakToFile(text, AudioFormat{kStreamRate, 16, 1}, QString(), options, {}, error))
        return false;
    if (!stream.begin(kStreamRate, error))
        return false;
    const qint64 total = static_cast<qint64>(text.size()) * kFramesPerChar;
    constexpr qint64 kChunk = 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kChunk));
    for (qint64 done = 0; done < total;) {
        const qint64 n = std::min(kChunk, total - done);
        for (qint64 i = 0; i < n; ++i)
            samples[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(done + i) / kStreamRate));
        if (!stream.write(samples.data(), static_cast<std::size_t>(n), error))
            return false;
        done += n;
        if (m_delay.count() > 0)
            std::this_thread::sleep_for(m_delay);
        ++m_progressCalls;
        if (progress && !progress(double(done) / double(total))) {
            if (error)
                *error = QStringLiteral("The export was cancelled.");
            return false;
        }
    }
    return true;
}

} // namespace lumora::test
