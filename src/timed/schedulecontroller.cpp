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
        if (!m_powerOffRequested)
            return;
        if (ok) {
            closeOnce();
            return;
        }
        // Refused (no authorisation, an inhibitor, no logind): the user must know the computer stays on;
        // the program and its text stay too.
        qCWarning(lcSchedule) << "the power-off request failed:" << error;
        m_powerOffRequested = false;
        disarm();
        m_prompter.warning(timedtexts::powerOffRefused(error));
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
    if (m_task.arm(m_clock.now().time(), time, action) == ArmResult::Refused) {
        m_prompter.warning(ScheduledTask::refusalText());
        return false;
    }
    m_warned = false;
    m_timer1.start();
    Q_EMIT armedChanged(armedMark());
    return true;
}

void ScheduleController::BitBtn2Click() { disarm(); }

void ScheduleController::disarm()
{
    m_timer1.stop();
    m_task.cancel();
    m_warned = false;
    if (m_hooks.hideWarning)
        m_hooks.hideWarning();
    Q_EMIT armedChanged(QString());
}

QString ScheduleController::armedMark() const
{
    if (!m_task.armed())
        return {};
    return timedtexts::armedMark(m_task.time(), m_task.action() == ScheduleAction::PowerOff);
}

void ScheduleController::shutdown()
{
    const TaskStep step = m_task.check(m_clock.now().time());
    // Once: a warning closed with its button stays closed.
    if (step.warn && !m_warned && m_hooks.showWarning) {
        m_warned = true;
        m_hooks.showWarning(step.warningText);
    }
    if (step.stopReading) {
        // Carried out once: a reading started later that day is the user's own.
        disarm();
        if (m_hooks.stopReading)
            m_hooks.stopReading();
    }
    if (step.powerOff && !m_powerOffRequested) {
        m_powerOffRequested = true;
        // The save question can wait for its answer in an event loop: no check may run meanwhile.
        m_timer1.stop();
        if (m_hooks.keepTextSafe && !m_hooks.keepTextSafe()) {
            m_powerOffRequested = false;
            disarm();
            return;
        }
        // The close command follows the system's answer, so that the request has left before the program ends.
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
