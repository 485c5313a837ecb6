/*
 * Works out on each call where Lumora's files live, from environment variables, the program's
 * location and what exists on disk; nothing is cached. The settings and database paths hang off
 * dataFolder(), and prepareDataFolder() seeds that folder from shareFolder(), so it belongs before
 * the database is opened.
 */
#include "common/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

QString tempFolder() { return withSeparator(QDir::tempPath()); }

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
