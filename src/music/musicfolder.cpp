#include "music/musicfolder.h"

#include "common/folders.h"
#include "common/nativepath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumora::musicfolder {

QStringList musicFiles(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    // Read by bytes, not through QDir: a name that is not UTF-8 (GBK, from an old archive) would come
    // back with its characters lost and could not be opened.
    QStringList files;
    for (const QString& name : nativepath::fileNames(folder)) {
        for (const char* suffix : {".mp3", ".ogg", ".flac", ".wav"}) {
            if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
                files << name;
                break;
            }
        }
    }
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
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
