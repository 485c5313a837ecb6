#include "export/exporter.h"

#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "common/prompter.h"
#include "speech/speechengine.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryFile>

namespace lumora {

Exporter::Exporter(SpeechEngine& engine, Prompter& prompter, QObject* parent)
    : QObject(parent), m_engine(engine), m_prompter(prompter)
{
    connect(&m_lame, &LameRunner::finished, this, &Exporter::encodingDone);
}

Exporter::~Exporter()
{
    m_cancel = true;
    joinWorker();
    if (!m_tempWav.isEmpty())
        QFile::remove(m_tempWav);
}

void Exporter::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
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

    // What the engine had before, to give it back once the export has recreated the voice.
    m_savedVoice = m_engine.currentVoice();
    m_savedRate = m_engine.rate();
    m_savedVolume = m_engine.volume();

    m_engine.selectVoice(request.voiceIndex);
    m_engine.setRate(request.rate);
    QString language;
    const QList<VoiceInfo> voices = m_engine.voices();
    const int current = m_engine.currentVoice();
    if (current >= 0 && current < voices.size())
        language = voices.at(current).language;

    // The speech is written under a temporary name beside the chosen file, so that neither a cancel nor a
    // failure leaves a half-written file under that name, and an older file of that name stays until the
    // new one is complete.
    {
        const QFileInfo target(m_files.wavPath);
        QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".lumora-XXXXXX.wav")));
        temp.setAutoRemove(false);
        if (!temp.open()) {
            const QString why = temp.errorString();
            QMetaObject::invokeMethod(this, [this, why] { speechDone(false, why); }, Qt::QueuedConnection);
            return true;
        }
        m_tempWav = temp.fileName();
    }

    const QString markup = exportfiles::markupFor(request.text, language);
    const AudioFormat format = exportformat::format(request.formatIndex);
    const QString tempPath = m_tempWav;
    Q_EMIT stageChanged(ExportStage::Speaking);
    m_worker = std::thread([this, markup, format, tempPath] {
        QString error;
        SpeakOptions options;
        options.markup = true;
        const bool ok = m_engine.speakToFile(markup, format, tempPath, options,
                                             [this](double fraction) {
                                                 if (m_cancel)
                                                     return false;
                                                 const int percent = static_cast<int>(fraction * 100.0);
                                                 if (m_lastPercent.exchange(percent) != percent) {
                                                     QMetaObject::invokeMethod(
                                                         this, [this, fraction] { Q_EMIT progressChanged(fraction); },
                                                         Qt::QueuedConnection);
                                                 }
                                                 return true;
                                             },
                                             &error);
        // The destructor joins this thread before the object goes, so the queued call is safe to post.
        QMetaObject::invokeMethod(this, [this, ok, error] { speechDone(ok, error); }, Qt::QueuedConnection);
    });
    return true;
}

void Exporter::cancel()
{
    if (!m_busy)
        return;
    m_cancel = true;
    if (m_lame.isRunning())
        m_lame.cancel();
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

void Exporter::speechDone(bool ok, const QString& error)
{
    joinWorker();
    restoreVoice();
    if (m_cancel) {
        if (!m_tempWav.isEmpty())
            QFile::remove(m_tempWav);
        m_tempWav.clear();
        finish(ExportOutcome::Status::Cancelled, QString());
        return;
    }
    if (!ok) {
        if (!m_tempWav.isEmpty())
            QFile::remove(m_tempWav);
        m_tempWav.clear();
        finish(ExportOutcome::Status::SpeechFailed, QStringLiteral("声音文件生成失败: ") + error);
        return;
    }
    // The file must be the complete WAV the engine says it wrote before it takes the chosen name.
    const soundcheck::SoundFileInfo wav = soundcheck::checkWav(m_tempWav);
    if (!wav.ok) {
        QFile::remove(m_tempWav);
        m_tempWav.clear();
        finish(ExportOutcome::Status::SpeechFailed, QStringLiteral("声音文件生成失败: ") + wav.error);
        return;
    }
    QString placeError;
    if (!exportfiles::moveIntoPlace(m_tempWav, m_files.wavPath, &placeError)) {
        QFile::remove(m_tempWav);
        m_tempWav.clear();
        finish(ExportOutcome::Status::SpeechFailed, placeError);
        return;
    }
    m_tempWav.clear();

    if (m_files.kind == ExportKind::Wav) {
        finish(ExportOutcome::Status::Ok, exportfiles::successMessage(m_files.wavPath));
        return;
    }
    Q_EMIT stageChanged(ExportStage::Encoding);
    m_lame.start(m_files.wavPath, m_files.mp3Path);
}

void Exporter::encodingDone(const LameResult& result)
{
    if (!m_busy)
        return;
    if (result.status == LameResult::Status::Cancelled) {
        // The WAV is complete and was named already; only the MP3 was not made.
        finish(ExportOutcome::Status::Cancelled, QString());
        return;
    }
    if (result.ok()) {
        finish(ExportOutcome::Status::Ok, exportfiles::successMessage(m_files.mp3Path));
        return;
    }
    QString why;
    switch (result.status) {
    case LameResult::Status::Missing:
        why = QStringLiteral("没有找到MP3编码程序 %1，MP3文件没有生成").arg(LameRunner::programName());
        break;
    case LameResult::Status::BadInput:
        why = QStringLiteral("WAV文件无效(%1)，MP3文件没有生成").arg(result.detail);
        break;
    default:
        why = QStringLiteral("MP3编码失败(%1)").arg(result.detail);
        break;
    }
    finish(ExportOutcome::Status::Mp3Failed,
           why + QStringLiteral("。WAV文件已存放在") + m_files.wavPath);
}

void Exporter::finish(ExportOutcome::Status status, const QString& message)
{
    m_busy = false;
    ExportOutcome outcome;
    outcome.status = status;
    outcome.files = m_files;
    outcome.message = message;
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
    const auto connection = connect(this, &Exporter::finished, &loop, [&](const ExportOutcome& o) {
        outcome = o;
        loop.quit();
    });
    if (!start(request, files)) {
        disconnect(connection);
        outcome.message = QStringLiteral("正在导出声音文件");
        return outcome;
    }
    loop.exec();
    disconnect(connection);
    return outcome;
}

} // namespace lumora
