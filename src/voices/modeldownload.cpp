#include "voices/modeldownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QUuid>

namespace lumora {

namespace {

const QString kPiper = QStringLiteral("rhasspy/piper-voices");
const QString kMit = QStringLiteral("MIT");

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

const QList<DownloadableVoice>& downloadableVoices()
{
    // Sizes as the repository's voices.json gives them. Mandarin first and the default: the announcements are mostly Chinese. The medium huayan voice sounds
    // far better than its x_low version for three times the size (63 MB against 21 MB).
    static const QList<DownloadableVoice> voices{
        {QStringLiteral("zh_CN-huayan-medium"), kPiper, QStringLiteral("zh/zh_CN/huayan/medium"), QStringLiteral("国语"), kMit, 63206116, true},
        {QStringLiteral("zh_CN-huayan-x_low"), kPiper, QStringLiteral("zh/zh_CN/huayan/x_low"), QStringLiteral("国语"), kMit, 20632977, false},
        {QStringLiteral("en_US-ljspeech-medium"), kPiper, QStringLiteral("en/en_US/ljspeech/medium"), QStringLiteral("美英"), kMit, 63536351, false},
        {QStringLiteral("en_US-john-medium"), kPiper, QStringLiteral("en/en_US/john/medium"), QStringLiteral("美英"), kMit, 63536344, false},
        {QStringLiteral("en_GB-cori-high"), kPiper, QStringLiteral("en/en_GB/cori/high"), QStringLiteral("英国"), kMit, 114224315, false},
    };
    return voices;
}

const DownloadableVoice* findDownloadableVoice(const QString& name)
{
    for (const DownloadableVoice& voice : downloadableVoices()) {
        if (voice.name.compare(name, Qt::CaseInsensitive) == 0)
            return &voice;
    }
    return nullptr;
}

QUrl hubEndpoint()
{
    QString endpoint = qEnvironmentVariable("HF_ENDPOINT");
    if (endpoint.isEmpty())
        endpoint = QStringLiteral("https://huggingface.co");
    while (endpoint.endsWith(u'/'))
        endpoint.chop(1);
    return QUrl(endpoint);
}

QList<HubFile> hubFiles(const QByteArray& json)
{
    QList<HubFile> result;
    for (const QJsonValue& entry : QJsonDocument::fromJson(json).array()) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("type")).toString() != QLatin1String("file"))
            continue;
        HubFile file;
        file.path = object.value(QStringLiteral("path")).toString();
        file.size = object.value(QStringLiteral("size")).toInteger(-1);
        const QJsonObject lfs = object.value(QStringLiteral("lfs")).toObject();
        if (!lfs.isEmpty()) {
            file.sha256 = lfs.value(QStringLiteral("oid")).toString().toLower();
            file.size = lfs.value(QStringLiteral("size")).toInteger(file.size);
        } else {
            file.gitOid = object.value(QStringLiteral("oid")).toString().toLower();
        }
        result.append(file);
    }
    return result;
}

/** The file under way: where it goes and its running checksum. */
struct ModelDownload::FileState {
    explicit FileState(bool blob) : hash(blob ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256), gitBlob(blob) {}
    QFile file;
    QCryptographicHash hash;
    bool gitBlob;
};

ModelDownload::ModelDownload(DownloadableVoice voice, QString models, QObject* parent)
    : QObject(parent), m_voice(std::move(voice)), m_models(std::move(models)), m_endpoint(hubEndpoint()),
      m_freeSpace([](const QString& folder) {
          const QStorageInfo storage(folder);
          return storage.isValid() ? storage.bytesAvailable() : qint64(-1);
      })
{
}

ModelDownload::~ModelDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_state.reset();
    if (!m_temporary.isEmpty())
        QDir(m_temporary).removeRecursively();
}

QString ModelDownload::destination() const
{
    return QDir(m_models).filePath(m_voice.name);
}

void ModelDownload::start()
{
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    listFiles();
}

DownloadResult ModelDownload::run()
{
    QEventLoop loop;
    connect(this, &ModelDownload::finished, &loop, &QEventLoop::quit);
    start();
    if (!m_ended)
        loop.exec();
    return m_result;
}

void ModelDownload::cancel()
{
    if (m_ended)
        return;
    fail(DownloadResult::Cancelled, QStringLiteral("The download of %1 was cancelled.").arg(m_voice.name));
}

void ModelDownload::fail(DownloadResult result, const QString& message)
{
    if (m_ended)
        return;
    m_result = result;
    m_message = message;
    finish();
}

void ModelDownload::finish()
{
    m_ended = true;
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_state.reset();
    // No half model: the files of a download that did not end well go with their folder.
    if (!m_temporary.isEmpty()) {
        QDir(m_temporary).removeRecursively();
        m_temporary.clear();
    }
    Q_EMIT finished(m_result);
}

namespace {

/** The result and message of a reply that failed (network or HTTP); Done when it did not. */
std::pair<DownloadResult, QString> replyFailure(QNetworkReply* reply, const QString& what)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404 || status == 403 || status == 401)
        return {DownloadResult::NotOnHub,
                QStringLiteral("The model hub does not offer %1 (HTTP %2).").arg(what).arg(status)};
    if (reply->error() != QNetworkReply::NoError)
        return {DownloadResult::NetworkError,
                QStringLiteral("%1 could not be downloaded: %2").arg(what, reply->errorString())};
    if (status >= 400)
        return {DownloadResult::NetworkError,
                QStringLiteral("%1 could not be downloaded: HTTP %2").arg(what).arg(status)};
    return {DownloadResult::Done, {}};
}

} // namespace

void ModelDownload::listFiles()
{
    QUrl url = m_endpoint;
    url.setPath(url.path() + QStringLiteral("/api/models/%1/tree/main/%2").arg(m_voice.repository, m_voice.folder));
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->deleteLater();
        if (const auto [result, message] = replyFailure(reply, m_voice.name); result != DownloadResult::Done)
            return fail(result, message);
        const QString model = m_voice.name + QStringLiteral(".onnx");
        const QString config = model + QStringLiteral(".json");
        QList<HubFile> files;
        for (const HubFile& file : hubFiles(reply->readAll())) {
            const QString name = QFileInfo(file.path).fileName();
            if (name == model || name == config)
                files.append(file);
        }
        // The description first: small, and it tells quickly whether the hub serves the voice at all.
        std::sort(files.begin(), files.end(), [](const HubFile& a, const HubFile& b) { return a.size < b.size; });
        if (files.size() != 2 || std::any_of(files.begin(), files.end(), [](const HubFile& f) { return f.size < 0; }))
            return fail(DownloadResult::NotOnHub,
                        QStringLiteral("The model hub does not list the files of %1.").arg(m_voice.name));
        m_files = files;
        m_total = 0;
        for (const HubFile& file : m_files)
            m_total += file.size;
        Q_EMIT listed(m_total);

        if (!QDir().mkpath(m_models))
            return fail(DownloadResult::WriteFailed, QStringLiteral("Cannot create the folder %1.").arg(m_models));
        const qint64 free = m_freeSpace(m_models);
        if (free >= 0 && free < m_total + kSpareBytes)
            return fail(DownloadResult::NoSpace, QStringLiteral("%1 needs %2, but the disk of %3 has only %4 free.")
                                                     .arg(m_voice.name, sizeText(m_total + kSpareBytes), m_models,
                                                          sizeText(free)));
        m_temporary = QDir(m_models).filePath(QStringLiteral(".%1.download-%2")
                                                  .arg(m_voice.name, QUuid::createUuid().toString(QUuid::Id128).left(8)));
        if (!QDir().mkpath(m_temporary))
            return fail(DownloadResult::WriteFailed, QStringLiteral("Cannot create the folder %1.").arg(m_temporary));
        nextFile();
    });
}

void ModelDownload::nextFile()
{
    ++m_file;
    if (m_file >= m_files.size()) {
        // Every file is there and right: the folder takes the place of an earlier copy in one step.
        const QString target = destination();
        const QString old = target + QStringLiteral(".old");
        QDir(old).removeRecursively();
        const bool hadOld = QFileInfo::exists(target);
        if (hadOld && !QDir().rename(target, old))
            return fail(DownloadResult::WriteFailed, QStringLiteral("Cannot replace the folder %1.").arg(target));
        if (!QDir().rename(m_temporary, target)) {
            if (hadOld)
                QDir().rename(old, target);
            return fail(DownloadResult::WriteFailed, QStringLiteral("Cannot move the model to %1.").arg(target));
        }
        m_temporary.clear();
        QDir(old).removeRecursively();
        m_result = DownloadResult::Done;
        return finish();
    }
    const HubFile& file = m_files.at(m_file);
    // A file in large-file storage is checked by its SHA-256, the others by their git blob id.
    m_state = std::make_unique<FileState>(file.sha256.isEmpty());
    m_state->file.setFileName(QDir(m_temporary).filePath(QFileInfo(file.path).fileName() + QStringLiteral(".part")));
    if (!m_state->file.open(QIODevice::WriteOnly))
        return fail(DownloadResult::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(m_state->file.fileName(),
                                                                                         m_state->file.errorString()));
    if (m_state->gitBlob)
        m_state->hash.addData(QStringLiteral("blob %1").arg(file.size).toUtf8().append('\0'));
    m_current = 0;
    QUrl url = m_endpoint;
    url.setPath(url.path() + QStringLiteral("/%1/resolve/main/%2").arg(m_voice.repository, file.path));
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownload::received);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownload::fileDone);
}

void ModelDownload::received()
{
    if (!m_reply || !m_state)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300)
        return; // an error page or a redirect: fileDone says what it was
    const QByteArray data = m_reply->readAll();
    m_current += data.size();
    const HubFile& file = m_files.at(m_file);
    if (m_current > file.size)
        return fail(DownloadResult::Damaged,
                    QStringLiteral("%1 came longer than the hub said (%2 bytes).").arg(file.path).arg(file.size));
    if (m_state->file.write(data) != data.size()) {
        const QString why = m_state->file.errorString();
        const bool full = m_state->file.error() == QFileDevice::ResourceError;
        return fail(full ? DownloadResult::NoSpace : DownloadResult::WriteFailed,
                    QStringLiteral("Cannot write %1: %2").arg(m_state->file.fileName(), why));
    }
    m_state->hash.addData(data);
    Q_EMIT progress(m_done + m_current, m_total);
}

void ModelDownload::fileDone()
{
    if (!m_reply)
        return;
    received();
    if (m_ended)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const HubFile& file = m_files.at(m_file);
    if (const auto [result, message] = replyFailure(reply, file.path); result != DownloadResult::Done) {
        // A connection that broke off leaves a short file: that is damage, not a refusal.
        if (result == DownloadResult::NetworkError && m_current > 0 && m_current < file.size)
            return fail(DownloadResult::Damaged, QStringLiteral("%1 came incomplete (%2 of %3 bytes): %4")
                                                     .arg(file.path)
                                                     .arg(m_current)
                                                     .arg(file.size)
                                                     .arg(reply->errorString()));
        return fail(result, message);
    }
    if (m_current != file.size)
        return fail(DownloadResult::Damaged, QStringLiteral("%1 came incomplete (%2 of %3 bytes).")
                                                 .arg(file.path)
                                                 .arg(m_current)
                                                 .arg(file.size));
    const QString sum = QString::fromLatin1(m_state->hash.result().toHex());
    const QString expected = m_state->gitBlob ? file.gitOid : file.sha256;
    if (!expected.isEmpty() && sum != expected)
        return fail(DownloadResult::Damaged,
                    QStringLiteral("%1 is damaged: its checksum is %2, the hub's is %3.").arg(file.path, sum, expected));
    if (!m_state->file.flush()) {
        return fail(DownloadResult::WriteFailed,
                    QStringLiteral("Cannot write %1: %2").arg(m_state->file.fileName(), m_state->file.errorString()));
    }
    const QString part = m_state->file.fileName();
    m_state->file.close();
    m_state.reset();
    if (!QFile::rename(part, part.chopped(5)))
        return fail(DownloadResult::WriteFailed, QStringLiteral("Cannot write %1.").arg(part.chopped(5)));
    m_done += file.size;
    nextFile();
}

} // namespace lumora
