#pragma once

#include "reading/pausedata.h"
#include "reading/readingstate.h"
#include "settings/settingsfile.h"
#include "voices/readingroles.h"
#include "voices/voicecatalogue.h"

#include <QString>
#include <functional>
#include <memory>

namespace lumora {

class AudioEngine;
class PcmSink;
class Prompter;
class SpeechEngine;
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
 * each made once. The steps are separate so that the window can take them in its start-up order:
 * prepareDataFolder, openDatabase, createEngines, loadVoices, startAudio, loadReadingSettings.
 * Only the window thread (the main thread of lumora-cli) calls it.
 */
class Session {
public:
    explicit Session(SessionServices services = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /** Makes the data folder (copying the delivered draft.dat); false when it cannot be made. */
    bool prepareDataFolder();

    /**
     * Opens the data folder's draft.dat, unless the session was given an open data module. With a
     * prompter a failure shows "数据连接失败!"; without one the reason is in databaseError().
     * Returns whether the database is open.
     */
    bool openDatabase(Prompter* prompter = nullptr);
    /** The text of the failure of openDatabase. */
    QString databaseError() const;

    /** Makes the audio engine (for SoundOutput::Device) and the speech engine over its voice sink. */
    void createEngines();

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
    VoiceCatalogue& voices() { return m_voices; }
    ReadingState& readingState() { return m_state; }
    ReadingConfig& readingConfig() { return m_config; }
    /** The roles getreader loaded last. */
    const RoleSet& roles() const { return m_roles; }

private:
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
};

} // namespace lumora
