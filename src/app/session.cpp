#include "app/session.h"

#include "timed/keepawake.h"

#include "audio/audioengine.h"
#include "audio/audioengines.h"
#include "common/folders.h"
#include "common/pcmsink.h"
#include "music/mpris.h"
#include "music/musicplayer.h"
#include "speech/speechengine.h"
#include "speech/speechengines.h"
#include "storage/datamodule.h"
#include "timed/systempower.h"

#include <QDBusConnection>

namespace lumora {

namespace {

// Takes the voice's sound and plays none of it: the voices are listed and planned without a server.
class DiscardingSink final : public PcmSink {
public:
    bool open(int, int) override { return true; }
    void write(const std::int16_t*, std::size_t) override {}
    bool drain() override { return true; }
    void flush() override {}
};

} // namespace

// m_dataModule is read from the member m_services, not from the parameter, which has already been
// moved from; this relies on m_services being declared first.
Session::Session(SessionServices services) : m_services(std::move(services)), m_dataModule(m_services.dataModule)
{
}

Session::~Session() { shutdown(); }

bool Session::prepareDataFolder() { return folders::prepareDataFolder(); }

bool Session::openDatabase(Prompter* prompter)
{
    if (!m_dataModule) {
        m_ownDataModule = std::make_unique<TDM>();
        m_dataModule = m_ownDataModule.get();
    }
    if (m_dataModule->isOpen())
        return true;
    if (prompter)
        return m_dataModule->DataModuleCreate(*prompter);
    return m_dataModule->open(folders::databasePath());
}

QString Session::databaseError() const
{
    if (!m_dataModule)
        return TDM::connectionFailedText();
    return m_dataModule->lastError();
}

void Session::createEngines()
{
    PcmSink* sink = nullptr;
    if (m_services.soundOutput == SoundOutput::Device) {
        m_audio = m_services.makeAudio ? m_services.makeAudio() : createAudioEngine();
        sink = m_audio->voiceSink();
    } else {
        m_discard = std::make_unique<DiscardingSink>();
        sink = m_discard.get();
    }
    m_speech = m_services.makeSpeech ? m_services.makeSpeech(sink) : createSpeechEngine(sink, m_services.desktopVoices);
}

void Session::createServices()
{
    m_power = m_services.makePower ? m_services.makePower() : createSystemPower();
    m_inhibitor = m_services.makeInhibitor
                      ? m_services.makeInhibitor()
                      : createSleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    if (m_audio) {
        m_music = std::make_unique<MusicPlayer>(*m_audio, [this] {
            if (m_state.readingBusy())
                return true;
            for (const std::function<bool()>& speaking : m_otherVoices)
                if (speaking && speaking())
                    return true;
            return false;
        });
        m_mpris = std::make_unique<MprisService>(*m_music);
        if (m_services.registerMpris)
            m_mpris->registerOn(QDBusConnection::sessionBus());
    }
    if (m_services.makeHotkeys)
        m_hotkeys = m_services.makeHotkeys();
}

void Session::shutdown()
{
    // The window may still hold the services: they are stopped here and freed by the destructor.
    if (m_audio)
        m_audio->setServerListener({});
}

QString Session::loadVoices()
{
    const QList<VoiceInfo> list = m_speech->voices();
    m_voices.build(list);
    return list.isEmpty() ? m_speech->lastError() : QString();
}

AudioStart Session::startAudio(bool withRecording, QString* error)
{
    if (!m_audio)
        return AudioStart::NoOutput;
    if (!m_audio->init(error)) {
        m_audio->free();
        return AudioStart::NoOutput;
    }
    if (withRecording && !m_audio->recordInit(error)) {
        // The voice plays through the same engine, so only recording is given up.
        m_audio->recordFree();
        return AudioStart::NoRecording;
    }
    return AudioStart::Ready;
}

void Session::loadReadingSettings()
{
    // The lumora:: prefix is needed because the member function of the same name hides the free
    // one.
    m_config.set(lumora::loadReadingSettings(m_settings, m_dataModule->delaytimeRows(), m_voices.rows()));
    m_roles = getreader(m_settings, m_voices.rows());
}

const RoleSet& Session::reloadRoles()
{
    m_roles = getreader(m_settings, m_voices.rows());
    // The pause rows are not read from the database again here; m_config is just given the new
    // role voices.
    m_config.setRoleVoices(m_roles.voices);
    return m_roles;
}

} // namespace lumora
