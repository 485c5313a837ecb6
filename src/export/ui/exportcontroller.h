#pragma once

#include "export/exporter.h"
#include "export/ui/exportprogressdialog.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QPlainTextEdit;
class QSlider;
class QWidget;

namespace lumora {

class Prompter;
class SpeechEngine;

/** The main window's controls the export commands read and switch; they must outlive the controller. */
struct ExportControls {
    QPlainTextEdit* memo = nullptr; ///< Memo1: its whole text or its selection is exported
    QComboBox* voiceBox = nullptr;  ///< flatComboBox1: its index is the engine's voice index
    QSlider* rate = nullptr;        ///< TrackBar2
    QComboBox* formats = nullptr;   ///< the hidden format list ComboBox1, filled by the controller
    /** The export commands (SB_outwav, WAV1, N14): disabled while an export runs. */
    QList<QAction*> actions;
    /** Those of actions that a running reading also keeps disabled (SB_outwav). */
    QList<QAction*> readingActions;
};

/** What the export asks of the reading side of the window. */
struct ExportHooks {
    /** Ends a running reading before the voice is taken for the export (the Stop command and its end). */
    std::function<void()> stopReading;
    /** Whether a reading runs now (then readingActions stay disabled when an export ends). */
    std::function<bool()> readingRunning;
    /** The reading's pause table, "※" delay, date type and role voices now, for an export as read. */
    std::function<ReadingSettings()> readingSettings;
    /** The music player's files, play order and volumes now, for an export as read; no files: no music. */
    std::function<RenderMusic()> music;
};

/**
 * The export commands of the main window: the toolbar button SB_outwav and the File menu's WAV1 export
 * the whole editor text, N14 its selection, each with the voice box's voice, the rate slider's rate and
 * the format selected in the hidden format list. A running reading is stopped first. The export runs
 * beside the window (its timers go on) with the progress dialog shown; the export commands are disabled
 * until it ends. The save dialog and every message go through the prompter.
 */
class ExportController : public QObject {
    Q_OBJECT
public:
    /**
     * Fills controls.formats with the 36 format names, the default entry selected. The progress dialog is
     * a child of window; engine and prompter must outlive the controller.
     */
    ExportController(SpeechEngine& engine, Prompter& prompter, ExportControls controls, ExportHooks hooks,
                     QWidget* window);
    ~ExportController() override;

    /** SB_outwav: exports the whole text of the editor. */
    void SB_outwavClick();
    /** WAV1 "导出声音文件 (&W)": runs SB_outwav's click action. */
    void WAV1Click();
    /** N14 "导出选择范围 (&F)": exports the selected text (an empty selection gives a WAV without speech). */
    void N14Click();
    /**
     * "快速生成带背景音乐的文件": renders the whole text as it is read aloud from its start, with the reading's
     * pauses and marks and the background music of the music player, into the files the save dialog names.
     */
    void asReadClick();

    /** Selects format entry index (Yinping) in the hidden list; an index out of 0 to 35 selects the default. */
    void setFormatIndex(int index);
    /** The selected entry of the hidden format list. */
    int formatIndex() const;

    Exporter& exporter() { return *m_exporter; }
    ExportProgressDialog& progressDialog() { return *m_dialog; }

private:
    void exportText(const QString& text, bool asRead = false);
    void setActionsEnabled(bool enabled);
    void exportFinished();

    ExportControls m_c;
    ExportHooks m_hooks;
    SpeechEngine& m_engine;
    std::unique_ptr<Exporter> m_exporter;
    QPointer<ExportProgressDialog> m_dialog;
    bool m_starting = false;
    bool m_switching = false;
};

} // namespace lumora
