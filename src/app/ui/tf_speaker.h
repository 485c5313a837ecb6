#pragma once

#include "reading/readingcommands.h"
#include "reading/pausedata.h"
#include "reading/readingstate.h"
#include "voices/voicecatalogue.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class Tf_speaker;
}

class QLabel;

namespace lumora {

class AppearanceController;
class AudioEngine;
class Clock;
class DocumentController;
class DraftsGrid;
class ExportController;
class FindController;
class GlobalHotkeys;
class MarkCommands;
class MemoCommandView;
class MemoReadingView;
class MemoView;
class MprisService;
class MusicPanel;
class MusicPlayer;
class PcmSink;
class Prompter;
class QueuedReadingView;
class Session;
class SettingsFile;
class SpeechEngine;
class SystemPower;
class TDM;
class TFadddraft;
class TimedController;
class PlayoutController;
class RemoteControl;
class KeepAwake;
class SleepInhibitor;
class InfoWindows;
class UrlOpener;
class TFdelaytime;
class TFrecunit1;
class QtColourChooser;
class QtFontChooser;

/** What the main window is made with. Empty factories give the program's own parts. */
struct MainWindowServices {
    /**
     * The program's session (data folder, settings, database, engines, voices, reading settings; its
     * services made with SessionServices::makeHotkeys set); none: the window makes its own over
     * dataModule, makeAudio, makeSpeech, makeHotkeys and makePower.
     */
    Session* session = nullptr;
    /** The open data module; none: the session's. */
    TDM* dataModule = nullptr;
    Prompter* prompter = nullptr;
    Clock* clock = nullptr; ///< none: the system clock
    /** Without a session: the audio engine (not yet initialised); empty: createAudioEngine(). */
    std::function<std::unique_ptr<AudioEngine>()> makeAudio;
    /** Without a session: the speech engine over the audio engine's voice sink; empty: createSpeechEngine(sink). */
    std::function<std::unique_ptr<SpeechEngine>(PcmSink*)> makeSpeech;
    /** Without a session: the hotkey backend (made without a parent); empty: createGlobalHotkeys(). */
    std::function<std::unique_ptr<GlobalHotkeys>(QObject*)> makeHotkeys;
    /** Opens web and e-mail addresses and the help document; none: the desktop's opener. */
    UrlOpener* opener = nullptr;
    /** Without a session: the system's power-off for the scheduled task; empty: logind on the system bus. */
    std::function<std::unique_ptr<SystemPower>()> makePower;
    /** Without a session: keeping the computer awake; empty: the portal, else logind, else nothing. */
    std::function<std::unique_ptr<SleepInhibitor>()> makeInhibitor;
    /** Starts reading workers; empty: Tts::start. */
    WorkerStarter startWorker;
    /** Ends the program after the close command; empty: QCoreApplication::quit. */
    std::function<void()> quit;
};

/**
 * The main window: a frame that owns the controls, runs the start-up sequence while it is made, and wires
 * its controls to the session's services (engines, voices, reading state, music player, MPRIS, hotkeys,
 * power) and to the controllers of the subsystems (reading commands, documents, appearance). Closing it
 * by its title bar only minimises it; the close command ends the program.
 */
class Tf_speaker : public QMainWindow {
    Q_OBJECT
public:
    /** The four hotkeys, by their switch names. */
    enum class Hotkey { F5, F7, F9, F11 };

    explicit Tf_speaker(MainWindowServices services, QWidget* parent = nullptr);
    ~Tf_speaker() override;

    /** The controls, by the object names of the layout. */
    Ui::Tf_speaker* ui() const { return m_ui.get(); }

    ReadingCommands& readingCommands() { return *m_commands; }
    ReadingState& readingState() { return m_state; }
    ReadingConfig& readingConfig() { return m_config; }
    VoiceCatalogue& voices() { return m_voices; }
    SpeechEngine& speech() { return *m_speech; }
    AudioEngine& audio() { return *m_audio; }
    /** The session the window was made with (or made for itself). */
    Session& session() { return m_session; }
    SettingsFile& settings() { return *m_settings; }
    TDM& dataModule() { return m_dm; }
    Prompter& prompter() { return m_prompter; }
    Clock& clock() { return m_clock; }
    GlobalHotkeys& hotkeys() { return *m_hotkeys; }
    DocumentController* documents() { return m_documents.get(); }
    /** The export commands (SB_outwav, WAV1, N14) and the export they run. */
    ExportController& exports() { return *m_export; }
    FindController& findPanel() { return *m_find; }
    TFdelaytime* settingsDialog() { return m_settingsDialog; }
    /** The drafts grid SGrid1 and its commands (N42, N43). */
    DraftsGrid& drafts() { return *m_drafts; }
    /** The drafts dialog TFadddraft. */
    TFadddraft* draftsDialog() { return m_draftsDialog; }
    /** The mark insertion (Y1, Nreader1 ... Nreader6, N46, SB_time) with the rate and date dialogs. */
    MarkCommands& marks() { return *m_marks; }
    /** The clock and time announcement, the scheduled task (SB_schedule) and the end of the session. */
    TimedController& timed() { return *m_timed; }
    /** Opens each file in turn, as Open does (a second start's command line, `lumora FILE...`). */
    void openFiles(const QStringList& files);
    /** A second start came: "程序已经在运行中!" in the status bar for a while. */
    void showAlreadyRunning();
    /** The scheduled playout (定时播放) and its window (SB_playout, playoutAction). */
    PlayoutController& playout() { return *m_playout; }
    /** The remote control on the session bus (lumora-cli remote). */
    RemoteControl& remote() { return *m_remote; }
    /** Keeping the computer awake while something plays or is still due today (the status bar shows it). */
    KeepAwake& keepAwake() { return *m_keepAwake; }
    /** Whether anything needs the computer awake now: a reading, loop, recording, music or scheduled item,
     *  or a schedule item or announcement time still due today. */
    bool needsAwake() const;
    /** The recorder window that SB_outwav2 opens. */
    TFrecunit1* recorder() { return m_recorder; }
    /** The Help menu: the voice information window, the help document, the about box. */
    InfoWindows& info() { return *m_info; }
    QSystemTrayIcon* trayIcon() { return m_tray; }
    /** The timers of the window. */
    enum class Timer {
        Schedule,      ///< Timer1: the scheduled task
        MusicPosition, ///< bj_timer1: the music's position
        MusicVolume,   ///< bj_timer2: the music's volume steps
        ReadCycle,     ///< readcycled: the pause between loop passes (the reading commands')
        Clock,         ///< telltime: the clock and time announcement
    };
    QTimer& timer(Timer which);

    /** Whether a hotkey's switch is on (settings F5, F7, F9, F11 at start-up). */
    bool hotkeySwitch(Hotkey key) const;
    /** The status bar's note (an encoder or hotkey problem); empty when there is none. */
    QString statusNote() const;
    /** The text of status panel index (0 to 3). */
    QString statusPanel(int index) const;
    /** The background music player. */
    MusicPlayer& music() { return *m_music; }
    /** bj_playing: set and cleared by the background music player. */
    bool bjPlaying() const;
    /** bj_volume: the music volume now applied, in percent. */
    int bjVolume() const;
    /** The music folder (with a trailing '/'). */
    QString musicFolder() const;

    /** The close command (SB_close, "退出 (&C)", the tray's "退出  (&C)"). */
    void SB_closeClick();
    /** SB_panel: toggles the right-hand panel. */
    void SB_panelClick();
    /** Image1: expands the find panel; Image2: collapses it. */
    void Image1Click();
    void Image2Click();
    /** Find (Ctrl+F): shows the right-hand panel and the find panel, the search text ready to type over. */
    void showFindPanel();
    /** chk_showgrid "显示表格": writes Showgrid, shows or hides the drafts grid. */
    void chk_showgridClick();
    /** The tray icon's mouse message. */
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    /** The tray menu's "显示Lumora (&S)" and "隐藏Lumora (&H)". */
    void trayShowClick();
    void trayHideClick();
    /** A system-wide hotkey arrived (a Qt::Key value). */
    void hotkeyPressed(int key);
    /** The position display: the caret's displayed line and column in the first status panel. */
    void updatePositionDisplay();

Q_SIGNALS:
    /**
     * The window was shown and the setting Tts_information is false: the voice information window
     * should open (its check box "下次运行时不显示本画面" cleared).
     */
    void voiceInformationRequested();
    /** F5 arrived with its switch on: the background music starts (bj_playing false) or stops. */
    void musicToggleRequested(bool start);

protected:
    void closeEvent(QCloseEvent* event) override;
    /** Shows the window un-minimised, fitted to its screen, in front. */
    void bringToFront();
    /**
     * Where the window's contents may lie on the screen the rectangle is on (the window's, else the primary):
     * its available area less the window's frame, in whole device pixels.
     */
    QRect roomOnScreen(const QRect& around) const;
    /** Size, position, maximised state and splitter from the settings file's [Window] section. */
    void restorePlacement();
    /** Writes them back (the close command). */
    bool savePlacement();
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start-up sequence, step by step.
    void addTrayIcon();
    void checkEncoder();
    void showDate();
    void applySettings();
    void fillHistory();
    void buildVoiceLists();
    void collapseFindPanel();
    void registerHotkeys();
    void loadPauseData();
    void loaddrafts();
    void initAudio();
    void getreader();

    void fitSmallScreens();
    void createControllers();
    void createTimed();
    void createPlayout();
    void createKeepAwake();
    void createInfo();
    void wireControls();
    void createRecorder();
    void setNote(const QString& note);
    /** Replaces the status bar's note held in slot by note (empty: none). */
    void replaceNote(QString& slot, const QString& note);
    /** Replaces the status bar's note about the sound server (empty: none). */
    void setSoundNote(const QString& note);
    void soundServerChanged(bool available, const QString& reason);
    void stopReadingForExport();
    void showDraftsGrid(bool visible);

    std::unique_ptr<Ui::Tf_speaker> m_ui;
    QList<int> m_pendingSplitter; // the saved splitter sizes, set at the first show
    MainWindowServices m_services;
    std::unique_ptr<Session> m_ownSession;
    Session& m_session;
    TDM& m_dm;
    Prompter& m_prompter;
    Clock& m_clock;
    // The session's parts, by the names the window has always used.
    SettingsFile* m_settings = nullptr;
    AudioEngine* m_audio = nullptr;
    SpeechEngine* m_speech = nullptr;
    ReadingState& m_state;
    ReadingConfig& m_config;
    VoiceCatalogue& m_voices;
    GlobalHotkeys* m_hotkeys = nullptr; // the session's
    MusicPlayer* m_music = nullptr;     // the session's
    std::unique_ptr<MemoReadingView> m_memoReading;
    std::unique_ptr<QueuedReadingView> m_workerView;
    std::unique_ptr<MemoCommandView> m_commandView;
    ReadingCommands* m_commands = nullptr;

    std::unique_ptr<MemoView> m_memoView;
    std::unique_ptr<QtFontChooser> m_fontChooser;
    std::unique_ptr<QtColourChooser> m_colourChooser;
    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<AppearanceController> m_appearance;
    // After the speech engine, so that a running export is cancelled while the engine is still there.
    std::unique_ptr<ExportController> m_export;
    FindController* m_find = nullptr;
    std::unique_ptr<MusicPanel> m_musicPanel;
    TFdelaytime* m_settingsDialog = nullptr;
    std::unique_ptr<DraftsGrid> m_drafts;
    TFadddraft* m_draftsDialog = nullptr;
    MarkCommands* m_marks = nullptr;
    // Before the engines go: the announcer releases its chime stream.
    std::unique_ptr<TimedController> m_timed;
    std::unique_ptr<PlayoutController> m_playout;
    std::unique_ptr<RemoteControl> m_remote;
    std::unique_ptr<KeepAwake> m_keepAwake;
    QLabel* m_awakeLabel = nullptr;
    TFrecunit1* m_recorder = nullptr;
    std::unique_ptr<InfoWindows> m_info;

    QSystemTrayIcon* m_tray = nullptr;
    QList<QLabel*> m_panels;
    /** The scroll area that holds the right-hand panel Panel2. */
    QWidget* m_panel2Area = nullptr;
    QLabel* m_noteLabel = nullptr;
    QStringList m_notes;
    QString m_soundNote;
    QString m_readingNote; // the marks the last reading read as text
    QString m_loopNote;    // the pass of a loop reading and the wait before the next
    bool m_soundLost = false;

    bool m_closing = false;
    bool m_hotF5 = true;
    bool m_hotF7 = true;
    bool m_hotF9 = true;
    bool m_hotF11 = true;
    int m_dateType = 1;
};

} // namespace lumora
