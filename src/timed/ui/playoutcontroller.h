#pragma once

#include "audio/audioengine.h"
#include "timed/commandsreading.h"
#include "timed/itemplayer.h"
#include "timed/playoutscheduler.h"
#include "timed/schedulestore.h"

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace lumora {

class SettingsFile;
class TFplayout;
struct UnattendedSettings;

/** What the scheduled playout uses of the main window. */
struct PlayoutContext {
    QSqlDatabase database;            ///< Conn1
    Clock* clock = nullptr;
    SpeechEngine* engine = nullptr;
    AudioEngine* audio = nullptr;     ///< plays the chime
    std::function<const QByteArray&()> chime; ///< the chime's WAV image
    ReadingConfig* config = nullptr;
    VoiceCatalogue* voices = nullptr;
    ReadingCommands* commands = nullptr;
    Prompter* prompter = nullptr;
    std::function<int()> voiceBoxIndex;
    std::function<std::optional<QString>(qint64)> draftText;
    std::function<QList<QPair<qint64, QString>>()> drafts;
    QWidget* window = nullptr;        ///< parent of the window
    PlayoutConfig config_;            ///< the lateness limit
    SettingsFile* settings = nullptr; ///< the tab 无人值守 writes it
    QString program;                  ///< the program the autostart entry starts
};

/**
 * The scheduled playout of the main window: the items and log in draft.dat, the scheduler on its timer,
 * the player that reads the items on the window's voice, and the window "定时播放", made when first shown.
 * Stop (the reading commands' stopClicked) ends what plays.
 */
class PlayoutController : public QObject {
    Q_OBJECT
public:
    explicit PlayoutController(PlayoutContext context, QObject* parent = nullptr);
    ~PlayoutController() override;

    /** Reads the items and starts the scheduler's timer. */
    void start();
    PlayoutScheduler& scheduler() { return *m_scheduler; }
    ScheduleStore& store() { return *m_store; }
    ReadingItemPlayer& player() { return *m_player; }
    /** Shows the window (made at the first call), raised. */
    void showWindow();
    /** The window, once shown; else null. */
    TFplayout* window() const;

Q_SIGNALS:
    /** The window's tab 无人值守 was saved (the lateness limit is in force already). */
    void unattendedSaved(const UnattendedSettings& settings);

private:
    void playChime();

    PlayoutContext m_ctx;
    std::unique_ptr<ScheduleStore> m_store;
    std::unique_ptr<CommandsReading> m_reading;
    std::unique_ptr<ReadingItemPlayer> m_player;
    std::unique_ptr<PlayoutScheduler> m_scheduler;
    QPointer<TFplayout> m_window;
    AudioHandle m_chimeStream = 0;
};

} // namespace lumora
