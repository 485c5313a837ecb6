/*
 * Fills a modal dialog from the ScheduleController on every showing and hands the user's choice
 * back to it. The dialog holds no task state of its own, so the controller's dialogState() decides
 * what appears next time.
 */
#include "timed/ui/tf_sch.h"

#include "timed/schedulecontroller.h"
#include "ui_tf_sch.h"

namespace lumora {

Tf_sch::Tf_sch(ScheduleController& schedule, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::Tf_sch>()), m_schedule(schedule)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &Tf_sch::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &Tf_sch::BitBtn2Click);
}

Tf_sch::~Tf_sch() = default;

void Tf_sch::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void Tf_sch::FormShow()
{
    const ScheduleDialogState state = m_schedule.dialogState();
    setWindowTitle(state.caption);
    m_ui->TimeEdit1->setTime(state.time);
    // An armed power-off leaves RadioButton2 checked as it was armed.
    if (state.stopReading)
        m_ui->RadioButton1->setChecked(true);
    else
        m_ui->RadioButton2->setChecked(true);
}

void Tf_sch::BitBtn1Click()
{
    m_schedule.BitBtn1Click(m_ui->TimeEdit1->time(), m_ui->RadioButton1->isChecked());
    accept();
}

void Tf_sch::BitBtn2Click()
{
    // Escape and the window's close button go straight to reject(), so they close the dialog
    // without disarming the task.
    m_schedule.BitBtn2Click();
    reject();
}

} // namespace lumora
