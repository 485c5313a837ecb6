/*
 * Picks the music folder for start-up and lists the sound files of a folder, asking the file
 * system anew on each call and keeping no state.
 */
#include "music/musicfolder.h"

#include "common/folders.h"

#include <QDir>
#include <QFileInfo>

namespace lumora::musicfolder {

QStringList musicFiles(const QString& folder)
{
    // An empty path would make QDir mean the working directory, so it is answered before a QDir is
    // built.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryList({QStringLiteral("*.mp3"), QStringLiteral("*.ogg"), QStringLiteral("*.flac"),
                          QStringLiteral("*.wav")},
                         QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString startupFolder(const QString& mp3bj, const QString& dataFolder)
{
    if (!mp3bj.isEmpty() && QFileInfo(mp3bj).isDir())
        return folders::withSeparator(mp3bj);
    const QString own = folders::withSeparator(dataFolder) + QStringLiteral("mp3files");
    if (QFileInfo(own).isDir())
        return folders::withSeparator(own);
    return folders::withSeparator(dataFolder);
}

} // namespace lumora::musicfolder
