#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Tf_sch;
}

namespace lumora {

class ScheduleController;

/**
 * The scheduled task's dialog "计划任务", shown modally by SB_schedule: every showing fills the time
 * editor and the action from the task (FormShow); "执行" arms the task, "取消" disarms it, and either
 * closes the dialog, also after a refusal.
 */
class Tf_sch : public QDialog {
    Q_OBJECT
public:
    explicit Tf_sch(ScheduleController& schedule, QWidget* parent = nullptr);
    ~Tf_sch() override;

    Ui::Tf_sch* ui() const { return m_ui.get(); }

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::Tf_sch> m_ui;
    ScheduleController& m_schedule;
};

} // namespace lumora
