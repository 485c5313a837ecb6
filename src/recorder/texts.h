/*
 * Puts together the recorder's user-visible strings at the moment they are needed; nothing is
 * stored between calls. Plain captions are built by appending, while messages with several values
 * fill numbered placeholders in one arg() call. Callers pass in paths, error details and lengths,
 * and lengths given as fractional seconds are shown to one decimal place.
 */
#pragma once

#include "recorder/recordingfile.h"

#include <QString>

namespace lumora {

/** The recorder's messages and captions the user is shown, word for word. */
namespace recordertexts {

/** The level caption before the first level change. */
inline QString initialLevelCaption() { return QStringLiteral("(录音音量：100)"); }
inline QString cannotRecord() { return QStringLiteral("不能录音!"); }
inline QString cannotCreateStream() { return QStringLiteral("Error creating stream from recorded data!"); }
inline QString saved(const QString& path) { return QStringLiteral("声音录制完毕,保存在：") + path; }
inline QString levelCaption(int position) { return QStringLiteral("录音音量：") + QString::number(position); }
inline QString clock(int seconds)
{
    return QStringLiteral("已录音：") + QString::number(seconds) + QStringLiteral(" 秒");
}
inline QString saveCaption() { return QStringLiteral("保存录音"); }
inline QString keepQuestion() { return QStringLiteral("录音已停止。要保存这段录音吗？"); }
inline QString encoding(const QString& path) { return QStringLiteral("正在生成MP3文件：") + path; }

inline QString cannotCreateFile(const QString& path, const QString& why)
{
    // Both values go into one arg() call, which fills the placeholders in a single pass. With
    // chained calls, a path containing "%2" would take the text of why.
    return QStringLiteral("不能录音!\n无法创建录音文件 %1：%2").arg(path, why);
}

inline QString cannotFinishFile(const QString& path, const QString& why)
{
    return QStringLiteral("录音文件 %1 的长度没有写入（%2），下次启动时会修复。").arg(path, why);
}

inline QString stoppedEarly(RecordingError error, const QString& why, double seconds, const QString& path)
{
    QString reason;
    switch (error) {
    case RecordingError::DiskFull:
        reason = QStringLiteral("磁盘已满");
        break;
    case RecordingError::TooLarge:
        reason = QStringLiteral("录音文件已达到允许的最大长度");
        break;
    case RecordingError::TooSlow:
        reason = QStringLiteral("磁盘写入太慢");
        break;
    // Errors without wording of their own are reported as a general write failure, so a new
    // RecordingError value still gives a complete sentence.
    default:
        reason = QStringLiteral("写入录音文件出错");
        break;
    }
    // An empty why adds nothing, so the sentence never shows an empty pair of brackets.
    if (!why.isEmpty())
        reason += QStringLiteral("（%1）").arg(why);
    // reason may already carry text from why, and the single arg() call leaves any percent sign in
    // it untouched. 'f' with 1 rounds to one decimal: 12.34 seconds reads 12.3.
    return QStringLiteral("%1，录音已停止。已录下的 %2 秒保存在：%3")
        .arg(reason, QString::number(seconds, 'f', 1), path);
}

inline QString inputLost(double seconds, const QString& path)
{
    return QStringLiteral("录音的声音来源不可用了（声音服务中断），录音已停止。已录下的 %1 秒保存在：%2")
        .arg(QString::number(seconds, 'f', 1), path);
}

inline QString mp3Failed(const QString& mp3, const QString& why, const QString& wav)
{
    return QStringLiteral("MP3文件 %1 没有生成：%2\n录音仍保存在：%3").arg(mp3, why, wav);
}

inline QString copyFailed(const QString& path, const QString& why)
{
    return QStringLiteral("无法保存录音到 %1：%2").arg(path, why);
}

inline QString repaired(double seconds, const QString& path)
{
    return QStringLiteral("上次录音没有正常结束，已修复（%1 秒），录音在：%2")
        .arg(QString::number(seconds, 'f', 1), path);
}

inline QString repairFailed(const QString& path, const QString& why)
{
    return QStringLiteral("上次录音没有正常结束，无法修复 %1：%2").arg(path, why);
}

inline QString helpNotWritten(const QString& why) { return QStringLiteral("无法写出录音设置帮助：") + why; }

inline QString helpNotOpened(const QString& path) { return QStringLiteral("无法打开录音设置帮助：") + path; }

} // namespace recordertexts

} // namespace lumora
