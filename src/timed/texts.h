#pragma once

#include <QString>
#include <QStringList>

/** The texts of the time announcement and the scheduled task the user is shown or hears, word for word. */
namespace lumora::timedtexts {

/** The announcement: "现在是北京时间" and the time; "正" after a whole hour; the two times after midnight. */
inline QString announcementPrefix() { return QStringLiteral("现在是北京时间"); }
inline QString wholeHour() { return QStringLiteral("正"); }
inline QString midnight() { return QStringLiteral(" 零点正"); }
inline QString halfPastMidnight() { return QStringLiteral(" 零点30"); }
/** The weekdays, Sunday first. */
inline QStringList weekdayNames()
{
    return {QStringLiteral("星期日"), QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
            QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六")};
}
/** The announcement list's mark of a time that is announced. */
inline QString playedMark() { return QStringLiteral("√"); }
inline QString noVoiceToAnnounce() { return QStringLiteral("没有可用的语音，不能报时"); }

/** The scheduled task's dialog caption, with a task armed and without. */
inline QString taskArmedCaption() { return QStringLiteral("计划任务_正执行"); }
inline QString taskIdleCaption() { return QStringLiteral("计划任务_未执行"); }
inline QString timeInThePast() { return QStringLiteral("计划时间不能少于当前时间!"); }
/** The warning window's notice before the computer is shut down at time. */
inline QString shutdownWarning(const QString& time)
{
    return QStringLiteral("计算机将在") + time + QStringLiteral("之后自动关机，");
}
/** The status bar's mark while a task is armed. */
inline QString armedMark(const QString& time, bool powerOff)
{
    return QStringLiteral("计划任务 ") + time + (powerOff ? QStringLiteral(" 关机") : QStringLiteral(" 停止朗读"));
}
/** The system did not power off at the task's time. */
inline QString powerOffRefused(const QString& why)
{
    return QStringLiteral("系统没有关机：") + why + QStringLiteral("。计划任务已结束，程序继续运行。");
}
inline QString noSystemBus() { return QStringLiteral("no system bus"); }

} // namespace lumora::timedtexts
