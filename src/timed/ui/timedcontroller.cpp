#include "timed/ui/timedcontroller.h"

#include "timed/systempower.h"
#include "timed/ui/tf_sch.h"
#include "timed/ui/tf_shutprompt.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QSessionManager>
#include <QStatusBar>

namespace lumora {

TimedController::TimedController(TimedContext context, QObject* parent)
    : QObject(parent), m_power(context.power), m_window(context.window)
{
    if (!m_power) {
        m_ownPower = createSystemPower();
        m_power = m_ownPower.get();
    }
    m_announcer = std::make_unique<TimeAnnouncer>(context.announcer);
    if (QLabel* panel = context.clockPanel)
        connect(m_announcer.get(), &TimeAnnouncer::clockTextChanged, panel, &QLabel::setText);

    ScheduleHooks hooks;
    hooks.stopReading = std::move(context.stopReading);
    // Queued: the close command ends the program, which must not happen inside the timer's handler.
    hooks.closeCommand = [this, close = std::move(context.closeCommand)] {
        QMetaObject::invokeMethod(this, [close] { if (close) close(); }, Qt::QueuedConnection);
    };
    hooks.showWarning = [this](const QString& notice) { showWarning(notice); };
    hooks.hideWarning = [this] {
        if (m_prompt)
            m_prompt->hide();
    };
    hooks.keepTextSafe = std::move(context.keepTextSafe);
    m_schedule = std::make_unique<ScheduleController>(*context.announcer.clock, *context.announcer.prompter, *m_power,
                                                      std::move(hooks));
    if (QStatusBar* bar = context.statusBar) {
        // A task armed hours ago is easily forgotten: the status bar says so while one is.
        m_mark = new QLabel(bar);
        m_mark->setObjectName(QStringLiteral("scheduleMarkLabel"));
        m_mark->hide();
        bar->addPermanentWidget(m_mark);
        connect(m_schedule.get(), &ScheduleController::armedChanged, m_mark, [mark = m_mark](const QString& text) {
            mark->setText(text);
            mark->setVisible(!text.isEmpty());
        });
    }
    m_dialog = new Tf_sch(*m_schedule, m_window);
    if (context.scheduleAction)
        connect(context.scheduleAction, &QAction::triggered, this, &TimedController::SB_scheduleClick);

    // The desktop ends the session (a log-off, a restart, a shutdown): the close command, nothing more.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { m_schedule->sessionEnding(); });
    }
}

TimedController::~TimedController()
{
    // The windows refer to the controllers, which go first.
    delete m_prompt.data();
    delete m_dialog;
}

Tf_shutprompt* TimedController::shutPrompt() const { return m_prompt.data(); }

void TimedController::setAnnouncementList(const QList<QStringList>& rows) { m_announcer->setList(rows); }

void TimedController::start() { m_announcer->start(); }

// exec() runs its own event loop, so the clock's timer keeps firing while the dialog is open.
void TimedController::SB_scheduleClick() { m_dialog->exec(); }

void TimedController::showWarning(const QString& notice)
{
    if (!m_prompt) {
        m_prompt = new Tf_shutprompt(m_window);
        connect(m_prompt, &Tf_shutprompt::cancelRequested, m_schedule.get(), &ScheduleController::BitBtn2Click);
    }
    m_prompt->showNotice(notice);
}

} // namespace lumora
