#pragma once

#include <QObject>

#include <array>

class QAction;
class QPlainTextEdit;
class QToolBar;

namespace lumora {

class Clock;
class Prompter;
class SettingsFile;
class Tfdateformat;
class TFinsertrate;

/** The controls of the main window that insert marks. */
struct MarkControls {
    QPlainTextEdit* memo = nullptr;
    QAction* pause = nullptr;            ///< Y1
    std::array<QAction*, 6> roles = {};  ///< Nreader1 ... Nreader6
    QAction* rate = nullptr;             ///< N46
    QAction* date = nullptr;             ///< SB_time
    QToolBar* toolbar = nullptr;         ///< the bar SB_time sits on, to place the date dialog by it
};

/**
 * The mark insertion of the main editor: "※", the six role marks and the rate mark in front of the
 * selection (insertpos), and the date dialog, which puts "%Date%" at the caret (inserttime) and chooses
 * dateType. Owns the rate dialog and the date dialog (created once, kept).
 */
class MarkCommands : public QObject {
    Q_OBJECT
public:
    MarkCommands(MarkControls controls, SettingsFile& settings, Clock& clock, Prompter& prompter, int dateType,
                 QWidget* dialogParent);
    ~MarkCommands() override;

    TFinsertrate* rateDialog() const { return m_rateDialog; }
    Tfdateformat* dateDialog() const { return m_dateDialog; }

    /** Y1Click */
    void Y1Click();
    /** Nreader1Click ... Nreader6Click: n is 1 to 6. */
    void NreaderClick(int n);
    /** N46Click: the rate dialog, then the rate mark when it closed with OK. */
    void N46Click();
    /** SB_timeClick: shows the date dialog next to its toolbar button. */
    void SB_timeClick();

Q_SIGNALS:
    /** The date dialog changed dateType for the rest of the run. */
    void dateTypeChanged(int dateType);

private:
    MarkControls m_controls;
    TFinsertrate* m_rateDialog = nullptr; // children of the window, kept to its end
    Tfdateformat* m_dateDialog = nullptr;
};

} // namespace lumora
