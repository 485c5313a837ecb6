#pragma once

#include <QString>

/** The texts of the main window, the settings dialog, the about box and the start the user is shown, word for word. */
namespace lumora::apptexts {

/** A second start. */
inline QString alreadyRunningCaption() { return QStringLiteral("Lumora! !"); }
inline QString alreadyRunning() { return QStringLiteral("程序已经在运行中!"); }

/** The main window's status-bar notes, joined by "；". */
inline QString noteSeparator() { return QStringLiteral("；"); }
inline QString encoderUnavailable(const QString& why)
{
    return QStringLiteral("MP3编码器无法初始化，不能输出MP3文件(%1)").arg(why);
}
inline QString noSystemHotkeys() { return QStringLiteral("此桌面不提供系统热键"); }
inline QString hotkeyTaken(const QString& key) { return QStringLiteral("热键 %1 已被其他程序占用").arg(key); }
/** The sound server: gone or not up yet (the engine keeps trying), and there again. */
inline QString soundWaiting(const QString& why) { return QStringLiteral("声音服务不可用，正在等待…（%1）").arg(why); }
inline QString soundBack() { return QStringLiteral("声音服务已恢复"); }
inline QString noRecording(const QString& why) { return QStringLiteral("录音不可用：%1").arg(why); }
/** The File menu's entry that reopens the document in the other encoding. */
inline QString reopenOtherEncoding() { return QStringLiteral("以另一种编码重新打开"); }
/** What the desktop's shortcut settings show for a hotkey: "Lumora " and the key. */
inline QString shortcutDescription(const QString& key) { return QStringLiteral("Lumora ") + key; }

/** The system settings dialog. */
inline QString saved() { return QStringLiteral("保存成功!"); }
inline QString hotkeysSaved() { return QStringLiteral("设置已完成，需退出重新进入后才有效!"); }
inline QString deleteAnnouncementQuestion() { return QStringLiteral("真的要删除这条记录？"); }
inline QString emptySymbol() { return QStringLiteral("请输入标点符号!"); }
inline QString systemSymbol() { return QStringLiteral("该符号为系统功能符号，不能添加!"); }
inline QString nameColumn() { return QStringLiteral("名称"); }
inline QString symbolColumn() { return QStringLiteral("符号"); }
inline QString delayColumn() { return QStringLiteral("延时毫秒"); }
inline QString pauseColumn() { return QStringLiteral("停顿"); }
inline QString addSymbolAction() { return QStringLiteral("&A.新增"); }
inline QString deleteSymbolAction() { return QStringLiteral("&D.删除"); }
inline QString numberColumn() { return QStringLiteral("No"); }
inline QString timeColumn() { return QStringLiteral("时间"); }
inline QString contentColumn() { return QStringLiteral("播放内容"); }
inline QString speakerColumn() { return QStringLiteral("发音人"); }
inline QString playColumn() { return QStringLiteral("是否播放"); }

/** The about box. */
inline QString version(const QString& version) { return QStringLiteral("Lumora %1").arg(version); }
inline QString physicalMemory() { return QStringLiteral("物理内存:"); }
inline QString memoryInUse() { return QStringLiteral("使用内存:"); }
inline QString contact() { return QStringLiteral("业务联系："); }
inline QString noContact() { return QStringLiteral("—"); }
inline QString homePage() { return QStringLiteral("Lumora主页"); }
inline QString sampleLink() { return QStringLiteral("<a href=\"#\">声音效果 ( 男女音 )</a>"); }
inline QString sampleHint() { return QStringLiteral("试听MP3"); }
inline QString supportHint() { return QStringLiteral("如果达不到上面声音效果，请到主页查看技术支持"); }

} // namespace lumora::apptexts
