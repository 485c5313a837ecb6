#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLockFile;

namespace lumora {

/**
 * The single-instance lock of one data folder: a per-user lock file in the runtime folder
 * ($XDG_RUNTIME_DIR, else Qt's per-user runtime folder), named after the data folder, so that two
 * different data folders (LUMORA_HOME) run side by side. A lock left by a crashed instance is stale
 * (its process is gone) and is taken over. The holder listens on a local socket beside the lock; a
 * second start asks it to come to the front with notifyRunningInstance().
 */
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /** dataFolder names the lock; an empty one means the current folders::dataFolder(). */
    explicit SingleInstance(const QString& dataFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    /**
     * Takes the lock. Returns true when this process now holds it (it listens for activation
     * requests from then on); false when another live process holds it, or the lock file cannot be
     * written (lockError() tells which).
     */
    bool tryAcquire();
    /** Whether this object holds the lock. */
    bool isHolder() const { return m_holder; }
    /** Why tryAcquire() failed. */
    enum class LockError {
        None,
        Locked,           ///< another live instance holds the lock
        PermissionDenied, ///< the lock file may not be written
        CannotCreate,     ///< the lock file cannot be made (no such folder, a full disk...)
    };
    LockError lockError() const { return m_lockError; }
    /** lockError() for a log: the lock file and the reason; empty for None. */
    QString lockErrorText() const;

    /**
     * Asks the instance that holds the lock to come to the front. Returns true when it received
     * the request within timeoutMs.
     */
    bool notifyRunningInstance(int timeoutMs = 1000) const;
    /**
     * Hands a second start's files (absolute paths) to the instance that holds the lock, which opens them
     * and comes to the front. Returns true when it received them within timeoutMs.
     */
    bool handOver(const QStringList& files, int timeoutMs = 2000) const;

    /** Releases the lock (the destructor does too). */
    void release();

    /** The lock file for this data folder. */
    QString lockPath() const { return m_lockPath; }
    /** The local socket of the holder. */
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    /** A second start asked the running instance to show its window (after openRequested, if any). */
    void activationRequested();
    /** A second start handed over the files of its command line. */
    void openRequested(const QStringList& files);

private:
    void listen();
    bool send(const QByteArray& request, int timeoutMs) const;

    QString m_lockPath;
    QString m_socketPath;
    LockError m_lockError = LockError::None;
    bool m_holder = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace lumora
