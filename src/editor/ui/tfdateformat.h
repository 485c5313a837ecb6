#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Tfdateformat;
}

class QRadioButton;

namespace lumora {

class Clock;
class Prompter;
class SettingsFile;

/**
 * The date dialog "选择动态日期时间格式": not modal, stays on top. Its radio buttons choose dateType for
 * the rest of the run (dateTypeChanged), "设为默认" saves it as Datetimetype, "&I.插       入" asks for
 * "%Date%" at the editor's caret (insertRequested) and leaves the dialog open.
 */
class Tfdateformat : public QDialog {
    Q_OBJECT
public:
    /** dateType: the current date type as read at start-up. */
    Tfdateformat(SettingsFile& settings, Clock& clock, Prompter& prompter, int dateType, QWidget* parent = nullptr);
    ~Tfdateformat() override;

    Ui::Tfdateformat* ui() const { return m_ui.get(); }
    /** The current date type. */
    int dateType() const { return m_dateType; }
    /** Radio button n (1 to 8). */
    QRadioButton* radio(int n) const;

    /** The radio buttons' handler: dateType from whichever radio button is selected. */
    void sb_selectClick();
    /** "设为默认": dateType from the selected radio button, written as Datetimetype; then readdefault. */
    void SpeedButton2Click();
    /** "&I.插       入": asks for "%Date%" at the caret; the dialog stays open. */
    void BitBtn1Click();
    /** readdefault: Label2 shows the saved default formatted now (kept for a value outside 1 to 8). */
    void readdefault();

Q_SIGNALS:
    void dateTypeChanged(int dateType);
    void insertRequested(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /** The type of the selected radio button, or 0 when none is selected. */
    int selectedType() const;
    void setDateType(int type);

    std::unique_ptr<Ui::Tfdateformat> m_ui;
    SettingsFile& m_settings;
    Clock& m_clock;
    Prompter& m_prompter;
    int m_dateType = 1;
};

} // namespace lumora
