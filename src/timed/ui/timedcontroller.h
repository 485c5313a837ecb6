#pragma once

#include "timed/schedulecontroller.h"
#include "timed/timeannouncer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QStatusBar;
class QWidget;

namespace lumora {

class SystemPower;
class Tf_sch;
class Tf_shutprompt;

/** What the timed events use of the main window. */
struct TimedContext {
    AnnouncerContext announcer; ///< clock, voice object, audio engine, voice lists, prompter, voice box
    QWidget* window = nullptr;  ///< parent of the dialogs
    QLabel* clockPanel = nullptr;      ///< the status bar's second panel
    QAction* scheduleAction = nullptr; ///< SB_schedule
    std::function<void()> stopReading;  ///< SB_stop
    std::function<void()> closeCommand; ///< SB_close
    /** The save question before a scheduled power-off; false calls it off (none: nothing is asked). */
    std::function<bool()> keepTextSafe;
    QStatusBar* statusBar = nullptr; ///< gets the mark of an armed task (scheduleMarkLabel)
    SystemPower* power = nullptr;    ///< the session's; none: the controller's own createSystemPower()
};

/**
 * The timed events of the main window: the clock and time announcement (telltime), the scheduled task
 * with its dialog Tf_sch and warning window Tf_shutprompt (Timer1), and the end of the session.
 */
class TimedController : public QObject {
    Q_OBJECT
public:
    explicit TimedController(TimedContext context, QObject* parent = nullptr);
    ~TimedController() override;

    TimeAnnouncer& announcer() { return *m_announcer; }
    ScheduleController& schedule() { return *m_schedule; }
    Tf_sch& scheduleDialog() { return *m_dialog; }
    /** The warning window, once a warning has been shown; else null. */
    Tf_shutprompt* shutPrompt() const;
    /** The status bar's mark of an armed task, hidden while none is; null without a status bar. */
    QLabel* scheduleMark() const { return m_mark; }

    /** The announcement list was filled (the settings dialog at start-up and at its tab's save). */
    void setAnnouncementList(const QList<QStringList>& rows);
    /** Starts the clock. */
    void start();

    /** SB_scheduleClick: shows Tf_sch modally. */
    void SB_scheduleClick();

private:
    void showWarning(const QString& notice);

    std::unique_ptr<SystemPower> m_ownPower;
    SystemPower* m_power;
    std::unique_ptr<TimeAnnouncer> m_announcer;
    std::unique_ptr<ScheduleController> m_schedule;
    Tf_sch* m_dialog = nullptr;
    QPointer<Tf_shutprompt> m_prompt;
    QLabel* m_mark = nullptr;
    QWidget* m_window;
};

} // namespace lumora
