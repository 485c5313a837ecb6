/*
 * Links the pause, role, rate and date actions to insertions in the editor. Marks built by
 * marktexts go in directly when their action fires, whereas the date dialog sends its text back
 * later through a signal.
 */
#include "editor/ui/markcommands.h"

#include "editor/marktexts.h"
#include "editor/ui/editcommands.h"
#include "editor/ui/tfdateformat.h"
#include "editor/ui/tfinsertrate.h"

#include <QAction>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolBar>

namespace lumora {

MarkCommands::MarkCommands(MarkControls controls, SettingsFile& settings, Clock& clock, Prompter& prompter,
                           int dateType, QWidget* dialogParent)
    : QObject(dialogParent), m_controls(controls)
{
    m_rateDialog = new TFinsertrate(dialogParent);
    m_dateDialog = new Tfdateformat(settings, clock, prompter, dateType, dialogParent);

    connect(m_controls.pause, &QAction::triggered, this, &MarkCommands::Y1Click);
    // Roles count from 1 but the array from 0: roles[0] inserts mark 1, roles[5] mark 6. Capturing
    // i by value fixes each action's number.
    for (int i = 0; i < int(m_controls.roles.size()); ++i)
        connect(m_controls.roles[size_t(i)], &QAction::triggered, this, [this, i] { NreaderClick(i + 1); });
    connect(m_controls.rate, &QAction::triggered, this, &MarkCommands::N46Click);
    connect(m_controls.date, &QAction::triggered, this, &MarkCommands::SB_timeClick);
    connect(m_dateDialog, &Tfdateformat::dateTypeChanged, this, &MarkCommands::dateTypeChanged);
    connect(m_dateDialog, &Tfdateformat::insertRequested, this,
            [this](const QString& text) { editcommands::inserttime(m_controls.memo, text); });
}

MarkCommands::~MarkCommands() = default;

void MarkCommands::Y1Click() { editcommands::insertpos(m_controls.memo, marktexts::pauseMark()); }

void MarkCommands::NreaderClick(int n) { editcommands::insertpos(m_controls.memo, marktexts::roleMark(n)); }

void MarkCommands::N46Click()
{
    // Tests whether a rate was chosen, not its value, so a rate of 0 would still insert a mark.
    if (const std::optional<int> rate = m_rateDialog->chooseRate())
        editcommands::insertpos(m_controls.memo, marktexts::rateMark(*rate));
}

void MarkCommands::SB_timeClick()
{
    // Below the toolbar button, kept on the screen.
    QPoint at = m_controls.memo->mapToGlobal(QPoint(0, 0));
    // Without a toolbar, or a button on it for this action, the editor's top left corner remains
    // the position.
    if (m_controls.toolbar) {
        if (QWidget* button = m_controls.toolbar->widgetForAction(m_controls.date))
            at = button->mapToGlobal(QPoint(0, button->height()));
    }
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        const QSize size = m_dateDialog->frameGeometry().size();
        // On an area from 0 to 1919, a dialog 400 wide asked for at 1700 moves to 1519. The inner
        // max keeps the upper bound from dropping below the lower one, which std::clamp requires,
        // when the dialog is larger than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    m_dateDialog->move(at);
    // show returns at once, so the text arrives later by insertRequested; raise brings forward a
    // dialog that is already open.
    m_dateDialog->show();
    m_dateDialog->raise();
}

} // namespace lumora
