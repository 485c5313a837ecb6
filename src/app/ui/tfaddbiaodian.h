#pragma once

#include <QDialog>

namespace Ui {
class TFaddbiaodian;
}

namespace lumora {

class Prompter;
class TDM;

/**
 * The dialog "新增延时符号" that adds a pause symbol to table delaytime. It stays open after an add,
 * its fields holding what was typed. The texts are stored exactly as typed, as bound values.
 */
class TFaddbiaodian : public QDialog {
    Q_OBJECT
public:
    TFaddbiaodian(TDM& dm, Prompter& prompter, QWidget* parent = nullptr);
    ~TFaddbiaodian() override;

    Ui::TFaddbiaodian* ui() const { return m_ui; }

    /** Button1 "新增": checks the symbol and appends the record; true when it was stored. */
    bool Button1Click();

Q_SIGNALS:
    /** A symbol was stored; the pause grid shows it from now on (reading only after a save of the pauses tab). */
    void symbolAdded();

private:
    Ui::TFaddbiaodian* m_ui;
    TDM& m_dm;
    Prompter& m_prompter;
};

} // namespace lumora
