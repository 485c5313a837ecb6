#pragma once

#include "timed/texts.h"

#include <QString>
#include <QTime>

namespace lumora {

/** The task's action, as schAction stores it. */
enum class ScheduleAction { StopReading = 1, PowerOff = 2 };

/** What "执行" did with the time it was given. */
enum class ArmResult {
    Armed,
    Refused, ///< the time is not later than now: warning "计划时间不能少于当前时间!", nothing changed
};

/** What one check of an armed task asks for, in this order. */
struct TaskStep {
    bool warn = false;      ///< show the warning window with warningText (power-off tasks, the last five minutes)
    QString warningText;    ///< "计算机将在" + schTime + "之后自动关机，"
    bool stopReading = false;
    bool powerOff = false;
};

/**
 * The one scheduled task for a time of day later today (never stored: a start begins disarmed). The
 * check compares times of day only: from its time until midnight a check asks for the task's action;
 * the controller ends the task once it has carried it out.
 */
class ScheduledTask {
public:
    static constexpr int kWarningSeconds = 5 * 60;
    static constexpr int kProposalMinutes = 120;

    /** The time the dialog proposes when no task is armed: now plus two hours, in whole minutes. */
    static QTime proposal(const QTime& now);
    /** The text of the warning window's notice for a task at time. */
    static QString warningText(const QString& time);
    static QString refusalText() { return timedtexts::timeInThePast(); }

    /** "执行": arms the task for time (hours and minutes) unless now (with its seconds) is not earlier. */
    ArmResult arm(const QTime& now, const QTime& time, ScheduleAction action);
    /** "取消". */
    void cancel() { m_armed = false; }

    /** The check of one second; nothing when the task is not armed. */
    TaskStep check(const QTime& now) const;

    bool armed() const { return m_armed; }   ///< schArmed
    QString time() const { return m_time; }  ///< schTime, "hh:mm"
    ScheduleAction action() const { return m_action; } ///< schAction

private:
    bool m_armed = false;
    QString m_time;
    ScheduleAction m_action = ScheduleAction::StopReading;
};

} // namespace lumora
