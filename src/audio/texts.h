/*
 * Builds the audio engine's messages on demand, as inline functions that several sources can
 * include without clashing definitions. The server, voice and recording texts are fixed literals
 * that no translator changes. The sound file texts go through pcmSourceText at each call, so they
 * follow the translators installed at that moment.
 */
#pragma once

#include <QCoreApplication>
#include <QString>

/** The texts of the audio engine the user is shown, word for word. */
namespace lumora::audiotexts {

/** The sound server. */
inline QString cannotConnect(const QString& why) { return QStringLiteral("无法连接声音服务器：%1").arg(why); }
inline QString threadNotStarted() { return QStringLiteral("声音线程无法启动"); }
inline QString noContext() { return QStringLiteral("no context"); }
inline QString serverNotAnswering() { return QStringLiteral("声音服务器没有响应"); }
inline QString cannotRecordNotConnected() { return QStringLiteral("无法录音：声音服务器没有连接"); }
inline QString cannotRecord(const QString& why) { return QStringLiteral("无法录音：%1").arg(why); }
inline QString connectionLost(const QString& why) { return QStringLiteral("声音服务器连接中断：%1").arg(why); }
// The wording of cannotConnect without its colon, for when there is no reason to append.
inline QString cannotConnectPlain() { return QStringLiteral("无法连接声音服务器"); }

/** Why the voice cannot sound. */
inline QString outputUnavailable() { return QStringLiteral("声音输出不可用"); }
inline QString voiceFormatRefused() { return QStringLiteral("声音输出不接受这种声音格式"); }
inline QString outputStalled() { return QStringLiteral("声音输出停止了：声音服务器没有播放声音"); }

inline QString notInitialised() { return QStringLiteral("The audio engine is not initialised"); }
/** The recording input of the offline engine: the monitor of its output. */
inline QString offlineMonitorName() { return QStringLiteral("Lumora 离线输出的监视器"); }

/** The sound files played. */
inline QString pcmSourceText(const char* text) { return QCoreApplication::translate("lumora::PcmSource", text); }
// The English text with its %1 is the lookup key, and arg runs on the result, so each translation
// must keep the %1. Without a translation the English text is used.
inline QString notReadableWav(const QString& why) { return pcmSourceText("Not a readable WAV image: %1").arg(why); }
inline QString notWav() { return pcmSourceText("Not a WAV image"); }
inline QString mp3DecoderNotStarted(const QString& why)
{
    return pcmSourceText("The MP3 decoder cannot start: %1").arg(why);
}
inline QString notReadableMp3(const QString& path) { return pcmSourceText("Not a readable MP3 file: %1").arg(path); }
inline QString mp3WithoutSound(const QString& path)
{
    return pcmSourceText("The MP3 file holds no sound: %1").arg(path);
}
inline QString soundFileUnreadable(const QString& path)
{
    return pcmSourceText("The sound file cannot be read: %1").arg(path);
}
// A path that itself contains "%1" comes out intact, because arg runs once; a second chained arg
// would replace it.
inline QString soundFileEmpty(const QString& path) { return pcmSourceText("The sound file is empty: %1").arg(path); }

} // namespace lumora::audiotexts
