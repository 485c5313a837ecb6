#include "app/ui/tf_speaker.h"

#include "app/hotkeys/globalhotkeys.h"
#include "app/session.h"
#include "timed/keepawake.h"
#include "timed/remotecontrol.h"
#include "timed/scheduletexts.h"
#include "timed/texts.h"
#include "timed/ui/tfplayout.h"
#include "recorder/recordercontroller.h"
#include "recorder/ui/tfrecunit1.h"
#include "timed/ui/playoutcontroller.h"

#include <QJsonObject>
#include "app/texts.h"
#include "settings/colours.h"
#include "settings/fontstyle.h"
#include "settings/settingsfile.h"
#include "app/ui/memoreading.h"
#include "audio/audioengine.h"
#include "audio/audioengines.h"
#include "export/mp3encoder.h"
#include "export/exportformats.h"
#include "export/ui/exportcontroller.h"
#include "music/mpris.h"
#include "music/musicplayer.h"
#include "music/ui/musicpanel.h"
#include "common/clock.h"
#include "common/folders.h"
#include "common/prompter.h"
#include "common/text.h"
#include "editor/appearance.h"
#include "editor/documentcontroller.h"
#include "editor/ui/appearancedialogs.h"
#include "editor/ui/draftsgrid.h"
#include "editor/ui/editcommands.h"
#include "editor/ui/findcontroller.h"
#include "editor/ui/markcommands.h"
#include "editor/ui/tfadddraft.h"
#include "editor/ui/memoview.h"
#include "reading/positiondisplay.h"
#include "reading/readingview.h"
#include "recorder/ui/tfrecunit1.h"
#include "speech/neuralengine.h"
#include "speech/speechengine.h"
#include "speech/speechengines.h"
#include "storage/datamodule.h"
#include "timed/systempower.h"
#include "timed/texts.h"
#include "timed/ui/timedcontroller.h"
#include "app/ui/flowlayout.h"
#include "app/ui/infowindows.h"
#include "app/ui/qtprompter.h"
#include "app/ui/tfdelaytime.h"
#include "app/windowplacement.h"
#include "voices/readingroles.h"
#include "voices/ui/voicelists.h"

#include "ui_tf_speaker.h"

#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QDeadlineTimer>

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>

#include <algorithm>

// The resources live in the static GUI library, whose initialiser nothing else would pull in.
static void initResources() { Q_INIT_RESOURCE(lumora); }

namespace lumora {

namespace {

const QStringList kWeekdays = timedtexts::weekdayNames();

// The widths of the four status panels: caret position, date, document path, music file.
constexpr int kPanelWidths[] = {100, 200, 400, 50};
constexpr int kFindPanelHeight = 129;

// A status panel as wide as its width while the window has room, narrower (its text cut) in a narrow window.
class StatusPanelLabel final : public QLabel {
public:
    StatusPanelLabel(int width, QWidget* parent) : QLabel(parent), m_width(width) {}
    QSize sizeHint() const override
    {
        const QSize text = QLabel::sizeHint();
        return {std::max(m_width, text.width()), text.height()};
    }
    QSize minimumSizeHint() const override { return {m_width / 3, QLabel::minimumSizeHint().height()}; }

private:
    int m_width;
};

// A desktop colour name ("clWindow", "clBtnFace" ...) stands for the colour the palette gives that role.
std::optional<quint32> desktopColour(colours::SystemColour colour)
{
    using S = colours::SystemColour;
    const QPalette palette = QApplication::palette();
    QPalette::ColorRole role = QPalette::Window;
    switch (colour) {
    case S::Window: role = QPalette::Base; break;
    case S::WindowText: role = QPalette::Text; break;
    case S::BtnFace: case S::Menu: case S::MenuBar: role = QPalette::Button; break;
    case S::BtnText: case S::MenuText: role = QPalette::ButtonText; break;
    case S::Highlight: case S::MenuHighlight: role = QPalette::Highlight; break;
    case S::HighlightText: role = QPalette::HighlightedText; break;
    case S::GrayText: role = QPalette::PlaceholderText; break;
    case S::InfoBk: role = QPalette::ToolTipBase; break;
    case S::InfoText: role = QPalette::ToolTipText; break;
    case S::BtnShadow: role = QPalette::Dark; break;
    case S::BtnHighlight: case S::Light3D: role = QPalette::Light; break;
    case S::DkShadow3D: role = QPalette::Shadow; break;
    default: role = QPalette::Window; break;
    }
    return colours::fromRgb(palette.color(role).rgb());
}

// The Edit menu's captions name their key after two blanks ("撤销 (&Z)  Ctrl+Z"): the key becomes the
// action's shortcut and its name moves into the menu's column for keys, so that it is not shown twice.
void moveKeyNameToShortcut(QAction* action, const QKeySequence& key)
{
    static const QRegularExpression keyName(QStringLiteral("\\s{2,}(Ctrl\\+\\S+)\\s*$"));
    QString caption = action->text();
    caption.replace(keyName, QStringLiteral("\t\\1"));
    action->setText(caption);
    action->setShortcut(key);
}

// A window made without the program's session makes its own over the window's factories.
SessionServices ownSessionServices(const MainWindowServices& services)
{
    SessionServices own{.dataModule = services.dataModule,
                        .makeAudio = services.makeAudio,
                        .makeSpeech = services.makeSpeech,
                        .makePower = services.makePower,
                        .makeInhibitor = services.makeInhibitor};
    own.makeHotkeys = [make = services.makeHotkeys] {
        return std::shared_ptr<GlobalHotkeys>(make ? make(nullptr) : createGlobalHotkeys());
    };
    return own;
}

} // namespace

Tf_speaker::Tf_speaker(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui::Tf_speaker>()),
      m_services(std::move(services)),
      m_ownSession(m_services.session ? nullptr : std::make_unique<Session>(ownSessionServices(m_services))),
      m_session(m_services.session ? *m_services.session : *m_ownSession),
      m_dm(m_services.dataModule ? *m_services.dataModule : m_session.dataModule()),
      m_prompter(*m_services.prompter),
      m_clock(m_services.clock ? *m_services.clock : SystemClock::instance()),
      m_settings(&m_session.settings()),
      m_state(m_session.readingState()),
      m_config(m_session.readingConfig()),
      m_voices(m_session.voices())
{
    initResources();
    m_ui->setupUi(this);
    fitSmallScreens();
    restorePlacement();

    for (int i = 0; i < 4; ++i) {
        auto* panel = new StatusPanelLabel(kPanelWidths[i], this);
        panel->setObjectName(QStringLiteral("statusPanel%1Label").arg(i));
        m_panels.append(panel);
        statusBar()->addWidget(panel, i == 3 ? 1 : 0);
    }
    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("statusNoteLabel"));
    statusBar()->addPermanentWidget(m_noteLabel);

    // The editor's own look before any setting: teal background, white text, the application's (CJK)
    // font at 12 points, lines wrapped at its width.
    QFont memoFont = QApplication::font();
    memoFont.setPointSize(12);
    m_ui->Memo1->setFont(memoFont);

    createControllers();
    m_memoView->setBackground(*colours::parseColour(u"clTeal"));
    m_memoView->setTextColour(*colours::parseColour(u"clWhite"));
    wireControls();

    // The start-up sequence.
    addTrayIcon();
    checkEncoder();
    showDate();
    applySettings();
    fillHistory();
    buildVoiceLists();
    collapseFindPanel();
    registerHotkeys();
    loadPauseData();
    loaddrafts();
    initAudio();

    // The settings dialog copies the voice box's entries into its role lists, so it comes after them.
    m_settingsDialog = new TFdelaytime(m_dm, m_prompter, m_voices.listedEntries(), m_settings->path(), this);
    connect(m_settingsDialog, &TFdelaytime::pausesSaved, this, [this](int markPauseMs) {
        m_config.setPauses(PauseTable::getdelaystring(m_dm.delaytimeRows()), markPauseMs);
    });
    connect(m_settingsDialog, &TFdelaytime::formatSaved, this, [this](int index) { m_export->setFormatIndex(index); });
    connect(m_settingsDialog, &TFdelaytime::rolesSaved, this, &Tf_speaker::getreader);
    createRecorder();

    m_marks = new MarkCommands({m_ui->Memo1, m_ui->Y1,
                                {m_ui->Nreader1, m_ui->Nreader2, m_ui->Nreader3, m_ui->Nreader4, m_ui->Nreader5,
                                 m_ui->Nreader6},
                                m_ui->N46, m_ui->SB_time, m_ui->ToolBar1},
                               *m_settings, m_clock, m_prompter, m_dateType, this);
    connect(m_marks, &MarkCommands::dateTypeChanged, this, [this](int type) {
        m_dateType = type;
        m_config.setDateType(type);
    });
    m_draftsDialog = new TFadddraft(m_dm, m_prompter, *m_settings, m_voices.rows(), m_marks->rateDialog(), this);
    connect(m_draftsDialog, &TFadddraft::rolesLoaded, this,
            [this](const RoleTexts& voices) { m_config.setRoleVoices(voices); });
    m_drafts->setDialog(m_draftsDialog);

    createTimed();
    createPlayout();
    createKeepAwake();
    createInfo();
    m_timed->start();
    m_playout->start();
}

Tf_speaker::~Tf_speaker()
{
    // The session's services hear no more of a window that is going: the sound server's news, the hotkeys,
    // MPRIS's raise.
    m_session.shutdown();
    if (m_hotkeys)
        m_hotkeys->release();
    if (MprisService* mpris = m_session.mpris())
        mpris->setRaise({});
    // A running export is cancelled and its thread ends before anything it uses goes.
    m_export.reset();
    // A running recording ends while the audio engine is still there.
    delete m_recorder;
    // A worker still reading must not reach the editor or the engine once they are gone: its calls to the
    // editor return at once from here on, its speech is cut, and its thread is joined.
    m_workerView->close();
    m_commands->endWorkers();
}

// --- parts of the window ---

void Tf_speaker::createInfo()
{
    m_info = std::make_unique<InfoWindows>(
        InfoContext{m_speech, m_audio, this, m_settings->path(), {}, {}, m_services.opener, &m_prompter});
    connect(m_ui->voiceInfoAction, &QAction::triggered, m_info.get(), &InfoWindows::openVoiceInformation);
    // Queued: the window's show (also from the tray) raises and activates the main window after its show
    // event; the notice opens once that is done, so that it comes in front of it.
    connect(this, &Tf_speaker::voiceInformationRequested, m_info.get(), &InfoWindows::openVoiceInformation,
            Qt::QueuedConnection);
    connect(m_ui->N31, &QAction::triggered, m_info.get(), &InfoWindows::N31Click);
    connect(m_ui->N32, &QAction::triggered, m_info.get(), &InfoWindows::N32Click);
}

void Tf_speaker::createTimed()
{
    TimedContext timed;
    timed.announcer = {&m_clock,
                       m_speech,
                       m_audio,
                       &m_voices,
                       &m_prompter,
                       [this] { return voicelists::currentVoice(m_ui->flatComboBox1); },
                       [this] { return m_ui->TrackBar2->value(); }};
    timed.window = this;
    timed.clockPanel = m_panels[1];
    timed.scheduleAction = m_ui->SB_schedule;
    timed.stopReading = [this] { m_commands->SB_stopClick(); };
    timed.closeCommand = [this] { SB_closeClick(); };
    // Asked before the system powers off, not after: then the text would go down with it.
    timed.keepTextSafe = [this] {
        if (!m_documents->querySave())
            return false;
        // Answered (saved, or No): the close command after the power-off does not ask again.
        m_ui->Memo1->document()->setModified(false);
        return true;
    };
    timed.statusBar = statusBar();
    timed.power = m_session.power();
    m_timed = std::make_unique<TimedController>(std::move(timed));
    m_timed->setAnnouncementList(m_settingsDialog->announcementList());
    connect(m_settingsDialog, &TFdelaytime::announcementListChanged, this,
            [this] { m_timed->setAnnouncementList(m_settingsDialog->announcementList()); });
}

void Tf_speaker::openFiles(const QStringList& files)
{
    for (const QString& file : files)
        m_documents->openFile(file);
}

void Tf_speaker::showAlreadyRunning()
{
    // In the note beside the panels, which a status message would hide; taken away again unless changed.
    constexpr int kShownMs = 10000;
    const QString previous = m_noteLabel->text();
    m_noteLabel->setText(apptexts::alreadyRunning());
    QTimer::singleShot(kShownMs, m_noteLabel, [label = m_noteLabel, previous] {
        if (label->text() == apptexts::alreadyRunning())
            label->setText(previous);
    });
}

void Tf_speaker::createPlayout()
{
    PlayoutContext playout;
    playout.database = m_dm.database();
    playout.clock = &m_clock;
    playout.engine = m_speech;
    playout.audio = m_audio;
    playout.chime = [this]() -> const QByteArray& { return m_timed->announcer().chime(); };
    playout.config = &m_config;
    playout.voices = &m_voices;
    playout.commands = m_commands;
    playout.prompter = &m_prompter;
    playout.voiceBoxIndex = [this] { return m_ui->flatComboBox1->currentIndex(); };
    playout.draftText = [this](qint64 id) -> std::optional<QString> {
        const std::optional<DraftRow> draft = m_dm.draft(id);
        return draft ? std::optional<QString>(draft->memory) : std::nullopt;
    };
    playout.drafts = [this] {
        QList<QPair<qint64, QString>> out;
        for (const DraftRow& r : m_dm.draftRows())
            out.append({r.id, r.name});
        return out;
    };
    playout.window = this;
    playout.config_.lateLimitSeconds = std::clamp(m_settings->readInt(keys::LateSeconds), 0, 3600);
    playout.settings = m_settings;
    playout.program = QCoreApplication::applicationFilePath();
    m_playout = std::make_unique<PlayoutController>(std::move(playout));
    // A scheduled item turns the music down as a reading does (the session's player outlives the window).
    m_session.duckMusicFor([playout = QPointer<PlayoutController>(m_playout.get())] {
        return playout && playout->player().playing();
    });
    for (QAction* a : {m_ui->SB_playout, m_ui->playoutAction})
        connect(a, &QAction::triggered, m_playout.get(), &PlayoutController::showWindow);

    RemoteHooks remote;
    remote.stop = [this] { m_commands->SB_stopClick(); };
    remote.startLoop = [this] {
        // Checked here, so that no message box waits for someone at the desk while the caller waits.
        if (m_ui->flatComboBox1->currentText().trimmed().isEmpty() || m_ui->Memo1->toPlainText().trimmed().isEmpty())
            return false;
        m_commands->SB_stopClick();
        m_commands->SB_repeat1Click();
        return m_commands->readcycled().isActive();
    };
    remote.status = [this] {
        QJsonObject o;
        o[QStringLiteral("reading")] = m_commands->readingRunning();
        o[QStringLiteral("loop")] = m_commands->readcycled().isActive() || m_commands->readingInterrupted();
        o[QStringLiteral("loopPass")] = m_commands->loopPass();
        o[QStringLiteral("loopCount")] = m_commands->loopCount();
        o[QStringLiteral("file")] = m_documents->currentFileName();
        // Where the reading is: the start of the segment after the last one read (a loop's range, or the caret).
        o[QStringLiteral("position")] = m_state.readMode.load() == ReadMode::Range
                                            ? m_state.rangeStart.load() + m_state.rangeOffset.load()
                                            : qint64(m_ui->Memo1->textCursor().selectionStart());
        o[QStringLiteral("keptAwake")] = m_keepAwake && m_keepAwake->awake();
        return o;
    };
    m_remote = std::make_unique<RemoteControl>(m_playout->scheduler(), std::move(remote));
    // Without a session bus (or with another Lumora on it) the window works as before.
    m_remote->registerOn(QDBusConnection::sessionBus());
}

void Tf_speaker::createKeepAwake()
{
    // The session made what keeps the computer awake with its other services; the window decides when.
    m_keepAwake = std::make_unique<KeepAwake>(*m_session.sleepInhibitor(), [this] { return needsAwake(); });
    m_keepAwake->setEnabled(m_settings->readBool(keys::KeepAwake));
    m_awakeLabel = new QLabel(this);
    m_awakeLabel->setObjectName(QStringLiteral("keepAwakeLabel"));
    statusBar()->addPermanentWidget(m_awakeLabel);
    connect(m_keepAwake.get(), &KeepAwake::awakeChanged, this,
            [this](bool awake) { m_awakeLabel->setText(awake ? scheduletexts::keptAwake() : QString()); });
    connect(m_playout.get(), &PlayoutController::unattendedSaved, this,
            [this](const UnattendedSettings& s) { m_keepAwake->setEnabled(s.keepAwake); });
}

bool Tf_speaker::needsAwake() const
{
    if (m_commands->readingRunning() || m_commands->readingInterrupted() || m_music->bjPlaying()
        || (m_recorder && m_recorder->controller().state() == RecorderState::Recording)
        || m_playout->scheduler().busy() || m_playout->scheduler().dueLaterToday())
        return true;
    // An announcement time still to come today.
    const QString now = m_clock.now().time().toString(QStringLiteral("HH:mm:ss"));
    const QList<QStringList>& rows = m_timed->announcer().list();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (rows[r].value(4) == timedtexts::playedMark() && rows[r].value(1) > now)
            return true;
    }
    return false;
}

void Tf_speaker::createControllers()
{
    m_session.createEngines();
    m_session.createServices();
    m_audio = m_session.audio();
    m_speech = m_session.speech();
    m_hotkeys = m_session.hotkeys();
    m_music = m_session.music();

    m_memoReading = std::make_unique<MemoReadingView>(m_ui->Memo1, [this] { m_commands->btn_enable(); });
    m_workerView = std::make_unique<QueuedReadingView>(this, m_memoReading.get());

    CommandControls controls;
    controls.memo = m_ui->Memo1;
    controls.memo2 = m_ui->Memo2;
    controls.voiceBox = m_ui->flatComboBox1;
    controls.positionPanel = m_panels[0];
    controls.loopCount = m_ui->SpinEdit1;
    controls.loopInterval = m_ui->SpinEdit2;
    controls.readingActions = {m_ui->SB_new,  m_ui->SB_open,    m_ui->SB_save,    m_ui->SB_outwav, m_ui->SB_outwav2,
                               m_ui->SB_jexu, m_ui->SB_repeat,  m_ui->SB_repeat1, m_ui->SB_top,    m_ui->SB_bott,
                               m_ui->SB_time, m_ui->SB_play,    m_ui->sb_delay};
    controls.readingWidgets = {m_ui->btn_ok, m_ui->SpinEdit1, m_ui->SpinEdit2};
    m_commandView = std::make_unique<MemoCommandView>(std::move(controls));

    ReadingCommandsContext context;
    context.view = m_commandView.get();
    context.workerView = m_workerView.get();
    context.state = &m_state;
    context.config = &m_config;
    context.voices = &m_voices;
    context.engine = m_speech;
    context.settings = m_settings;
    context.prompter = &m_prompter;
    context.clock = &m_clock;
    context.startWorker = m_services.startWorker;
    m_commands = new ReadingCommands(std::move(context), this);
    connect(m_commands, &ReadingCommands::readingNote, this,
            [this](const QString& note) { replaceNote(m_readingNote, note); });
    connect(m_commands, &ReadingCommands::loopNote, this,
            [this](const QString& note) { replaceNote(m_loopNote, note); });

    m_memoView = std::make_unique<MemoView>(m_ui->Memo1, m_ui->N27, m_ui->N28, m_ui->N29);
    DocumentHooks hooks;
    hooks.requestStop = [this] { m_state.requestStop(); };
    hooks.readingBusy = [this] { return m_state.readingBusy(); };
    m_documents = std::make_unique<DocumentController>(*m_memoView, m_prompter, m_dm, m_clock, hooks);
    m_fontChooser = std::make_unique<QtFontChooser>(this);
    m_colourChooser = std::make_unique<QtColourChooser>(this);
    m_appearance =
        std::make_unique<AppearanceController>(*m_memoView, *m_settings, m_prompter, *m_fontChooser, *m_colourChooser);

    ExportControls exportControls;
    exportControls.memo = m_ui->Memo1;
    exportControls.voiceBox = m_ui->flatComboBox1;
    exportControls.rate = m_ui->TrackBar2;
    exportControls.formats = m_ui->ComboBox1;
    exportControls.actions = {m_ui->SB_outwav, m_ui->WAV1, m_ui->N14, m_ui->asReadExportAction};
    exportControls.readingActions = {m_ui->SB_outwav};
    ExportHooks exportHooks;
    exportHooks.stopReading = [this] { stopReadingForExport(); };
    exportHooks.readingRunning = [this] { return m_state.readingBusy() || m_state.runningWorkers() > 0; };
    exportHooks.readingSettings = [this] { return m_config.snapshot(); };
    exportHooks.music = [this] {
        const MusicPlayer& player = *m_music;
        QStringList paths;
        for (const QString& name : player.files())
            paths << player.folder() + name;
        return RenderMusic{paths, player.order() == MusicPlayer::Order::Random ? 1 : 0, player.musicVolume(),
                           player.readingVolume()};
    };
    m_export = std::make_unique<ExportController>(*m_speech, m_prompter, std::move(exportControls),
                                                  std::move(exportHooks), this);

    m_find =
        new FindController({m_ui->Memo1, m_ui->Fedit, m_ui->Redit, m_ui->CheckBox4, m_ui->CheckBox3, m_ui->CheckBox2,
                            m_ui->CheckBox1, m_ui->SpeedButton2, m_ui->SpeedButton3, m_ui->SpeedButton4},
                           m_prompter, this);
    MusicControls music{m_ui->BJListBox1, m_ui->BJ_DirectoryListBox, m_ui->bj_play, m_ui->bj_stop, m_ui->bj_next,
                        m_ui->bj_prev, m_ui->bj_ok, m_ui->bj_v, m_ui->bj_v1, m_ui->ComBox1, m_ui->RzLEDDisplay1,
                        [this](const QString& path) { m_panels[3]->setText(path); },
                        [this](const QString& note) { setNote(note); }};
    m_musicPanel = std::make_unique<MusicPanel>(*m_music, m_prompter, *m_settings, std::move(music));
    connect(this, &Tf_speaker::musicToggleRequested, m_music,
            [this](bool start) { start ? m_music->bj_playClick() : m_music->bj_stopClick(); });
    // Media keys and panels through the session's MPRIS service.
    m_session.mpris()->setRaise([this] { trayShowClick(); });
}

bool Tf_speaker::bjPlaying() const { return m_music->bjPlaying(); }
int Tf_speaker::bjVolume() const { return m_music->bjVolume(); }
QString Tf_speaker::musicFolder() const { return m_music->folder(); }

void Tf_speaker::wireControls()
{
    Ui::Tf_speaker& ui = *m_ui;
    ReadingCommands* c = m_commands;

    // The close command and the panels.
    for (QAction* a : {ui.SB_close, ui.fileExitAction, ui.trayExitAction})
        connect(a, &QAction::triggered, this, &Tf_speaker::SB_closeClick);
    connect(ui.SB_panel, &QAction::triggered, this, &Tf_speaker::SB_panelClick);
    connect(ui.Image1, &QToolButton::clicked, this, &Tf_speaker::Image1Click);
    connect(ui.Image2, &QToolButton::clicked, this, &Tf_speaker::Image2Click);
    connect(ui.chk_showgrid, &QCheckBox::clicked, this, &Tf_speaker::chk_showgridClick);
    connect(ui.SpeedButton1, &QToolButton::clicked, ui.Panel9, &QWidget::hide);
    connect(ui.trayShowAction, &QAction::triggered, this, &Tf_speaker::trayShowClick);
    connect(ui.trayHideAction, &QAction::triggered, this, &Tf_speaker::trayHideClick);
    for (QAction* a : {ui.sb_delay, ui.systemSettingsAction}) {
        connect(a, &QAction::triggered, this, [this] {
            m_settingsDialog->show();
            m_settingsDialog->raise();
        });
    }
    connect(m_hotkeys, &GlobalHotkeys::activated, this, &Tf_speaker::hotkeyPressed);
    connect(m_hotkeys, &GlobalHotkeys::refused, this,
            [this](int key) { setNote(apptexts::hotkeyTaken(hotkeyName(key))); });

    // The reading commands.
    connect(ui.N1, &QAction::triggered, c, &ReadingCommands::N1Click);
    connect(ui.SB_play, &QAction::triggered, c, &ReadingCommands::ToolButton9Click);
    connect(ui.SB_jexu, &QAction::triggered, c, &ReadingCommands::SB_jexuClick);
    connect(ui.SB_stop, &QAction::triggered, c, &ReadingCommands::SB_stopClick);
    connect(ui.SB_repeat1, &QAction::triggered, c, &ReadingCommands::SB_repeat1Click);
    connect(ui.SB_repeat, &QAction::triggered, c, &ReadingCommands::ToolButton13Click);
    connect(ui.N22, &QAction::triggered, c, &ReadingCommands::N22Click);
    connect(ui.N36, &QAction::triggered, c, &ReadingCommands::N36Click);
    connect(ui.N3, &QAction::triggered, c, &ReadingCommands::N3Click);
    // The Edit menu's 记录书签位置 records the bookmark as the editor menu's does.
    connect(ui.N39, &QAction::triggered, c, &ReadingCommands::N3Click);
    connect(ui.N41, &QAction::triggered, c, &ReadingCommands::N41Click);
    connect(ui.L1, &QAction::triggered, c, &ReadingCommands::L1Click);
    connect(ui.N2, &QAction::triggered, c, &ReadingCommands::N2Click);
    connect(ui.btn_ok, &QPushButton::clicked, c, &ReadingCommands::SpeedButton5Click);

    // The export to sound files.
    ExportController* e = m_export.get();
    connect(ui.SB_outwav, &QAction::triggered, e, &ExportController::SB_outwavClick);
    connect(ui.WAV1, &QAction::triggered, e, &ExportController::WAV1Click);
    connect(ui.N14, &QAction::triggered, e, &ExportController::N14Click);
    connect(ui.asReadExportAction, &QAction::triggered, e, &ExportController::asReadClick);
    connect(ui.TrackBar2, &QSlider::valueChanged, this, [this](int v) {
        m_ui->StaticText6->setText(QString::number(v));
        m_commands->TrackBar2Change(v);
    });
    connect(ui.TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        m_ui->StaticText9->setText(QString::number(v));
        m_commands->TrackBar1Change(v);
    });

    // The editor: its context menu, and the position display on every key and mouse release.
    ui.Memo1->installEventFilter(this);
    ui.Memo1->viewport()->installEventFilter(this);
    connect(ui.Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updatePositionDisplay();
        m_ui->PopupMenu1->popup(m_ui->Memo1->mapToGlobal(at));
    });

    // The documents and the history list.
    DocumentController* d = m_documents.get();
    for (QAction* a : {ui.SB_new, ui.N35})
        connect(a, &QAction::triggered, d, &DocumentController::N35Click);
    for (QAction* a : {ui.SB_open, ui.N11})
        connect(a, &QAction::triggered, d, &DocumentController::SB_openClick);
    for (QAction* a : {ui.SB_save, ui.N12})
        connect(a, &QAction::triggered, d, [d] { d->SB_saveClick(); });
    connect(ui.N21, &QAction::triggered, d, [d] { d->N21Click(); });
    // The desktop's keys for the File menu's commands, shown beside them (no hotkey of Lumora's uses them).
    ui.N35->setShortcut(QKeySequence::New);
    ui.N11->setShortcut(QKeySequence::Open);
    ui.N12->setShortcut(QKeySequence::Save);
    // Save As has no standard key on every desktop: Ctrl+Shift+S, the common one.
    ui.N21->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(ui.ListBox1, &QListWidget::itemDoubleClicked, d,
            [this, d](QListWidgetItem* item) { d->ListBox1DblClick(m_ui->ListBox1->row(item)); });
    connect(ui.O1, &QAction::triggered, d, [this, d] { d->ListBox1DblClick(m_ui->ListBox1->currentRow()); });
    connect(ui.D2, &QAction::triggered, d, [this, d] { d->D2Click(m_ui->ListBox1->currentRow()); });
    connect(ui.ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_ui->ListBox1->setToolTip(item->text()); });
    connect(ui.ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_ui->PopupMenu7->popup(m_ui->ListBox1->mapToGlobal(at)); });
    connect(d, &DocumentController::fileDisplayChanged, m_panels[2], &QLabel::setText);
    auto* encodingLabel = new QLabel(text::encodingName(d->encoding()), this);
    encodingLabel->setObjectName(QStringLiteral("encodingLabel"));
    statusBar()->addPermanentWidget(encodingLabel);
    connect(d, &DocumentController::encodingChanged, encodingLabel, &QLabel::setText);
    // With the document commands, behind Save As: above the export commands and 退出.
    QAction* reopen = new QAction(apptexts::reopenOtherEncoding(), ui.fileMenu);
    const QList<QAction*> fileItems = ui.fileMenu->actions();
    const qsizetype behindSaveAs = fileItems.indexOf(ui.N21) + 1;
    QAction* before = behindSaveAs > 0 && behindSaveAs < fileItems.size() ? fileItems[behindSaveAs] : nullptr;
    ui.fileMenu->insertAction(before, reopen);
    reopen->setObjectName(QStringLiteral("reopenEncodingAction"));
    connect(reopen, &QAction::triggered, d, [d] { d->reopenAsOtherEncoding(); });
    connect(ui.fileMenu, &QMenu::aboutToShow, reopen, [d, reopen] { reopen->setEnabled(d->canReopenAsOtherEncoding()); });
    connect(d, &DocumentController::historyEntryRemoved, this,
            [this](int row) { delete m_ui->ListBox1->takeItem(row); });
    connect(d, &DocumentController::historyEntryAdded, this,
            [this](const QString& path) { m_ui->ListBox1->insertItem(0, path); });

    // Appearance and the edit commands.
    AppearanceController* a = m_appearance.get();
    connect(ui.N23, &QAction::triggered, this, [a] { a->N23Click(); });
    connect(ui.N25, &QAction::triggered, this, [a] { a->N25Click(); });
    connect(ui.N27, &QAction::triggered, this, [a] { a->N27Click(); });
    connect(ui.N28, &QAction::triggered, this, [a] { a->N28Click(); });
    connect(ui.N29, &QAction::triggered, this, [a] { a->N29Click(); });
    QPlainTextEdit* memo = ui.Memo1;
    for (QAction* x : {ui.CCtrlC2, ui.HCtrlH1})
        connect(x, &QAction::triggered, memo, [memo] { editcommands::copy(memo); });
    for (QAction* x : {ui.VCtrlV3, ui.VCtrlV1})
        connect(x, &QAction::triggered, memo, [memo] { editcommands::paste(memo); });
    connect(ui.XCtrlX1, &QAction::triggered, memo, [memo] { editcommands::cut(memo); });
    connect(ui.ZCtrlZ1, &QAction::triggered, memo, [memo] { editcommands::undo(memo); });
    connect(ui.redoAction, &QAction::triggered, memo, [memo] { editcommands::redo(memo); });
    for (QAction* x : {ui.A1, ui.N10})
        connect(x, &QAction::triggered, memo, [memo] { editcommands::selectAll(memo); });
    connect(ui.findAction, &QAction::triggered, this, &Tf_speaker::showFindPanel);
    // The Edit menu's keys act on the editor from anywhere in the window; in the editor, in the find
    // boxes and in the spin boxes the control's own handling of the same keys comes first.
    for (auto [action, key] : {std::pair{ui.CCtrlC2, Qt::Key_C}, std::pair{ui.VCtrlV3, Qt::Key_V},
                               std::pair{ui.XCtrlX1, Qt::Key_X}, std::pair{ui.ZCtrlZ1, Qt::Key_Z},
                               std::pair{ui.A1, Qt::Key_A}})
        moveKeyNameToShortcut(action, QKeySequence(Qt::CTRL | key));
    ui.redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    ui.findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(ui.SB_top, &QAction::triggered, memo, [memo] { editcommands::caretToStart(memo); });
    connect(ui.SB_bott, &QAction::triggered, memo, [memo] { editcommands::caretToEnd(memo); });
}

QTimer& Tf_speaker::timer(Timer which)
{
    switch (which) {
    case Timer::Schedule: return m_timed->schedule().timer1();
    case Timer::MusicPosition: return m_music->positionTimer();
    case Timer::MusicVolume: return m_music->volumeTimer();
    case Timer::ReadCycle: return m_commands->readcycled();
    case Timer::Clock: break;
    }
    return m_timed->announcer().clockTimer();
}

bool Tf_speaker::hotkeySwitch(Hotkey key) const
{
    switch (key) {
    case Hotkey::F5: return m_hotF5;
    case Hotkey::F7: return m_hotF7;
    case Hotkey::F9: return m_hotF9;
    case Hotkey::F11: return m_hotF11;
    }
    return false;
}

QString Tf_speaker::statusNote() const { return m_noteLabel->text(); }

QString Tf_speaker::statusPanel(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index]->text() : QString();
}

void Tf_speaker::stopReadingForExport()
{
    m_commands->SB_stopClick();
    // Stop lets a worker finish the segment it speaks; the export cannot wait that long, and the worker
    // must be gone before the export selects the voice, so the segment is cut and the worker let end.
    if (m_state.runningWorkers() == 0)
        return;
    m_speech->speakPurge(QString());
    // The worker's calls to the editor come to this thread: answer them (and nothing else) while it ends.
    QDeadlineTimer deadline(3000);
    while (m_state.runningWorkers() > 0 && !deadline.hasExpired())
        m_workerView->serve(10);
    if (m_state.runningWorkers() == 0)
        m_commands->workers().join();
}

void Tf_speaker::createRecorder()
{
    // The recorder lists the sound server's inputs, so it comes after the audio engine has started.
    RecorderHooks hooks;
    hooks.readFromStart = [this] { m_commands->SB_jexuClick(); };
    hooks.playMusic = [this] { m_music->bj_playClick(); };
    m_recorder = new TFrecunit1(*m_audio, m_prompter, std::move(hooks), this);
    // A recording that a killed program left unfinished is mended, and the user told where it is.
    if (const QString note = m_recorder->controller().repairLeftRecording(); !note.isEmpty())
        setNote(note);
    connect(m_ui->SB_outwav2, &QAction::triggered, this, [this] {
        m_recorder->show();
        m_recorder->raise();
    });
    // The same file without recording: rendered as read, with the player's music.
    connect(m_recorder, &TFrecunit1::asReadRequested, m_export.get(), &ExportController::asReadClick);
}

void Tf_speaker::setNote(const QString& note)
{
    if (m_notes.contains(note))
        return;
    m_notes.append(note);
    m_noteLabel->setText(m_notes.join(apptexts::noteSeparator()));
}

// --- the start-up sequence ---

void Tf_speaker::addTrayIcon()
{
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setToolTip(commontexts::applicationTitle());
    connect(m_tray, &QSystemTrayIcon::activated, this, &Tf_speaker::trayActivated);
    m_tray->show();
}

void Tf_speaker::checkEncoder()
{
    // MP3 files are encoded in process: only an encoder that cannot be set up is worth a note.
    QString why;
    if (!Mp3Encoder::available(&why))
        setNote(apptexts::encoderUnavailable(why));
}

void Tf_speaker::showDate()
{
    const QDate today = m_clock.now().date();
    m_panels[1]->setText(today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                         + kWeekdays[today.dayOfWeek() % 7]);
}

void Tf_speaker::applySettings()
{
    SettingsFile& s = *m_settings;
    Ui::Tf_speaker& ui = *m_ui;
    // The first start makes the file (below, with memocolor); only a new file gets the new export default.
    const bool newSettingsFile = !QFileInfo::exists(s.path());

    ui.promptToneCheckBox->setChecked(s.readBool(keys::Prompt_tone));

    const QString memocolor = s.readText(keys::memocolor);
    if (!memocolor.isEmpty()) {
        if (const auto colour = colours::parseColour(memocolor, desktopColour))
            m_memoView->setBackground(*colour);
    }
    const QString fontcolor = s.readText(keys::fontcolor);
    if (!fontcolor.isEmpty()) {
        if (const auto colour = colours::parseColour(fontcolor, desktopColour))
            m_memoView->setTextColour(*colour);
    }
    QFont font = ui.Memo1->font();
    const int fontsize = s.readInt(keys::fontsize);
    if (fontsize > 0)
        font.setPointSize(fontsize);
    ui.Memo1->setFont(font);
    if (!s.write(keys::memocolor, colours::colourToText(m_memoView->background()))
        || (newSettingsFile && !s.write(keys::Yinping, exportformat::kNewFileIndex)))
        m_prompter.error(s.writeFailureMessage());
    const QString fontname = s.readText(keys::fontname);
    if (!fontname.isEmpty()) {
        font.setFamily(fontname);
        ui.Memo1->setFont(font);
    }

    const bool showgrid = s.readBool(keys::Showgrid);
    showDraftsGrid(showgrid);
    ui.chk_showgrid->setChecked(showgrid);

    const FontStyle style = parseFontStyle(s.readText(keys::FontStyle));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    ui.Memo1->setFont(font);

    // Each through its slider's change action, also when the slider already stands there.
    for (auto [slider, key] : {std::pair{ui.TrackBar2, &keys::Rate}, std::pair{ui.TrackBar1, &keys::Volume}}) {
        const QSignalBlocker blocker(slider);
        slider->setValue(s.readInt(*key));
    }
    ui.StaticText6->setText(QString::number(ui.TrackBar2->value()));
    m_commands->TrackBar2Change(ui.TrackBar2->value());
    ui.StaticText9->setText(QString::number(ui.TrackBar1->value()));
    m_commands->TrackBar1Change(ui.TrackBar1->value());

    m_dateType = s.readInt(keys::Datetimetype);
    m_export->setFormatIndex(s.readInt(keys::Yinping));
    m_export->exporter().setSynthesizerCap(s.readInt(keys::ExportThreads));
    ui.SpinEdit1->setValue(s.readInt(keys::Readtimes));
    ui.SpinEdit2->setValue(s.readInt(keys::Intervaltime));
    m_hotF7 = s.readBool(keys::F7);
    m_hotF9 = s.readBool(keys::F9);
    m_hotF11 = s.readBool(keys::F11);
    m_hotF5 = s.readBool(keys::F5);
    // Isdealy and Delay1 are kept in the file but nothing depends on them, so they are not read; Delay2 is
    // the reading settings' (Session::loadReadingSettings).

    m_music->applySettings(s, folders::dataFolder());
}

void Tf_speaker::fillHistory()
{
    m_documents->loadHistory();
    m_ui->ListBox1->clear();
    m_ui->ListBox1->addItems(m_documents->historyList());
}

void Tf_speaker::buildVoiceLists()
{
    const QString error = m_session.loadVoices();
    if (!error.isEmpty())
        m_prompter.error(error);
    // Natural voices left out (no runtime, a model that did not load): one note, espeak-ng goes on.
    if (const QString natural = speech::naturalVoiceProblem(); !natural.isEmpty())
        setNote(natural);
    m_ui->comb_temp->clear();
    m_ui->comb_temp->addItems(m_voices.descriptions());
    // Chinese and English voices first; each entry keeps its voice index for Speaker and the engine.
    voicelists::fillVoiceBox(m_ui->flatComboBox1, m_voices);
    m_ui->Memo_yyk->setPlainText(m_voices.rows().join(QLatin1Char('\n')));

    const int index = m_voices.restoredIndex(*m_settings);
    voicelists::selectVoice(m_ui->flatComboBox1, index);
    m_ui->comb_temp->setCurrentIndex(index);
    m_voices.setCurrentIndex(index);
}

void Tf_speaker::collapseFindPanel()
{
    m_ui->Panel7->hide();
    m_ui->Image1->show();
    m_ui->Image2->hide();
}

void Tf_speaker::Image1Click()
{
    m_ui->Panel7->setFixedHeight(kFindPanelHeight);
    m_ui->Panel7->show();
    m_ui->Image1->hide();
    m_ui->Image2->show();
}

void Tf_speaker::showFindPanel()
{
    if (m_ui->Panel2->isHidden())
        SB_panelClick();
    if (m_ui->Panel7->isHidden())
        Image1Click();
    m_ui->Fedit->setFocus(Qt::ShortcutFocusReason);
    m_ui->Fedit->selectAll();
}

void Tf_speaker::Image2Click()
{
    m_ui->Panel7->hide();
    m_ui->Image1->show();
    m_ui->Image2->hide();
}

void Tf_speaker::registerHotkeys()
{
    QList<int> keys;
    for (auto [on, key] : {std::pair{m_hotF7, Qt::Key_F7}, std::pair{m_hotF9, Qt::Key_F9},
                           std::pair{m_hotF11, Qt::Key_F11}, std::pair{m_hotF5, Qt::Key_F5}}) {
        if (on)
            keys.append(key);
    }
    if (keys.isEmpty())
        return;
    const QList<int> refused = m_hotkeys->grab(keys);
    if (!m_hotkeys->systemWide()) {
        setNote(apptexts::noSystemHotkeys());
        return;
    }
    for (int key : refused)
        setNote(apptexts::hotkeyTaken(hotkeyName(key)));
}

void Tf_speaker::loadPauseData()
{
    // The same reading settings as lumora-cli's: the pause table, Delay2, Datetimetype and the roles.
    m_session.loadReadingSettings();
}

void Tf_speaker::loaddrafts()
{
    // The header and the column widths come with the grid; its dialog is made with the other dialogs.
    m_drafts = std::make_unique<DraftsGrid>(m_ui->SGrid1, m_ui->PopupMenu3, m_ui->N42, m_ui->N43, m_dm, m_prompter,
                                            *m_documents, nullptr);
    m_drafts->loaddrafts();
}

void Tf_speaker::initAudio()
{
    // The window never waits for the sound server: the engine connects on its own thread, now or when the
    // server appears (a login where it starts after Lumora), reconnects when it comes back, and says so.
    if (m_audio) {
        m_audio->setServerListener([this](bool available, const QString& reason) {
            QMetaObject::invokeMethod(
                this, [this, available, reason] { soundServerChanged(available, reason); }, Qt::QueuedConnection);
        });
        m_audio->connectInBackground();
        // Without a server yet this fails at once; recording is prepared again when the server is there.
        m_audio->recordInit();
    }
    // The roles are loaded whatever the sound output did: a role mark must work without music.
    getreader();
}

void Tf_speaker::soundServerChanged(bool available, const QString& reason)
{
    if (!available) {
        m_soundLost = true;
        setSoundNote(apptexts::soundWaiting(reason));
        return;
    }
    QString error;
    if (m_audio->recordInputName(0).isNull() && !m_audio->recordInit(&error)) {
        setSoundNote(apptexts::noRecording(error));
    } else {
        // The server's inputs after it came (back): those listed before belong to no server, or to the last one.
        if (m_recorder && (m_soundLost || m_recorder->controller().inputNames().isEmpty()))
            m_recorder->relistInputs();
        setSoundNote(m_soundLost ? apptexts::soundBack() : QString());
    }
    m_soundLost = false;
}

void Tf_speaker::replaceNote(QString& slot, const QString& note)
{
    if (note == slot)
        return;
    m_notes.removeAll(slot);
    slot = note;
    if (!note.isEmpty())
        m_notes.append(note);
    m_noteLabel->setText(m_notes.join(apptexts::noteSeparator()));
}

void Tf_speaker::setSoundNote(const QString& note)
{
    if (note == m_soundNote)
        return;
    m_notes.removeAll(m_soundNote);
    m_soundNote = note;
    if (!note.isEmpty())
        m_notes.append(note);
    m_noteLabel->setText(m_notes.join(apptexts::noteSeparator()));
    if (!note.isEmpty())
        m_prompter.note(note);
}

void Tf_speaker::getreader()
{
    const RoleSet& roles = m_session.reloadRoles();
    QAction* items[] = {m_ui->Nreader1, m_ui->Nreader2, m_ui->Nreader3, m_ui->Nreader4, m_ui->Nreader5, m_ui->Nreader6};
    for (int i = 0; i < kRoleCount; ++i)
        items[i]->setText(roles.captions[i]);
}

// --- window behaviour ---

void Tf_speaker::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_pendingSplitter.isEmpty()) {
        m_ui->Splitter1->setSizes(m_pendingSplitter);
        m_pendingSplitter.clear();
    }
    if (!m_settings->readBool(keys::Tts_information))
        Q_EMIT voiceInformationRequested();
    m_ui->promptToneCheckBox->setChecked(false);
}

void Tf_speaker::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The title bar's close only minimises; the program ends through the close command.
    event->ignore();
    QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}

void Tf_speaker::SB_closeClick()
{
    m_state.requestStop();
    // Cancel (or Esc) at the save question calls the close off: the program and its text stay.
    if (!m_documents->querySave())
        return;
    // A running recording is stopped, and the user asked whether to keep it, before the program ends.
    if (m_recorder->controller().state() == RecorderState::Recording)
        m_recorder->controller().FormClose();
    if (m_tray)
        m_tray->hide();

    SettingsFile& s = *m_settings;
    // Each setting through its owner: the voice catalogue's Speaker, the sliders' Rate and Volume, the
    // window's Prompt_tone, the player's volumes and order, the window's placement. The voice box's entry is
    // the voice's own index, not its row (the other languages come after a header).
    const bool written = VoiceCatalogue::saveIndex(s, voicelists::currentVoice(m_ui->flatComboBox1))
                         && s.write(keys::Rate, m_ui->TrackBar2->value())
                         && s.write(keys::Volume, m_ui->TrackBar1->value())
                         && s.write(keys::Prompt_tone, m_ui->promptToneCheckBox->isChecked())
                         && m_music->saveSettings(s) && savePlacement();
    if (!written)
        m_prompter.error(s.writeFailureMessage());

    // From here on the worker's calls no longer reach the editor; its thread is joined before the window goes.
    m_workerView->close();
    m_commands->endWorkers();
    if (m_hotkeys)
        m_hotkeys->release();
    m_session.shutdown();
    m_closing = true;
    close();
    if (m_services.quit)
        m_services.quit();
    else
        QCoreApplication::quit();
}

void Tf_speaker::fitSmallScreens()
{
    // A window as small as a narrow or highly scaled screen keeps every control within reach: the loop
    // panel's controls go on to a second row, and the right-hand panel scrolls up and down.
    QLayout* row = m_ui->Panel9->layout();
    auto* flow = new FlowLayout;
    flow->setContentsMargins(row->contentsMargins());
    flow->setSpacing(row->spacing());
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget())
            flow->addWidget(w);
        delete item; // the spacer before the close button has nothing to do in a flow
    }
    delete row;
    m_ui->Panel9->setLayout(flow);

    auto* area = new QScrollArea(m_ui->centralwidget);
    area->setObjectName(QStringLiteral("panel2ScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus); // Tab goes to the panel's controls, and the area scrolls to them
    delete m_ui->centralwidget->layout()->replaceWidget(m_ui->Panel2, area);
    area->setWidget(m_ui->Panel2);
    area->setFixedWidth(m_ui->Panel2->maximumWidth() + area->verticalScrollBar()->sizeHint().width());
    m_panel2Area = area;
}

void Tf_speaker::SB_panelClick()
{
    const bool show = m_ui->Panel2->isHidden();
    m_ui->Panel2->setVisible(show);
    m_panel2Area->setVisible(show);
}

void Tf_speaker::showDraftsGrid(bool visible) { m_ui->SGrid1->setVisible(visible); }

void Tf_speaker::chk_showgridClick()
{
    const bool checked = m_ui->chk_showgrid->isChecked();
    if (!m_settings->write(keys::Showgrid, checked))
        m_prompter.error(m_settings->writeFailureMessage());
    showDraftsGrid(checked);
}

void Tf_speaker::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Every left-button release toggles, the second click of a quick pair (a double click) included: a
    // hidden or minimised window comes to the front, one in view is hidden.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        if (isVisible() && !isMinimized())
            hide();
        else
            bringToFront();
    } else if (reason == QSystemTrayIcon::Context) {
        raise();
        activateWindow();
        m_ui->PopupMenu4->popup(QCursor::pos());
    }
}

void Tf_speaker::trayShowClick()
{
    m_ui->trayShowAction->setChecked(true);
    m_ui->trayHideAction->setChecked(false);
    bringToFront();
}

void Tf_speaker::bringToFront()
{
    // Un-minimised into the state it had (maximised or not), and never larger than the screen it is on.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isMaximized())
        setGeometry(fitInto(geometry(), roomOnScreen(geometry())));
    show();
    raise();
    activateWindow();
}

QRect Tf_speaker::roomOnScreen(const QRect& around) const
{
    QScreen* s = QGuiApplication::screenAt(around.center());
    if (!s)
        s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QRect();
    const QRect area = s->availableGeometry();
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
    return roomFor(area, frameAtLeast(known, area), s->devicePixelRatio());
}

void Tf_speaker::restorePlacement()
{
    const WindowPlacement placement = WindowPlacement::read(*m_settings);
    // The designed size, unless another was saved; either is made to fit the screen it would be on.
    const QRect normal = placement.normal.isValid() ? placement.normal : geometry();
    setGeometry(fitInto(normal, roomOnScreen(normal)));
    // The splitter takes sizes only once it is laid out: at the first show.
    if (placement.splitter.size() == m_ui->Splitter1->count())
        m_pendingSplitter = placement.splitter;
    if (placement.maximised)
        setWindowState(Qt::WindowMaximized);
}

bool Tf_speaker::savePlacement()
{
    WindowPlacement placement;
    placement.normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    placement.maximised = isMaximized();
    placement.splitter = m_ui->Splitter1->sizes();
    return placement.write(*m_settings);
}

void Tf_speaker::trayHideClick()
{
    m_ui->trayShowAction->setChecked(false);
    m_ui->trayHideAction->setChecked(true);
    hide();
}

void Tf_speaker::hotkeyPressed(int key)
{
    switch (key) {
    case Qt::Key_F7:
        if (m_hotF7) {
            m_commands->SB_stopClick();
            m_commands->SB_jexuClick();
        }
        break;
    case Qt::Key_F9:
        if (m_hotF9) {
            m_commands->SB_stopClick();
            m_commands->N22Click();
        }
        break;
    case Qt::Key_F11:
        if (m_hotF11)
            m_commands->SB_stopClick();
        break;
    case Qt::Key_F5:
        if (m_hotF5)
            Q_EMIT musicToggleRequested(!m_music->bjPlaying());
        break;
    default:
        break;
    }
}

void Tf_speaker::updatePositionDisplay()
{
    QString before;
    const int line = memolines::lineOf(m_ui->Memo1, m_ui->Memo1->textCursor().position(), &before);
    m_panels[0]->setText(positionDisplayText(line + 1, before));
}

bool Tf_speaker::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_ui->Memo1 || watched == m_ui->Memo1->viewport())
        && (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)) {
        updatePositionDisplay();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace lumora
