#pragma once

#include "recorder/recordercontroller.h"

#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class TFrecunit1;
}

namespace lumora {

/**
 * The recorder window "录音程序(录制电脑发的声音)": the page "电脑录音" with the inputs, the level, the five
 * buttons, the blinking microphone, the file name and the clock, and the page "录音说明" with its help
 * button. It stays on top of other windows; it is created once and closing it only hides it (a running
 * recording is stopped first and the user asked whether to keep it). The logic is RecorderController's.
 */
class TFrecunit1 : public QDialog {
    Q_OBJECT
public:
    /** Lists the inputs and selects the computer's own sound; engine and prompter must outlive the window. */
    TFrecunit1(AudioEngine& engine, Prompter& prompter, RecorderHooks hooks, QWidget* parent = nullptr);
    ~TFrecunit1() override;

    Ui::TFrecunit1* ui() const { return m_ui.get(); }
    RecorderController& controller() { return *m_controller; }
    QTimer& Timer1() { return m_timer1; }

    /** How the help page is opened; the desktop's viewer unless replaced (tests). Returns whether it opened. */
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    /** Lists the inputs again (the sound server came back) unless a recording runs; the choice as at creation. */
    void relistInputs();
    /** Button4 "查看录音设置帮助": writes the help page to the temporary folder and opens it. */
    void Button4Click();
    /** The help page's file in the temporary folder. */
    static QString helpPath();

Q_SIGNALS:
    /** asReadButton: the same file without recording, rendered as read (the main window's export). */
    void asReadRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();

    std::unique_ptr<Ui::TFrecunit1> m_ui;
    std::unique_ptr<RecorderController> m_controller;
    Prompter& m_prompter;
    QTimer m_timer1;
    std::function<bool(const QUrl&)> m_openUrl;
};

} // namespace lumora
