#include "app/singleinstance.h"

#include "common/folders.h"
#include "common/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace lumora {

namespace {

const QByteArray kActivate = "activate\n";
// "open " and a JSON array of absolute paths on one line: a second start's command line.
const QByteArray kOpen = "open ";
const QByteArray kAcknowledge = "ok\n";
// A request longer than this is no second start of ours.
constexpr qint64 kMaxRequest = 1 << 20;

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// The same data folder gives the same name however it is spelled (trailing '/', symbolic links).
QString folderKey(const QString& dataFolder)
{
    const QFileInfo info(dataFolder);
    QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    // The first 16 of the SHA-1's 40 hex digits keep the name short, which matters because Unix
    // socket paths have a small length limit.
    return QString::fromLatin1(hash.left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent) : QObject(parent)
{
    const QString folder = dataFolder.isEmpty() ? folders::dataFolder() : dataFolder;
    const QString base = runtimeFolder() + QStringLiteral("/lumora-") + folderKey(folder);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::tryAcquire()
{
    if (m_holder)
        return true;
    m_lockError = LockError::None;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // The lock lives as long as the program: it is stale only when its process is gone, never by age.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        switch (m_lock->error()) {
        case QLockFile::LockFailedError: m_lockError = LockError::Locked; break;
        case QLockFile::PermissionError: m_lockError = LockError::PermissionDenied; break;
        default: m_lockError = LockError::CannotCreate; break;
        }
        m_lock.reset();
        return false;
    }
    m_holder = true;
    // A failure to listen is just logged: the lock is still held and tryAcquire() returns true,
    // but a later start cannot reach this one through the socket.
    listen();
    return true;
}

QString SingleInstance::lockErrorText() const
{
    switch (m_lockError) {
    case LockError::None: return {};
    case LockError::Locked: return m_lockPath + QStringLiteral(": held by a running instance");
    case LockError::PermissionDenied: return m_lockPath + QStringLiteral(": permission denied");
    case LockError::CannotCreate: return m_lockPath + QStringLiteral(": cannot be created");
    }
    return {};
}

void SingleInstance::listen()
{
    // A socket left by a crashed holder is ours to replace, since we hold the lock now.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcApp, "cannot listen on %s: %s", qPrintable(m_socketPath), qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequest)
                        socket->disconnectFromServer();
                    return;
                }
                const QByteArray line = socket->readLine(kMaxRequest);
                QStringList files;
                bool understood = line == kActivate;
                if (line.startsWith(kOpen) && line.endsWith('\n')) {
                    const QJsonDocument doc = QJsonDocument::fromJson(line.mid(kOpen.size()));
                    understood = doc.isArray();
                    for (const QJsonValue& v : doc.array())
                        if (v.isString() && !v.toString().isEmpty())
                            files << v.toString();
                }
                if (understood) {
                    socket->write(kAcknowledge);
                    socket->flush();
                    if (!files.isEmpty())
                        Q_EMIT openRequested(files);
                    Q_EMIT activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::notifyRunningInstance(int timeoutMs) const { return send(kActivate, timeoutMs); }

bool SingleInstance::handOver(const QStringList& files, int timeoutMs) const
{
    if (files.isEmpty())
        return send(kActivate, timeoutMs);
    return send(kOpen + QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact) + '\n',
                timeoutMs);
}

bool SingleInstance::send(const QByteArray& request, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kAcknowledge;
}

void SingleInstance::release()
{
    if (m_server) {
        // The socket goes before the lock: once the lock is free, another start may listen at the
        // same path, and closing late could remove its socket.
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_holder = false;
}

} // namespace lumora
