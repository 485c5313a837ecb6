#include "export/lamerunner.h"

#include "export/exportfiles.h"
#include "export/mp3encoder.h"
#include "export/soundcheck.h"
#include "export/texts.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryFile>
#include <QTimer>
#include <sndfile.h>

#include <vector>

namespace lumora {

namespace {

LameResult encodeWav(const QString& wavPath, const QString& mp3Path, const QString& title,
                     const std::atomic<bool>& cancel)
{
    SF_INFO info{};
    SNDFILE* wav = sf_open(QFile::encodeName(wavPath).constData(), SFM_READ, &info);
    if (!wav)
        return {LameResult::Status::BadInput, QString::fromUtf8(sf_strerror(nullptr))};
    Mp3Encoder encoder;
    encoder.setTags({title, QStringLiteral("Lumora"), QDate::currentDate()});
    QString error;
    if (!encoder.open(mp3Path, info.samplerate, info.channels, &error)) {
        sf_close(wav);
        return {LameResult::Status::Failed, error};
    }
    constexpr sf_count_t kBlock = 16384;
    std::vector<float> block(static_cast<std::size_t>(kBlock * info.channels));
    for (;;) {
        if (cancel)
            break;
        const sf_count_t got = sf_readf_float(wav, block.data(), kBlock);
        if (got <= 0)
            break;
        if (!encoder.write(block.data(), static_cast<std::size_t>(got), &error)) {
            sf_close(wav);
            return {LameResult::Status::Failed, error};
        }
    }
    sf_close(wav);
    if (cancel)
        return {LameResult::Status::Cancelled, {}};
    if (!encoder.finish(&error))
        return {LameResult::Status::Failed, error};
    return {LameResult::Status::Ok, {}};
}

} // namespace

LameRunner::LameRunner(QObject* parent) : QObject(parent) {}

LameRunner::~LameRunner()
{
    // The flag comes before the join, so the worker stops at its next block; the file is removed
    // only once nobody writes to it.
    m_cancel = true;
    joinWorker();
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

void LameRunner::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool LameRunner::isRunning() const { return m_running; }

bool LameRunner::start(const QString& wavPath, const QString& mp3Path)
{
    if (m_running)
        return false;
    joinWorker();
    m_running = true;
    m_cancel = false;
    m_mp3Path = mp3Path;
    m_tempPath.clear();

    // An empty or damaged WAV is refused before anything is encoded.
    const soundcheck::SoundFileInfo wav = soundcheck::checkWav(wavPath);
    if (!wav.ok) {
        QTimer::singleShot(0, this, [this, why = wav.error] { finish({LameResult::Status::BadInput, why}); });
        return true;
    }
    m_expectSound = wav.frames > 0;

    // The MP3 is written beside its target under a name of its own; a failed run leaves the MP3's name alone.
    {
        QTemporaryFile temp(QFileInfo(mp3Path).absoluteDir().filePath(QStringLiteral(".lumora-XXXXXX.mp3")));
        temp.setAutoRemove(false);
        if (!temp.open()) {
            const QString why = temp.errorString();
            QTimer::singleShot(0, this, [this, why] { finish({LameResult::Status::Failed, why}); });
            return true;
        }
        m_tempPath = temp.fileName();
    }
    m_worker = std::thread([this, wavPath, temp = m_tempPath, title = QFileInfo(mp3Path).completeBaseName()] {
        const LameResult result = encodeWav(wavPath, temp, title, m_cancel);
        // The destructor joins this thread before the object goes, so the queued call is safe to post.
        QMetaObject::invokeMethod(this, [this, result] { encoded(result); }, Qt::QueuedConnection);
    });
    return true;
}

void LameRunner::encoded(LameResult result)
{
    joinWorker();
    if (!m_running)
        return;
    if (result.ok()) {
        // The check comes before the move, so an undecodable MP3 never replaces an older one.
        // After the move the path is cleared; on failure it stays set and finish() deletes the
        // file.
        const soundcheck::SoundFileInfo mp3 = soundcheck::checkMp3(m_tempPath, m_expectSound);
        QString placeError;
        if (!mp3.ok)
            result = {LameResult::Status::BadOutput, mp3.error};
        else if (!exportfiles::moveIntoPlace(m_tempPath, m_mp3Path, &placeError))
            result = {LameResult::Status::Failed, placeError};
        else
            m_tempPath.clear();
    }
    finish(result);
}

void LameRunner::cancel()
{
    if (!m_running)
        return;
    m_cancel = true;
    // Blocks until the worker has left its current block, since finish() deletes the file it
    // writes.
    joinWorker();
    finish({LameResult::Status::Cancelled, {}});
}

void LameRunner::finish(LameResult result)
{
    if (!m_running)
        return;
    // All state is reset before the signal, so a slot may call start() again.
    m_running = false;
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
        return {LameResult::Status::Failed, exporttexts::encodingMp3()};
    }
    loop.exec();
    disconnect(connection);
    return result;
}

} // namespace lumora
