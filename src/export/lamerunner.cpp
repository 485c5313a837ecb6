#include "export/lamerunner.h"

#include "export/exportfiles.h"
#include "export/soundcheck.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

namespace lumora {

LameRunner::LameRunner(QObject* parent) : QObject(parent) {}

LameRunner::~LameRunner()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

QString LameRunner::programName() { return QStringLiteral("lame"); }

QString LameRunner::findProgram() { return QStandardPaths::findExecutable(programName()); }

QStringList LameRunner::arguments(const QString& wavPath, const QString& mp3Path, int channels, int sampleRate)
{
    QStringList args{QStringLiteral("--silent"), QStringLiteral("-b"),
                     QString::number(channels >= 2 ? kStereoBitrate : kMonoBitrate)};
    // Left to itself the encoder lowers 44.1 and 48 kHz to 32 kHz at a speech bitrate; the MP3 keeps the
    // rate the user chose for the export (all nine are MP3 rates).
    if (sampleRate > 0)
        args << QStringLiteral("--resample") << QString::number(sampleRate / 1000.0);
    // Absolute paths can never be taken for options, whatever the user named the files.
    args << QFileInfo(wavPath).absoluteFilePath() << QFileInfo(mp3Path).absoluteFilePath();
    return args;
}

bool LameRunner::isRunning() const { return m_running; }

bool LameRunner::start(const QString& wavPath, const QString& mp3Path)
{
    if (m_running)
        return false;
    m_running = true;
    m_wavPath = wavPath;
    m_mp3Path = mp3Path;
    m_tempPath.clear();

    // The program encodes empty or damaged input without complaint, so the WAV is checked first.
    const soundcheck::SoundFileInfo wav = soundcheck::checkWav(wavPath);
    if (!wav.ok) {
        QTimer::singleShot(0, this, [this, why = wav.error] { finish({LameResult::Status::BadInput, why}); });
        return true;
    }
    m_expectSound = wav.frames > 0;

    const QString program = findProgram();
    if (program.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            finish({LameResult::Status::Missing, QStringLiteral("没有找到MP3编码程序") + programName()});
        });
        return true;
    }

    // The program writes beside the MP3 under a name of its own; a failed run leaves the MP3's name alone.
    const QFileInfo target(mp3Path);
    {
        QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".lumora-XXXXXX.mp3")));
        temp.setAutoRemove(false);
        if (!temp.open()) {
            const QString why = temp.errorString();
            QTimer::singleShot(0, this, [this, why] { finish({LameResult::Status::Failed, why}); });
            return true;
        }
        m_tempPath = temp.fileName();
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::finished, this, &LameRunner::onProcessFinished);
    connect(m_process.get(), &QProcess::errorOccurred, this, &LameRunner::onProcessError);
    m_process->start(program, arguments(wavPath, m_tempPath, wav.channels, wav.sampleRate));
    return true;
}

void LameRunner::onProcessError(QProcess::ProcessError error)
{
    // A crash and a non-zero exit come through finished(); only a failed start ends here.
    if (error != QProcess::FailedToStart || !m_process)
        return;
    finish({LameResult::Status::Failed, m_process->errorString()});
}

void LameRunner::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_process)
        return;
    QString lastLine;
    const QStringList lines = QString::fromLocal8Bit(m_process->readAllStandardError()).split(QLatin1Char('\n'),
                                                                                             Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lastLine = lines.last().trimmed();

    if (status != QProcess::NormalExit) {
        finish({LameResult::Status::Failed, QStringLiteral("编码程序异常终止")});
        return;
    }
    if (exitCode != 0) {
        QString why = QStringLiteral("编码程序返回错误码 %1").arg(exitCode);
        if (!lastLine.isEmpty())
            why += QStringLiteral(": ") + lastLine;
        finish({LameResult::Status::Failed, why});
        return;
    }
    const soundcheck::SoundFileInfo mp3 = soundcheck::checkMp3(m_tempPath, m_expectSound);
    if (!mp3.ok) {
        finish({LameResult::Status::BadOutput, mp3.error});
        return;
    }
    QString placeError;
    if (!exportfiles::moveIntoPlace(m_tempPath, m_mp3Path, &placeError)) {
        finish({LameResult::Status::Failed, placeError});
        return;
    }
    m_tempPath.clear();
    finish({LameResult::Status::Ok, {}});
}

void LameRunner::cancel()
{
    if (!m_running)
        return;
    finish({LameResult::Status::Cancelled, {}});
}

void LameRunner::finish(LameResult result)
{
    if (!m_running)
        return;
    m_running = false;
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
        // The process object may be inside its own signal: let the event loop delete it.
        m_process.release()->deleteLater();
    }
    if (!m_tempPath.isEmpty()) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
    }
    Q_EMIT finished(result);
}

LameResult LameRunner::run(const QString& wavPath, const QString& mp3Path)
{
    LameResult result;
    QEventLoop loop;
    const auto connection = connect(this, &LameRunner::finished, &loop, [&](const LameResult& r) {
        result = r;
        loop.quit();
    });
    if (!start(wavPath, mp3Path)) {
        disconnect(connection);
        return {LameResult::Status::Failed, QStringLiteral("编码程序正在运行")};
    }
    loop.exec();
    disconnect(connection);
    return result;
}

} // namespace lumora
