#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumora {

/** A natural voice the program can fetch from the model hub, by name. */
struct DownloadableVoice {
    QString name;        ///< the model's file name without ".onnx", e.g. "zh_CN-huayan-medium"; its folder's name
    QString repository;  ///< the hub repository, e.g. "rhasspy/piper-voices"
    QString folder;      ///< the folder of its files in the repository, e.g. "zh/zh_CN/huayan/medium"
    QString language;    ///< what the voice window shows: "国语", "美英", "英国"
    QString licence;     ///< the licence its repository declares
    qint64 size = 0;     ///< about how many bytes it takes (the hub's list says exactly when it is fetched)
    bool isDefault = false; ///< the one offered first (the Mandarin voice)

    /** The address of the repository's page, for the voice window. */
    QString source() const { return QStringLiteral("https://huggingface.co/") + repository; }
};

/** The natural voices the program offers to download, the default Mandarin one first. */
const QList<DownloadableVoice>& downloadableVoices();

/** The downloadable voice called name (case aside); null when there is none. */
const DownloadableVoice* findDownloadableVoice(const QString& name);

/** The hub's address: HF_ENDPOINT when set, else https://huggingface.co. */
QUrl hubEndpoint();

/** One file of a model as the hub describes it. */
struct HubFile {
    QString path;   ///< in the repository
    qint64 size = -1;
    QString sha256; ///< of the content, for a file the hub keeps in large-file storage; empty otherwise
    QString gitOid; ///< the git blob id (SHA-1 of "blob <size>\0" and the content) for the others
};

/** How a download ended. */
enum class DownloadResult {
    Done,
    NotOnHub,       ///< the hub does not serve the model (404, 403)
    NetworkError,   ///< no connection, a reset, a timeout, another HTTP error
    NoSpace,        ///< the disk cannot hold it
    WriteFailed,    ///< the file could not be written
    Damaged,        ///< a file came shorter or longer than the hub said, or its checksum is wrong
    Cancelled,
};

/**
 * The download of one natural voice: the hub's list of the model's files (size and checksum of each), then
 * each file into a temporary folder beside the destination, checked for its size and checksum, and, once all
 * are right, the folder moved to <models>/<name>/ in one step. Whatever goes wrong leaves no half model: the
 * temporary folder is removed and an earlier copy of the model stays as it was. Runs on the thread that made
 * it (a Qt event loop); the command line waits for it with run().
 */
class ModelDownload : public QObject {
    Q_OBJECT
public:
    /** The space a download needs beyond the model's size: the disk should not be filled to the last byte. */
    static constexpr qint64 kSpareBytes = 16 * 1024 * 1024;

    /** models: the folder the voice's folder goes into (<data folder>/models). */
    ModelDownload(DownloadableVoice voice, QString models, QObject* parent = nullptr);
    ~ModelDownload() override;

    /** Replaces the free-space check (tests): bytes available in a folder, -1 when unknown. */
    void setFreeSpace(std::function<qint64(const QString&)> freeSpace) { m_freeSpace = std::move(freeSpace); }
    /** Uses another hub address than hubEndpoint() (tests). */
    void setEndpoint(const QUrl& endpoint) { m_endpoint = endpoint; }

    /** Starts; finished comes once, later. */
    void start();
    /** Stops; finished comes with Cancelled. */
    void cancel();
    /** start() and waits for the end; returns the result (the message in message()). */
    DownloadResult run();

    /** The model's files as the hub listed them (after the list came). */
    const QList<HubFile>& files() const { return m_files; }
    /** The model's size in bytes, -1 before the list came. */
    qint64 totalBytes() const { return m_total; }
    /** The folder the voice ends in. */
    QString destination() const;
    DownloadResult result() const { return m_result; }
    /** The message of a download that failed, for the user. */
    QString message() const { return m_message; }

Q_SIGNALS:
    /** The hub's list came: the size the download will take. */
    void listed(qint64 totalBytes);
    void progress(qint64 receivedBytes, qint64 totalBytes);
    void finished(lumora::DownloadResult result);

private:
    void listFiles();
    void nextFile();
    void fail(DownloadResult result, const QString& message);
    void finish();
    void received();
    void fileDone();

    DownloadableVoice m_voice;
    QString m_models;
    QUrl m_endpoint;
    std::function<qint64(const QString&)> m_freeSpace;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply* m_reply = nullptr;
    QList<HubFile> m_files;
    int m_file = -1;
    qint64 m_total = -1;
    qint64 m_done = 0;    // bytes of the files already finished
    qint64 m_current = 0; // bytes of the file under way
    struct FileState;
    std::unique_ptr<FileState> m_state;
    QString m_temporary;
    DownloadResult m_result = DownloadResult::Done;
    QString m_message;
    bool m_ended = false;
};

/** The hub's list of a model's files (the JSON of /api/models/<repo>/tree/main/<folder>) read into HubFiles. */
QList<HubFile> hubFiles(const QByteArray& json);

} // namespace lumora
