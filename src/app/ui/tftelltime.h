#pragma once

#include "storage/datamodule.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFtelltime;
}

namespace lumora {

/**
 * The dialog of one announcement time (报时时间): the time with a time picker, the 播放内容 spoken
 * instead of the time's phrase when filled, and whether it is announced. It hands the row back through
 * rowChosen when OK is pressed; the settings dialog stores it.
 */
class TFtelltime : public QDialog {
    Q_OBJECT
public:
    explicit TFtelltime(QWidget* parent = nullptr);
    ~TFtelltime() override;

    Ui::TFtelltime* ui() const { return m_ui.get(); }

    /** Shows the dialog (not blocking) for row: id 0 adds a new time. */
    void edit(const TellTimeRow& row);
    /** The row as the controls hold it. */
    TellTimeRow row() const;

Q_SIGNALS:
    void rowChosen(const TellTimeRow& row);

private:
    std::unique_ptr<Ui::TFtelltime> m_ui;
    TellTimeRow m_row;
};

} // namespace lumora
