#pragma once

#include <QString>

/** The texts of the background music the user is shown, word for word. */
namespace lumora::musictexts {

inline QString chooseFolderCaption() { return QStringLiteral("选择背景音乐目录"); }
inline QString createFolderQuestion(const QString& folder)
{
    return QStringLiteral("目录 %1 不存在，要创建吗？").arg(folder);
}
inline QString cannotCreateFolder(const QString& folder) { return QStringLiteral("无法创建目录 %1").arg(folder); }
/** The status-bar note when the music folder is gone. */
inline QString folderMissing(const QString& folder) { return QStringLiteral("背景音乐目录不存在: %1").arg(folder); }

} // namespace lumora::musictexts
