#pragma once

#include <QString>
#include <cstddef>

/** The texts of the export to sound files the user is shown, word for word. */
namespace lumora::exporttexts {

/** The save dialog's filters. */
inline QString mp3Filter() { return QStringLiteral("MP3文件(*.mp3)"); }
// The file dialog takes the pattern from the parentheses, so they must stay around *.wav when the
// wording changes.
inline QString wavFilter() { return QStringLiteral("WAV文件(*.wav)"); }

/** The progress dialog and the progress the export reports. */
inline QString progressTitle() { return QStringLiteral("导出声音文件"); }
inline QString cancelButton() { return QStringLiteral("取消"); }
// ExportProgressDialog fixes its size from this text once and sets the same text again at each
// stage; a longer text set later would not enlarge it.
inline QString progressLabel() { return QStringLiteral("正在生成声音文件..."); }
inline QString exporting() { return QStringLiteral("正在导出声音文件"); }
inline QString encodingMp3() { return QStringLiteral("正在编码MP3文件"); }

/** The end of an export. */
inline QString success(const QString& path) { return QStringLiteral("文本已成功转换为声音文件,并存放在") + path; }
inline QString speechFailed(const QString& why) { return QStringLiteral("声音文件生成失败: ") + why; }
inline QString mp3Failed(const QString& why) { return QStringLiteral("MP3编码失败(%1)").arg(why); }
/** After success() or wavKept(): the WAV passed 4 GiB, which a plain WAV cannot hold. */
inline QString writtenAsRf64() { return QStringLiteral("(WAV文件超过4 GiB,已按RF64格式写入)"); }
/** After mp3Failed(): where the WAV file was kept. */
inline QString wavKept(const QString& path) { return QStringLiteral("。WAV文件已存放在") + path; }
inline QString voiceCannotExport()
{
    return QStringLiteral("The chosen voice cannot be written to a sound file; choose an espeak-ng voice.");
}
inline QString speechEngineFailed() { return QStringLiteral("The speech engine failed."); }
inline QString mixerRefusesRate(int rate)
{
    return QStringLiteral("The mixer does not take the voice's rate %1 Hz.").arg(rate);
}

/** Placing the finished files. */
inline QString cannotWriteTo(const QString& path) { return QStringLiteral("无法写入") + path; }
inline QString notRegularFile(const QString& path) { return path + QStringLiteral(" 不是普通文件，不能写入声音"); }
inline QString foreignLink(const QString& path)
{
    return path + QStringLiteral(" 是其他用户的符号链接，不会写入它指向的文件");
}
inline QString cannotSetPermissions(const QString& path) { return QStringLiteral("无法设置文件权限 ") + path; }

/** The MP3 encoder. */
inline QString encoderNotInitialised() { return QStringLiteral("MP3编码器无法初始化"); }
inline QString encoderRefusesFormat(int sampleRate, int channels)
{
    return QStringLiteral("MP3编码器不接受 %1 Hz, %2 声道").arg(sampleRate).arg(channels);
}
inline QString encoderRefusesChannels(int channels) { return QStringLiteral("MP3编码器不接受 %1 声道").arg(channels); }
inline QString encoderWriteFailed(const QString& path, const QString& why)
{
    return QStringLiteral("无法写入%1: %2").arg(path, why);
}
inline QString encoderWriteFailed(const QString& path) { return QStringLiteral("无法写入%1").arg(path); }
inline QString encodingFailed(int code) { return QStringLiteral("MP3编码失败(错误码 %1)").arg(code); }
inline QString mp3NotOpen() { return QStringLiteral("MP3文件没有打开"); }
inline QString encoderOutputUnframed() { return QStringLiteral("MP3编码器的输出无法分帧"); }
inline QString mp3FramesMissing(std::size_t expected, std::size_t made)
{
    return QStringLiteral("MP3编码器的输出缺帧(应有 %1 帧, 实有 %2 帧)").arg(expected).arg(made);
}
inline QString mp3FrameForeign() { return QStringLiteral("MP3编码器的输出中有格式不符的帧"); }
inline QString mp3InfoFrameUnusable() { return QStringLiteral("MP3文件的信息帧不完整"); }
inline QString mp3NotAsWritten() { return QStringLiteral("MP3文件与写入的内容不符"); }

/** The WAV writer. */
inline QString unsupportedFormat(int sampleRate, int bits, int channels)
{
    return QStringLiteral("Unsupported sound file format: %1 Hz, %2 bit, %3 channels")
        .arg(sampleRate)
        .arg(bits)
        .arg(channels);
}
inline QString cannotWrite(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, why);
}
inline QString cannotWrite(const QString& path) { return QStringLiteral("Cannot write %1").arg(path); }
inline QString diskFull(const QString& path) { return QStringLiteral("磁盘已满，无法写入%1").arg(path); }
inline QString fileTooLarge(const QString& path)
{
    return QStringLiteral("文件太大，超过了系统允许的文件大小，无法写入%1").arg(path);
}
inline QString wavNotOpen() { return QStringLiteral("The sound file is not open."); }

/** Why a written file is not a sound file (the check before and after encoding). */
inline QString fileMissing() { return QStringLiteral("文件不存在"); }
inline QString fileEmpty() { return QStringLiteral("文件是空的"); }
inline QString notReadableWav(const QString& why) { return QStringLiteral("不是可读的WAV文件: ") + why; }
inline QString notWav() { return QStringLiteral("不是WAV文件"); }
inline QString wavNotPcm() { return QStringLiteral("WAV文件的采样格式不是8位或16位PCM"); }
inline QString wavIncomplete() { return QStringLiteral("WAV文件不完整"); }
inline QString mp3Missing() { return QStringLiteral("MP3文件不存在"); }
inline QString mp3Empty() { return QStringLiteral("MP3文件是空的"); }
inline QString cannotDecodeMp3(const QString& why) { return QStringLiteral("无法解码MP3: ") + why; }
inline QString cannotOpenMp3(const QString& why) { return QStringLiteral("无法打开MP3: ") + why; }
inline QString mp3Undecodable(const QString& why) { return QStringLiteral("MP3文件无法解码: ") + why; }
inline QString mp3Undecodable() { return QStringLiteral("MP3文件无法解码"); }
inline QString mp3Silent() { return QStringLiteral("MP3文件没有声音"); }

} // namespace lumora::exporttexts
