/*
 * Keeps one task and works out, from the time of day alone, what is to be done now; the caller has
 * to act on the answer.
 */
#include "timed/scheduledtask.h"

#include "timed/texts.h"

namespace lumora {

namespace {

const QString kTimeFormat = QStringLiteral("HH:mm");

} // namespace

QTime ScheduledTask::proposal(const QTime& now)
{
    // addSecs wraps at midnight: 23:10:30 gives 01:10.
    const QTime later = now.addSecs(kProposalMinutes * 60);
    return QTime(later.hour(), later.minute());
}

QString ScheduledTask::warningText(const QString& time) { return timedtexts::shutdownWarning(time); }

ArmResult ScheduledTask::arm(const QTime& now, const QTime& time, ScheduleAction action)
{
    // now keeps its seconds: for 14:30, 14:29:59 is accepted and 14:30:00 refused. An invalid time
    // gives an invalid planned and is refused too.
    const QTime planned(time.hour(), time.minute());
    if (!planned.isValid() || now >= planned)
        return ArmResult::Refused;
    m_armed = true;
    m_time = planned.toString(kTimeFormat);
    m_action = action;
    return ArmResult::Armed;
}

TaskStep ScheduledTask::check(const QTime& now) const
{
    TaskStep step;
    if (!m_armed)
        return step;
    const QTime planned = QTime::fromString(m_time, kTimeFormat);
    // In seconds of the day, 14:30 is 52200, so a power-off warns from 51900, which is 14:25:00,
    // and is asked for from 52200 on.
    const int at = planned.msecsSinceStartOfDay() / 1000;
    const int current = now.msecsSinceStartOfDay() / 1000;
    // Five minutes before a time soon after midnight lies before midnight: the warning shows all day.
    if (m_action == ScheduleAction::PowerOff && current >= at - kWarningSeconds) {
        step.warn = true;
        step.warningText = warningText(m_time);
    }
    if (current < at)
        return step;
    if (m_action == ScheduleAction::StopReading)
        step.stopReading = true;
    else
        step.powerOff = true;
    return step;
}

} // namespace lumora
