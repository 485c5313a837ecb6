#include "speechfilewriter.h"

#include "common/resampler.h"
#include "speech/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumora::speech {

// temp owns the file descriptor that file writes through, so file has to be closed before temp is
// closed or destroyed. The vectors are members so that their memory is reused from one block to
// the next.
struct SpeechFileWriter::Private {
    QString path;
    AudioFormat format;
    std::unique_ptr<QTemporaryFile> temp;
    SNDFILE* file = nullptr;
    std::unique_ptr<Resampler> resampler;
    std::vector<float> resampled;
    std::vector<float> interleavedFloat;
    std::vector<short> interleavedShort;

    // Leaves temp alone, because commit() still needs it for the rename. Dropping the resampler
    // also keeps a later open() at equal rates from using an old one.
    void close()
    {
        if (file)
            sf_close(file);
        file = nullptr;
        resampler.reset();
    }

    bool writeFloat(const float* frames, std::size_t count, QString* error)
    {
        const float* data = frames;
        // Stereo repeats each sample: a, b becomes a, a, b, b. count stays the number of frames,
        // which is also what sf_writef_float() takes and returns.
        if (format.channels == 2) {
            interleavedFloat.resize(count * 2);
            for (std::size_t i = 0; i < count; ++i)
                interleavedFloat[2 * i] = interleavedFloat[2 * i + 1] = frames[i];
            data = interleavedFloat.data();
        }
        if (sf_writef_float(file, data, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            return fail(error);
        return true;
    }

    bool writeShort(const std::int16_t* frames, std::size_t count, QString* error)
    {
        const short* data = frames;
        if (format.channels == 2) {
            interleavedShort.resize(count * 2);
            for (std::size_t i = 0; i < count; ++i)
                interleavedShort[2 * i] = interleavedShort[2 * i + 1] = frames[i];
            data = interleavedShort.data();
        }
        if (sf_writef_short(file, data, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            return fail(error);
        return true;
    }

    bool resample(const std::int16_t* frames, std::size_t count, QString* error)
    {
        // frames == nullptr flushes what the resampler still holds; the speech is mono.
        const bool done =
            frames ? resampler->process(frames, count, resampled, error) : resampler->flush(resampled, error);
        // An empty result is a success: a resampler can hold back input until it has enough for
        // output.
        return done && (resampled.empty() || writeFloat(resampled.data(), resampled.size(), error));
    }

    bool fail(QString* error)
    {
        // libsndfile keeps the reason with the open handle, so this must run before close().
        if (error)
            *error = speechtexts::cannotWrite(QDir::toNativeSeparators(path), QString::fromUtf8(sf_strerror(file)));
        return false;
    }
};

SpeechFileWriter::SpeechFileWriter() : d(std::make_unique<Private>()) {}

SpeechFileWriter::~SpeechFileWriter()
{
    discard();
}

bool SpeechFileWriter::open(const QString& path, const AudioFormat& format, int inputRate, QString* error)
{
    // An earlier file that was not committed is dropped here, which lets one writer be used for
    // several exports in turn.
    discard();
    d->path = path;
    d->format = format;
    if (format.index() < 0 || inputRate <= 0) {
        if (error)
            *error = speechtexts::unsupportedFormat(format.sampleRate, format.bits, format.channels);
        return false;
    }
    const QFileInfo target(path);
    if (path.isEmpty() || target.isDir()) {
        if (error)
            *error = speechtexts::notAFileName(QDir::toNativeSeparators(path));
        return false;
    }
    // The temporary file sits beside the target so that the final rename never crosses file systems.
    d->temp = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                               QStringLiteral(".XXXXXX.part"));
    if (!d->temp->open()) {
        if (error)
            *error = speechtexts::cannotWriteInFolder(QDir::toNativeSeparators(target.absolutePath()),
                                                      d->temp->errorString());
        d->temp.reset();
        return false;
    }
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    // SF_FALSE leaves the descriptor open after sf_close(); it belongs to the QTemporaryFile,
    // which closes it itself.
    d->file = sf_open_fd(d->temp->handle(), SFM_WRITE, &info, SF_FALSE);
    if (!d->file) {
        // There is no handle after a failed open; with a null pointer libsndfile reports the error
        // of that open.
        if (error)
            *error = speechtexts::cannotWrite(QDir::toNativeSeparators(path), QString::fromUtf8(sf_strerror(nullptr)));
        discard();
        return false;
    }
    // Resampling can overshoot full scale. Clipping holds such floats at the limit, where the
    // conversion to integers could otherwise wrap round into loud clicks.
    sf_command(d->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format.sampleRate != inputRate) {
        // Medium quality is transparent for speech and costs a fraction of the synthesis.
        d->resampler = Resampler::create(inputRate, format.sampleRate, 1, Resampler::Input::Int16,
                                         Resampler::Quality::Medium, error);
        if (!d->resampler) {
            discard();
            return false;
        }
    }
    return true;
}

bool SpeechFileWriter::write(const std::int16_t* frames, std::size_t count, QString* error)
{
    // Without an open file this is false and sets no message; an empty block on an open file
    // counts as written.
    if (!d->file || count == 0)
        return d->file != nullptr;
    return d->resampler ? d->resample(frames, count, error) : d->writeShort(frames, count, error);
}

bool SpeechFileWriter::commit(QString* error)
{
    if (!d->file)
        return false;
    // The resampler still holds the tail of the speech, which has to be written while the sound
    // file is open.
    if (d->resampler && !d->resample(nullptr, 0, error)) {
        discard();
        return false;
    }
    // sf_close() completes the WAV header through the descriptor, so it comes before the temporary
    // file is closed and renamed.
    d->close();
    // QTemporaryFile creates its file for the owner alone. A new export gets read and write for
    // the owner and read for the others (0644); a replaced file passes on its own permissions.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (QFileInfo::exists(d->path))
        permissions = QFile::permissions(d->path);
    d->temp->setPermissions(permissions);
    d->temp->close();
    // rename() replaces an existing file in one step, so the old file stays whole until the new one is there.
    if (std::rename(QFile::encodeName(d->temp->fileName()).constData(), QFile::encodeName(d->path).constData()) != 0) {
        if (error)
            *error = speechtexts::cannotReplace(QDir::toNativeSeparators(d->path),
                                                QString::fromLocal8Bit(std::strerror(errno)));
        discard();
        return false;
    }
    // The file now bears the target's name, so the temporary object must no longer try to remove
    // it.
    d->temp->setAutoRemove(false);
    d->temp.reset();
    return true;
}

void SpeechFileWriter::discard()
{
    // The sound file goes first, while its descriptor is still open. Repeated calls do nothing, so
    // open(), the failure paths and the destructor can all call this freely.
    d->close();
    d->temp.reset(); // removes the temporary file
}

namespace {

/** Speech into a WAV file of an export format. */
class FileStream final : public SpeechStream {
public:
    FileStream(SpeechFileWriter& writer, const QString& path, const AudioFormat& format)
        : m_writer(writer), m_path(path), m_format(format)
    {
    }
    bool begin(int sampleRate, QString* error) override { return m_writer.open(m_path, m_format, sampleRate, error); }
    bool write(const std::int16_t* frames, std::size_t count, QString* error) override
    {
        return m_writer.write(frames, count, error);
    }

private:
    SpeechFileWriter& m_writer;
    const QString& m_path;
    AudioFormat m_format;
};

} // namespace

bool speakIntoFile(const QString& path, const AudioFormat& format, QString* error,
                   const std::function<bool(SpeechStream& stream, QString* error)>& speak)
{
    SpeechFileWriter writer;
    FileStream stream(writer, path, format);
    if (!speak(stream, error) || !writer.commit(error)) {
        writer.discard();
        return false;
    }
    return true;
}

} // namespace lumora::speech
