#pragma once

#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace lumora::test {

/**
 * Makes every write of a file fail for as long as it lives. A normal user gets a read-only folder (the
 * program folder case); root, whom file permissions do not stop, gets a file-size limit of a few bytes,
 * so a write fails as on a full disk. FullDisk picks the second way for everyone.
 */
class WriteFailure {
public:
    enum class Way { ReadOnlyFolderOrFullDisk, FullDisk };

    explicit WriteFailure(const QString& folder, Way way = Way::ReadOnlyFolderOrFullDisk)
        : m_folder(folder)
    {
        if (way == Way::ReadOnlyFolderOrFullDisk && geteuid() != 0) {
            m_permissions = QFile::permissions(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            m_readOnly = true;
            return;
        }
        getrlimit(RLIMIT_FSIZE, &m_limit);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = m_limit;
        tiny.rlim_cur = 4;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~WriteFailure()
    {
        if (m_readOnly) {
            QFile::setPermissions(m_folder, m_permissions);
            return;
        }
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }
    WriteFailure(const WriteFailure&) = delete;
    WriteFailure& operator=(const WriteFailure&) = delete;

    /** How the writes were made to fail, for messages. */
    const char* way() const { return m_readOnly ? "read-only folder" : "file-size limit (full disk)"; }

private:
    QString m_folder;
    bool m_readOnly = false;
    QFile::Permissions m_permissions;
    rlimit m_limit{};
    void (*m_signal)(int) = SIG_DFL;
};

} // namespace lumora::test
