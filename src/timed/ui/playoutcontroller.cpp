#include "timed/ui/playoutcontroller.h"

#include "timed/ui/tfplayout.h"
#include "voices/voicecatalogue.h"

#include <QWidget>

namespace lumora {

PlayoutController::PlayoutController(PlayoutContext context, QObject* parent)
    : QObject(parent), m_ctx(std::move(context))
{
    m_store = std::make_unique<ScheduleStore>(m_ctx.database);
    m_reading = std::make_unique<CommandsReading>(*m_ctx.commands);
    ItemPlayerContext pc;
    pc.clock = m_ctx.clock;
    pc.engine = m_ctx.engine;
    pc.config = m_ctx.config;
    pc.voices = m_ctx.voices;
    pc.voiceBoxIndex = m_ctx.voiceBoxIndex;
    pc.draftText = m_ctx.draftText;
    pc.playChime = [this] { playChime(); };
    m_player = std::make_unique<ReadingItemPlayer>(std::move(pc));
    m_scheduler = std::make_unique<PlayoutScheduler>(*m_ctx.clock, *m_store, m_reading.get(), *m_player, m_ctx.config_);
    connect(m_ctx.commands, &ReadingCommands::stopClicked, m_scheduler.get(), &PlayoutScheduler::stopPlaying);
}

PlayoutController::~PlayoutController()
{
    m_scheduler->stop();
    if (m_chimeStream != 0 && m_ctx.audio)
        m_ctx.audio->freeStream(m_chimeStream);
}

void PlayoutController::start() { m_scheduler->start(); }

void PlayoutController::playChime()
{
    // As the time announcement's: a chime that cannot be heard now is not played later.
    if (!m_ctx.audio || !m_ctx.audio->outputAvailable() || !m_ctx.chime)
        return;
    if (m_chimeStream == 0)
        m_chimeStream = m_ctx.audio->createMemoryStream(m_ctx.chime());
    if (m_chimeStream != 0)
        m_ctx.audio->play(m_chimeStream, true);
}

void PlayoutController::showWindow()
{
    if (!m_window) {
        PlayoutWindowContext wc;
        wc.store = m_store.get();
        wc.scheduler = m_scheduler.get();
        wc.prompter = m_ctx.prompter;
        wc.clock = m_ctx.clock;
        wc.drafts = m_ctx.drafts;
        wc.voiceEntries = m_ctx.voices->displayEntries();
        wc.voiceDescriptions = m_ctx.voices->descriptions();
        wc.settings = m_ctx.settings;
        wc.program = m_ctx.program;
        m_window = new TFplayout(std::move(wc), m_ctx.window);
        connect(m_window, &TFplayout::unattendedSaved, this, [this](const UnattendedSettings& s) {
            PlayoutConfig config = m_scheduler->config();
            config.lateLimitSeconds = s.lateSeconds;
            m_scheduler->setConfig(config);
            Q_EMIT unattendedSaved(s);
        });
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

TFplayout* PlayoutController::window() const { return m_window; }

} // namespace lumora
