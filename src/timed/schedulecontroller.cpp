/*
 * Carries out the scheduled task: the dialog's commands arm or cancel it, and a one-second timer
 * asks it what to do and passes the answer to the hooks. A power-off takes two steps, first the
 * request and then, once the system has answered, the close command. The end of the session leads
 * to the same close command. Two flags, never cleared, keep the request and the close command to
 * one run each.
 */
#include "timed/schedulecontroller.h"

#include "common/clock.h"
#include "common/prompter.h"
#include "timed/systempower.h"
#include "timed/texts.h"

#include <QLoggingCategory>

namespace lumora {

namespace {

Q_LOGGING_CATEGORY(lcSchedule, "lumora.schedule")

} // namespace

ScheduleController::ScheduleController(Clock& clock, Prompter& prompter, SystemPower& power, ScheduleHooks hooks,
                                       QObject* parent)
    : QObject(parent), m_clock(clock), m_prompter(prompter), m_power(power), m_hooks(std::move(hooks))
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, [this] {
        if (m_task.armed())
            shutdown();
    });
    connect(&m_power, &SystemPower::powerOffAnswered, this, [this](bool ok, const QString& error) {
        // A failed request is only logged; the close command follows either way.
        if (!ok)
            qCWarning(lcSchedule) << "the power-off request failed:" << error;
        closeOnce();
    });
    connect(&m_power, &SystemPower::shutdownAhead, this, &ScheduleController::sessionEnding);
}

ScheduleDialogState ScheduleController::dialogState() const
{
    if (m_task.armed()) {
        return {timedtexts::taskArmedCaption(), QTime::fromString(m_task.time(), QStringLiteral("HH:mm")),
                m_task.action() == ScheduleAction::StopReading};
    }
    return {timedtexts::taskIdleCaption(), ScheduledTask::proposal(m_clock.now().time()), true};
}

bool ScheduleController::BitBtn1Click(const QTime& time, bool stopReading)
{
    const ScheduleAction action = stopReading ? ScheduleAction::StopReading : ScheduleAction::PowerOff;
    // A refusal changes neither the task nor the timer, so a task armed earlier keeps running.
    if (m_task.arm(m_clock.now().time(), time, action) == ArmResult::Refused) {
        m_prompter.warning(ScheduledTask::refusalText());
        return false;
    }
    m_timer1.start();
    return true;
}

void ScheduleController::BitBtn2Click()
{
    m_timer1.stop();
    m_task.cancel();
}

void ScheduleController::shutdown()
{
    // The check leaves the task armed, so the warning and the stop are repeated at each tick for
    // as long as they apply.
    const TaskStep step = m_task.check(m_clock.now().time());
    if (step.warn && m_hooks.showWarning)
        m_hooks.showWarning(step.warningText);
    if (step.stopReading && m_hooks.stopReading)
        m_hooks.stopReading();
    if (step.powerOff && !m_powerOffRequested) {
        // The close command follows the system's answer, so that the request has left before the program ends.
        m_powerOffRequested = true;
        m_power.requestPowerOff();
    }
}

void ScheduleController::sessionEnding() { closeOnce(); }

void ScheduleController::closeOnce()
{
    if (m_closed)
        return;
    // An accepted power-off can bring both the answer and the shutdown notice. The flag is set
    // before the hook runs, so a call arriving from inside the hook also returns early.
    m_closed = true;
    m_timer1.stop();
    if (m_hooks.closeCommand)
        m_hooks.closeCommand();
}

} // namespace lumora
