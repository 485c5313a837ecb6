#include "export/exporter.h"

#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "export/soundwriter.h"
#include "export/texts.h"
#include "common/prompter.h"
#include "conversion/traditional.h"
#include "speech/speechengine.h"
#include "speech/synthpool.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryFile>

namespace lumora {

namespace {

/** The engine's speech into the export's files, as it is synthesized. */
class WriterStream final : public SpeechStream {
public:
    WriterStream(SoundWriter& writer, const QString& wavPath, const QString& mp3Path, const AudioFormat& format)
        : m_writer(writer), m_wavPath(wavPath), m_mp3Path(mp3Path), m_format(format)
    {
    }
    bool begin(int sampleRate, QString* error) override
    {
        return m_writer.open(m_wavPath, m_mp3Path, m_format, sampleRate, 1, error);
    }
    bool write(const std::int16_t* frames, std::size_t count, QString* error) override
    {
        m_float.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_float[i] = static_cast<float>(frames[i]) / 32768.0f;
        return m_writer.write(m_float.data(), count, error);
    }
    int outputRate() const override { return m_format.sampleRate; }

private:
    SoundWriter& m_writer;
    // The paths are held by reference, so the strings must outlive the stream; in write() they are
    // its own parameters.
    const QString& m_wavPath;
    const QString& m_mp3Path;
    AudioFormat m_format;
    std::vector<float> m_float;
};

/** A new empty file beside target, named so that no user file is taken for it; empty with why on failure. */
QString temporaryBeside(const QString& target, const QString& suffix, QString* why)
{
    QTemporaryFile temp(QFileInfo(target).absoluteDir().filePath(QStringLiteral(".lumora-XXXXXX") + suffix));
    // The file must survive this local object, because only its name is handed on; from here
    // removeTemporaries() or the move into place has to deal with it.
    temp.setAutoRemove(false);
    if (!temp.open()) {
        *why = temp.errorString();
        return {};
    }
    return temp.fileName();
}

} // namespace

Exporter::Exporter(SpeechEngine& engine, Prompter& prompter, QObject* parent)
    : QObject(parent), m_engine(engine), m_prompter(prompter), m_wavLimit(SoundWriter::kWavDataLimit),
      m_synthesizers(speech::synthesizers(0))
{
}

void Exporter::setSynthesizerCap(int cap) { m_synthesizers = speech::synthesizers(cap); }

Exporter::~Exporter()
{
    // The order matters: the flag lets the worker stop early, the join waits until it no longer
    // uses this object or the files, and only then are the files removed.
    m_cancel = true;
    joinWorker();
    removeTemporaries();
}

void Exporter::joinWorker()
{
    // False before the first export and after an earlier join, so calling this again does no harm.
    if (m_worker.joinable())
        m_worker.join();
}

void Exporter::removeTemporaries()
{
    if (!m_tempWav.isEmpty())
        QFile::remove(m_tempWav);
    if (!m_tempMp3.isEmpty())
        QFile::remove(m_tempMp3);
    // An empty name means there is no file to remove, which makes a second call do nothing.
    m_tempWav.clear();
    m_tempMp3.clear();
}

bool Exporter::speaktofile(const ExportRequest& request)
{
    if (m_busy)
        return false;
    QString selected;
    const QString baseName = m_prompter.saveFileNameAndFilter(QString(), m_lastFileName, exportfiles::saveFilter(),
                                                              &selected);
    if (baseName.isEmpty())
        return false;
    m_lastFileName = baseName;
    // The chosen filter decides the kind, and anything but the WAV filter counts as MP3. The base
    // name "news" gives news.wav, plus news.mp3 for an MP3 export, which keeps both files.
    return start(request, exportfiles::forBaseName(baseName, exportfiles::kindOfFilter(selected)));
}

bool Exporter::start(const ExportRequest& request, const ExportFiles& files)
{
    if (m_busy)
        return false;
    joinWorker();
    m_busy = true;
    m_files = files;
    m_cancel = false;
    m_lastPercent = -1;
    m_segments.clear();
    m_seconds = 0;

    // What the engine had before, to give it back once the export has recreated the voice.
    m_savedVoice = m_engine.currentVoice();
    m_savedRate = m_engine.rate();
    m_savedVolume = m_engine.volume();

    // The files are written under temporary names beside the chosen ones, so that neither a cancel nor a
    // failure leaves a half-written file under those names, and older files of those names stay until the new
    // ones are complete.
    QString why;
    m_tempWav = temporaryBeside(m_files.wavPath, QStringLiteral(".wav"), &why);
    if (!m_tempWav.isEmpty() && m_files.kind == ExportKind::Mp3)
        m_tempMp3 = temporaryBeside(m_files.mp3Path, QStringLiteral(".mp3"), &why);
    if (m_tempWav.isEmpty() || (m_files.kind == ExportKind::Mp3 && m_tempMp3.isEmpty())) {
        restoreVoice();
        QMetaObject::invokeMethod(this, [this, why] { speechDone({false, why, {}, {}}); }, Qt::QueuedConnection);
        return true;
    }

    ExportRequest job = request;
    if (job.title.isEmpty())
        job.title = QFileInfo(m_files.mp3Path).completeBaseName();
    if (!job.asRead) {
        m_engine.selectVoice(request.voiceIndex);
        m_engine.setRate(request.rate);
    }
    const QString wavPath = m_tempWav;
    const QString mp3Path = m_tempMp3;
    Q_EMIT stageChanged(ExportStage::Speaking);
    m_worker = std::thread([this, job, wavPath, mp3Path] {
        const Written written = write(job, wavPath, mp3Path);
        // The destructor joins this thread before the object goes, so the queued call is safe to post.
        QMetaObject::invokeMethod(this, [this, written] { speechDone(written); }, Qt::QueuedConnection);
    });
    return true;
}

Exporter::Written Exporter::write(const ExportRequest& request, const QString& wavPath, const QString& mp3Path)
{
    Written w;
    const AudioFormat format = exportformat::format(request.formatIndex);
    auto report = [this](double fraction) {
        const int percent = static_cast<int>(fraction * 100.0);
        if (m_lastPercent.exchange(percent) != percent) {
            QMetaObject::invokeMethod(this, [this, fraction] { Q_EMIT progressChanged(fraction); },
                                      Qt::QueuedConnection);
        }
    };
    SoundWriter writer;
    writer.setWavLimit(m_wavLimit);
    writer.setMp3OutputFault(m_mp3Fault);
    writer.setMp3Tags({request.title, QStringLiteral("Lumora"), QDate::currentDate()});
    if (request.asRead) {
        RenderRequest render = request.render;
        render.text = request.text;
        render.voiceIndex = request.voiceIndex;
        render.rate = request.rate;
        w.render = m_renderer.render(render, writer, wavPath, mp3Path, format, m_cancel, report);
        w.ok = w.render.ok;
        w.error = w.render.error;
        w.mp3Error = writer.mp3Error();
        return w;
    }

    QString language;
    QString text = request.text;
    const QList<VoiceInfo> voices = m_engine.voices();
    const int current = m_engine.currentVoice();
    if (current >= 0 && current < voices.size()) {
        language = voices.at(current).language;
        // A Cantonese voice reads traditional characters, as the reading worker gives it.
        if (conversion::isCantoneseVoice(voices.at(current).description, language))
            text = conversion::toTraditional(text);
    }
    WriterStream stream(writer, wavPath, mp3Path, format);
    SpeakOptions options;
    options.markup = true;
    options.workers = m_synthesizers;
    w.ok = m_engine.speakToStream(exportfiles::markupFor(text, language), stream, options,
                                  [this, &report](double fraction) {
                                      if (m_cancel)
                                          return false;
                                      report(fraction);
                                      return true;
                                  },
                                  &w.error);
    if (w.ok)
        w.ok = writer.finish(&w.error);
    else
        writer.abandon();
    w.mp3Error = writer.mp3Error();
    return w;
}

void Exporter::cancel()
{
    if (!m_busy)
        return;
    // Only sets the flag; the export stays busy until speechDone() has run. A cancel that arrives
    // after the last sample but before speechDone() still discards the files.
    m_cancel = true;
}

void Exporter::restoreVoice()
{
    // A fresh voice, so that later speech goes to the loudspeakers again, with the voice, rate and volume
    // the reading had before: the sliders still show them.
    m_engine.reset();
    m_engine.selectVoice(m_savedVoice);
    m_engine.setRate(m_savedRate);
    m_engine.setVolume(m_savedVolume);
}

void Exporter::speechDone(const Written& written)
{
    joinWorker();
    restoreVoice();
    if (m_cancel) {
        removeTemporaries();
        finish(ExportOutcome::Status::Cancelled, QString());
        return;
    }
    if (!written.ok) {
        removeTemporaries();
        finish(ExportOutcome::Status::SpeechFailed, exporttexts::speechFailed(written.error));
        return;
    }
    // The file must be the complete WAV that was written before it takes the chosen name.
    const soundcheck::SoundFileInfo wav = soundcheck::checkWav(m_tempWav);
    if (!wav.ok) {
        removeTemporaries();
        finish(ExportOutcome::Status::SpeechFailed, exporttexts::speechFailed(wav.error));
        return;
    }
    QString placeError;
    if (!exportfiles::moveIntoPlace(m_tempWav, m_files.wavPath, &placeError)) {
        removeTemporaries();
        finish(ExportOutcome::Status::SpeechFailed, placeError);
        return;
    }
    m_tempWav.clear();
    const QString rf64Note = wav.rf64 ? exporttexts::writtenAsRf64() : QString();
    m_segments = written.render.segments;
    m_seconds = written.render.seconds;

    if (m_files.kind == ExportKind::Wav) {
        finish(ExportOutcome::Status::Ok, exportfiles::successMessage(m_files.wavPath) + rf64Note);
        return;
    }
    QString why = written.mp3Error.isEmpty() ? QString() : exporttexts::mp3Failed(written.mp3Error);
    // The MP3 was checked as it was encoded (its frames, its info frame, the file read back): it takes its name
    // only when that found it whole.
    if (why.isEmpty() && !exportfiles::moveIntoPlace(m_tempMp3, m_files.mp3Path, &placeError))
        why = placeError;
    if (!why.isEmpty()) {
        removeTemporaries();
        finish(ExportOutcome::Status::Mp3Failed, why + exporttexts::wavKept(m_files.wavPath) + rf64Note);
        return;
    }
    m_tempMp3.clear();
    finish(ExportOutcome::Status::Ok, exportfiles::successMessage(m_files.mp3Path) + rf64Note);
}

void Exporter::finish(ExportOutcome::Status status, const QString& message)
{
    // Cleared before the message and the signal, so a slot connected to finished() can start the
    // next export.
    m_busy = false;
    ExportOutcome outcome;
    outcome.status = status;
    outcome.files = m_files;
    outcome.message = message;
    outcome.segments = m_segments;
    outcome.seconds = m_seconds;
    // A cancel shows no message, since the user asked for it; finished() is still emitted.
    if (status == ExportOutcome::Status::Ok)
        m_prompter.information(message);
    else if (status != ExportOutcome::Status::Cancelled)
        m_prompter.warning(message);
    Q_EMIT finished(outcome);
}

ExportOutcome Exporter::run(const ExportRequest& request, const ExportFiles& files)
{
    ExportOutcome outcome;
    QEventLoop loop;
    // Connected before start() so that the outcome cannot be missed. The lambda refers to locals
    // of this call, hence the disconnect on both ways out.
    const auto connection = connect(this, &Exporter::finished, &loop, [&](const ExportOutcome& o) {
        outcome = o;
        loop.quit();
    });
    if (!start(request, files)) {
        disconnect(connection);
        // The status keeps its default, SpeechFailed, so ok() is false; this message is only
        // returned, not shown.
        outcome.message = exporttexts::exporting();
        return outcome;
    }
    loop.exec();
    disconnect(connection);
    return outcome;
}

} // namespace lumora
