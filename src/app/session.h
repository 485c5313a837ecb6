#pragma once

#include "reading/pausedata.h"
#include "reading/readingstate.h"
#include "settings/settingsfile.h"
#include "voices/readingroles.h"
#include "voices/voicecatalogue.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace lumora {

class AudioEngine;
class GlobalHotkeys;
class MprisService;
class MusicPlayer;
class PcmSink;
class Prompter;
class SleepInhibitor;
class SpeechEngine;
class SystemPower;
class TDM;

/** Whether the session's speech goes to a sound output. */
enum class SoundOutput {
    Device, ///< the audio engine's voice stream (the window, lumora-cli read)
    None,   ///< no audio engine; speech is synthesized for files and timing only (lumora-cli plan, voices)
};

/** What a session is made with. Empty factories give the program's own parts. */
struct SessionServices {
    /** An open data module to use instead of the data folder's draft.dat; it must outlive the session. */
    TDM* dataModule = nullptr;
    /** The audio engine (not yet initialised); empty: createAudioEngine(). */
    std::function<std::unique_ptr<AudioEngine>()> makeAudio;
    /** The speech engine over the sink given; empty: createSpeechEngine(sink). */
    std::function<std::unique_ptr<SpeechEngine>(PcmSink*)> makeSpeech;
    SoundOutput soundOutput = SoundOutput::Device;
    /**
     * With the desktop's voices (speech-dispatcher) after the embedded ones. Without them only voices
     * that can write files are listed, at the same indices (lumora-cli export, drafts export).
     */
    bool desktopVoices = true;
    /**
     * The system-wide hotkeys (createServices); empty: none (lumora-cli). The program gives the desktop's.
     * Shared, so that the backend is made and freed by the windows library that defines it: the session,
     * which lumora-cli links without the windows, never touches the type itself.
     */
    std::function<std::shared_ptr<GlobalHotkeys>()> makeHotkeys;
    /** The system's power-off for the scheduled task (createServices); empty: createSystemPower(). */
    std::function<std::unique_ptr<SystemPower>()> makePower;
    /** Register the music player's MPRIS service on the session bus (createServices). */
    bool registerMpris = true;
    /**
     * Keeping the computer awake (createServices); empty: the desktop's portal, else logind, else nothing
     * (createSleepInhibitor).
     */
    std::function<std::unique_ptr<SleepInhibitor>()> makeInhibitor;
};

/** How starting the sound output went. */
enum class AudioStart {
    Ready,       ///< playing and recording work
    NoOutput,    ///< no sound output (the engine is freed again); speech still writes files
    NoRecording, ///< output works, recording was given up
};

/**
 * The composition root of the program and of lumora-cli: the data folder, the settings file, the
 * database, the engines, the voice catalogue, the roles, the reading state and the reading settings,
 * and for the window the services over them (the music player, its MPRIS service, the hotkeys, the
 * power service), each made once and owned here. The steps are separate so that the window can take
 * them in its start-up order: prepareDataFolder, openDatabase, createEngines, createServices,
 * loadVoices, startAudio, loadReadingSettings. The end is shutdown(), then the destructor, which frees
 * the members in the reverse order of their declaration: the services before the engines they use.
 * Only the window thread (the main thread of lumora-cli) calls it.
 *
 * A new service: a member declared after what it uses, made in createServices (or a step of its own),
 * ended in shutdown when it must stop before anything else goes, and an accessor below.
 */
class Session {
public:
    explicit Session(SessionServices services = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /** Makes the data folder (copying the delivered draft.dat); false when it cannot be made. */
    [[nodiscard]] bool prepareDataFolder();

    /**
     * Opens the data folder's draft.dat, unless the session was given an open data module. With a
     * prompter a failure shows "数据连接失败!"; without one the reason is in databaseError().
     * Returns whether the database is open.
     */
    [[nodiscard]] bool openDatabase(Prompter* prompter = nullptr);
    /** The text of the failure of openDatabase. */
    QString databaseError() const;

    /** Makes the audio engine (for SoundOutput::Device) and the speech engine over its voice sink. */
    void createEngines();

    /**
     * Makes the window's services over the engines (call after createEngines, with SoundOutput::Device):
     * the music player, its MPRIS service (registered on the session bus unless registerMpris is false;
     * without a bus the music works as before), the hotkeys and the power service.
     */
    void createServices();

    /**
     * The first half of the end, while the window still stands: the sound server's news go nowhere (the
     * window gives the hotkeys back, as it holds their connections). Waits for nothing; called again (or
     * not at all) it does no harm. The destructor then frees the services (the hotkeys, MPRIS, the music
     * player, whose stream ends with it) before the engines.
     */
    void shutdown();

    /**
     * Fills the voice catalogue from the speech engine. Returns the engine's error when it gives no
     * voice and says why, else an empty text.
     */
    QString loadVoices();

    /**
     * Initialises the sound output and, when withRecording, the recording; a failure frees what failed.
     * error gets the engine's reason. Without an audio engine (SoundOutput::None) returns NoOutput.
     */
    AudioStart startAudio(bool withRecording, QString* error = nullptr);

    /**
     * The reading settings as at start-up: the pause table of the database, Delay2, Datetimetype and the
     * roles judged against the catalogue's rows. Needs the database and the voices.
     */
    void loadReadingSettings();

    /** getreader again (after the roles tab saved): the roles and their voices in the reading settings. */
    const RoleSet& reloadRoles();

    SettingsFile& settings() { return m_settings; }
    TDM& dataModule() { return *m_dataModule; }
    /** The audio engine; null before createEngines and for SoundOutput::None. */
    AudioEngine* audio() { return m_audio.get(); }
    /** The speech engine; null before createEngines. */
    SpeechEngine* speech() { return m_speech.get(); }
    /** The background music player; null before createServices. */
    MusicPlayer* music() { return m_music.get(); }
    /** The music player's MPRIS service; null before createServices. */
    MprisService* mpris() { return m_mpris.get(); }
    /** The system-wide hotkeys; null before createServices and without makeHotkeys. */
    GlobalHotkeys* hotkeys() { return m_hotkeys.get(); }
    /** The power service of the scheduled task; null before createServices. */
    SystemPower* power() { return m_power.get(); }
    /** What keeps the computer awake; null before createServices. */
    SleepInhibitor* sleepInhibitor() { return m_inhibitor.get(); }
    /**
     * The music is turned down while speaking answers true, as while a reading runs (a scheduled item,
     * a remote reading); each call adds one more.
     */
    void duckMusicFor(std::function<bool()> speaking) { m_otherVoices.push_back(std::move(speaking)); }
    VoiceCatalogue& voices() { return m_voices; }
    ReadingState& readingState() { return m_state; }
    ReadingConfig& readingConfig() { return m_config; }
    /** The roles getreader loaded last. */
    const RoleSet& roles() const { return m_roles; }

private:
    // In the order they are made; the destructor frees them backwards, each before what it uses.
    SessionServices m_services;
    SettingsFile m_settings;
    std::unique_ptr<TDM> m_ownDataModule;
    TDM* m_dataModule = nullptr;
    std::unique_ptr<PcmSink> m_discard;
    std::unique_ptr<AudioEngine> m_audio;
    std::unique_ptr<SpeechEngine> m_speech;
    VoiceCatalogue m_voices;
    ReadingState m_state;
    ReadingConfig m_config;
    RoleSet m_roles;
    std::unique_ptr<SystemPower> m_power;
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    std::vector<std::function<bool()>> m_otherVoices; // read by the music player's ducking
    std::unique_ptr<MusicPlayer> m_music; // over m_audio, m_state and m_otherVoices
    std::unique_ptr<MprisService> m_mpris; // over m_music
    std::shared_ptr<GlobalHotkeys> m_hotkeys;
};

} // namespace lumora
