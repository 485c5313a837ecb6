#pragma once

#include "timed/scheduledtask.h"

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <functional>

namespace lumora {

class Clock;
class Prompter;
class SystemPower;

/** What the scheduled task does through the main window. */
struct ScheduleHooks {
    std::function<void()> stopReading;   ///< SB_stop
    std::function<void()> closeCommand;  ///< SB_close
    /** Shows the warning window with its notice (created when there is none, brought to the front). */
    std::function<void(const QString& notice)> showWarning;
    /** Closes the warning window, when it is open (the task was cancelled or ended). */
    std::function<void()> hideWarning;
    /**
     * Asked at the power-off time before the system is: the save question of a modified text. False
     * (the question called off, a save that did not happen) calls the power-off off and ends the task.
     */
    std::function<bool()> keepTextSafe;
};

/** What the dialog shows when it opens (FormShow). */
struct ScheduleDialogState {
    QString caption;  ///< "计划任务_正执行" or "计划任务_未执行"
    QTime time;       ///< the armed time, or now plus two hours
    bool stopReading; ///< RadioButton1 checked
};

/**
 * The scheduled task of the main window: the dialog's commands, the once-a-second check (Timer1) while a
 * task is armed, the power-off request followed by the close command, and the end of the session, which
 * runs the close command and asks nothing of the system.
 *
 * A task is carried out once: a stop-reading task stops the reading at its time and is over; a power-off
 * task shows its warning once (from five minutes before), asks keepTextSafe, then asks the system, and a
 * refusal is shown to the user (the program and its text stay). armedChanged tells the status bar.
 */
class ScheduleController : public QObject {
    Q_OBJECT
public:
    ScheduleController(Clock& clock, Prompter& prompter, SystemPower& power, ScheduleHooks hooks,
                       QObject* parent = nullptr);

    /** FormShow of the dialog. */
    ScheduleDialogState dialogState() const;
    /** "执行" with the editor's time and RadioButton1's state; false when it was refused (and warned). */
    bool BitBtn1Click(const QTime& time, bool stopReading);
    /** "取消". */
    void BitBtn2Click();

    /** The check of one second (Timer1's handler while a task is armed). */
    void shutdown();
    /** The session ends (log-off, restart, shutdown): the close command runs once; nothing is requested. */
    void sessionEnding();

    /** The status bar's mark of an armed task ("计划任务 14:30 关机"); empty when none is armed. */
    QString armedMark() const;

    const ScheduledTask& task() const { return m_task; }
    QTimer& timer1() { return m_timer1; }
    /** Whether the power-off has been requested (it is asked once). */
    bool powerOffRequested() const { return m_powerOffRequested; }

Q_SIGNALS:
    /** A task was armed or ended (cancelled, carried out, refused); mark is armedMark(). */
    void armedChanged(const QString& mark);

private:
    void closeOnce();
    void disarm();

    Clock& m_clock;
    Prompter& m_prompter;
    SystemPower& m_power;
    ScheduleHooks m_hooks;
    ScheduledTask m_task;
    QTimer m_timer1;
    bool m_powerOffRequested = false;
    bool m_warned = false; // the warning of the armed task was shown
    bool m_closed = false;
};

} // namespace lumora
