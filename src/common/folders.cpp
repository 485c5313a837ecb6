#include "common/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::folders {

QString withSeparator(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString programFolder()
{
    // applicationDirPath() needs an application object; before one exists the /proc link gives the
    // program file, and section() cuts its name: /opt/app/bin/prog becomes /opt/app/bin.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return withSeparator(QDir(dir).absolutePath());
}

static QString envFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // QDir("") means the working directory, so an unset variable must return here to stay
    // distinguishable from a set one.
    if (value.isEmpty())
        return {};
    return withSeparator(QDir(value).absolutePath());
}

QString dataFolder()
{
    if (QString home = envFolder("LUMORA_HOME"); !home.isEmpty())
        return home;
    const QString program = programFolder();
    const QFileInfo portable(program + QStringLiteral("draft.dat"));
    if (portable.exists() && QFileInfo(program).isWritable())
        return program;
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return withSeparator(QDir(xdg).absolutePath() + QStringLiteral("/lumora"));
}

QString shareFolder()
{
    if (QString share = envFolder("LUMORA_SHARE"); !share.isEmpty())
        return share;
    const QString program = programFolder();
    const QString buildTree = program + QStringLiteral("share/lumora");
    if (QFileInfo(buildTree).isDir())
        return withSeparator(buildTree);
    // absolutePath() also resolves the "..": /usr/bin/ gives /usr/share/lumora/.
    return withSeparator(QDir(program + QStringLiteral("../share/lumora")).absolutePath());
}

namespace {

// parent/lumora as a folder only this user can enter: made with mode 0700, or found as a real folder
// (not a link) that this user owns, then closed to others. Empty when neither holds.
QString privateFolderIn(const QString& parent)
{
    if (parent.isEmpty() || !QFileInfo(parent).isDir())
        return {};
    const QString path = QDir(parent).absolutePath() + QStringLiteral("/lumora");
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return {};
    return withSeparator(path);
}

} // namespace

QString tempFolder()
{
    // Not the shared temporary folder: there another user could put a link under a name Lumora writes.
    if (QString runtime = privateFolderIn(qEnvironmentVariable("XDG_RUNTIME_DIR")); !runtime.isEmpty())
        return runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    QDir().mkpath(cache);
    if (QString folder = privateFolderIn(cache); !folder.isEmpty())
        return folder;
    // Nowhere private: a folder of a unique name in the shared one, made for this process alone.
    static const QString own = [] {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lumora-XXXXXX"));
        dir.setAutoRemove(false);
        return dir.isValid() ? withSeparator(dir.path()) : QString();
    }();
    return own.isEmpty() ? withSeparator(QDir::tempPath()) : own;
}

QString settingsPath() { return dataFolder() + QStringLiteral("setinfo.ini"); }

QString databasePath() { return dataFolder() + QStringLiteral("draft.dat"); }

bool prepareDataFolder()
{
    const QString data = dataFolder();
    if (!QDir().mkpath(data))
        return false;
    const QString target = data + QStringLiteral("draft.dat");
    if (QFileInfo::exists(target))
        return true;
    const QString delivered = shareFolder() + QStringLiteral("draft.dat");
    if (!QFileInfo::exists(delivered))
        return true; // nothing to copy: opening the database reports the missing file
    if (!QFile::copy(delivered, target))
        return false;
    // QFile::copy carries the source's permissions over, so a read-only delivered file would
    // otherwise leave a database that cannot be written.
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace lumora::folders
