#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Tf_shutprompt;
}

namespace lumora {

/**
 * The warning window "关机提醒" of a scheduled power-off: stays on top of other windows; "确 定" closes
 * it (it is not shown again for that task); "取消关机" asks for the task to be cancelled.
 */
class Tf_shutprompt : public QWidget {
    Q_OBJECT
public:
    explicit Tf_shutprompt(QWidget* parent = nullptr);
    ~Tf_shutprompt() override;

    Ui::Tf_shutprompt* ui() const { return m_ui.get(); }

    /** Sets the notice (Label2), shows the window, or brings it to the front when it is open. */
    void showNotice(const QString& notice);

Q_SIGNALS:
    /** "取消关机" was clicked: the power-off should not happen. */
    void cancelRequested();

private:
    std::unique_ptr<Ui::Tf_shutprompt> m_ui;
};

} // namespace lumora
