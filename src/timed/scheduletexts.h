#pragma once

#include <QString>

/** The texts of the scheduled playout (定时播放) the user is shown, word for word. */
namespace lumora::scheduletexts {

inline QString windowTitle() { return QStringLiteral("定时播放"); }
inline QString timeAnnouncement() { return QStringLiteral("整点报时"); }
inline QString remoteText() { return QStringLiteral("遥控朗读"); }
inline QString draftNumber(qint64 id) { return QStringLiteral("草稿 %1").arg(id); }

// Kept awake.
inline QString keepAwakeReason() { return QStringLiteral("Lumora 正在播音或有定时播放"); }
inline QString keptAwake() { return QStringLiteral("保持唤醒"); }

// The window.
inline QString settingsSaved() { return QStringLiteral("保存成功!"); }
inline QString deleteItemQuestion() { return QStringLiteral("要删除这个播放项目吗？"); }
inline QString voiceBoxVoice() { return QStringLiteral("(语音框的语音)"); }
inline QString chooseTextFile() { return QStringLiteral("选择文本文件"); }
inline QString textFileFilter() { return QStringLiteral("文本文件 (*.txt);;所有文件 (*)"); }
inline QString playingNow(const QString& what) { return QStringLiteral("正在播放：") + what; }
inline QString interruptMode() { return QStringLiteral("插播"); }
inline QString waitMode() { return QStringLiteral("排队"); }
inline QString everyDay() { return QStringLiteral("每天"); }
inline QString everyMinutes(int n, const QString& opens, const QString& closes)
{
    return QStringLiteral("每%1分钟 %2-%3").arg(n).arg(opens, closes);
}

// Why an item cannot be stored.
inline QString noTimes() { return QStringLiteral("请填写播放时间!"); }
inline QString badInterval() { return QStringLiteral("间隔分钟须在1到1440之间，并填写开始和结束时间!"); }
inline QString noWeekdays() { return QStringLiteral("请至少选择一天!"); }
inline QString datesReversed() { return QStringLiteral("结束日期不能早于开始日期!"); }
inline QString noDraft() { return QStringLiteral("请选择草稿!"); }
inline QString noFile() { return QStringLiteral("请选择文本文件!"); }
inline QString badRepeats() { return QStringLiteral("重复次数须在1到100之间!"); }
inline QString badRate() { return QStringLiteral("语速须在-10到15之间!"); }
inline QString badRole() { return QStringLiteral("角色须在1到6之间!"); }

// The results of the play log, and the reasons of a failure.
inline QString played() { return QStringLiteral("已播放"); }
inline QString missed() { return QStringLiteral("错过"); }
inline QString failed() { return QStringLiteral("失败"); }
inline QString draftGone(qint64 id) { return QStringLiteral("草稿 %1 不存在").arg(id); }
inline QString draftEmpty(qint64 id) { return QStringLiteral("草稿 %1 没有内容").arg(id); }
inline QString noVoice() { return QStringLiteral("没有可用的语音"); }
inline QString speechFailed() { return QStringLiteral("语音引擎出错"); }
inline QString stoppedByUser() { return QStringLiteral("已停止"); }
inline QString itemGone() { return QStringLiteral("项目已删除"); }
inline QString textEmpty() { return QStringLiteral("没有要朗读的文字"); }
inline QString programClosed() { return QStringLiteral("程序已退出"); }

} // namespace lumora::scheduletexts
