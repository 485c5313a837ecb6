#include "timed/itemplayer.h"

#include "common/clock.h"
#include "common/text.h"
#include "reading/pausedata.h"
#include "speech/speechengine.h"
#include "timed/announcement.h"
#include "timed/scheduletexts.h"
#include "voices/voicecatalogue.h"

namespace lumora {

ReadingItemPlayer::ReadingItemPlayer(ItemPlayerContext context, QObject* parent)
    : QObject(parent), m_ctx(std::move(context))
{
    if (!m_ctx.fileText) {
        m_ctx.fileText = [](const QString& path) {
            const text::TextFile file = text::readTextFile(path);
            return file.ok ? ItemText{file.text, {}} : ItemText{std::nullopt, path + QStringLiteral(": ") + file.error};
        };
    }
    if (!m_ctx.startWorker)
        m_ctx.startWorker = [this](TtsContext ctx, ReadingTicket ticket) { m_workers.start(std::move(ctx), std::move(ticket)); };
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &ReadingItemPlayer::afterWait);
}

ReadingItemPlayer::~ReadingItemPlayer()
{
    m_state.requestStop();
    if (m_reading)
        m_ctx.engine->speakPurge(QString());
    m_workers.join();
}

int ReadingItemPlayer::voiceFor(const ScheduleItem& item) const
{
    // A role's voice, else the item's own, else the voice box's; a voice no longer installed falls back.
    int index = -1;
    if (item.role >= 1 && item.role <= 6 && m_ctx.config) {
        const QString name = m_ctx.config->snapshot().roleVoices[size_t(item.role - 1)];
        if (!name.isEmpty())
            index = m_ctx.voices->findByDescription(name);
    }
    if (index < 0 && !item.voice.isEmpty())
        index = m_ctx.voices->findByDescription(item.voice);
    if (index < 0 && m_ctx.voiceBoxIndex)
        index = m_ctx.voiceBoxIndex();
    return index;
}

void ReadingItemPlayer::play(const ScheduleItem& item, const QDateTime& planned, Done done)
{
    if (m_done) {
        done(PlayOutcome{false, QStringLiteral("busy")});
        return;
    }
    m_item = item;
    m_stopReason.clear();
    m_error = 0;
    m_chimeFirst = item.what == ScheduleWhat::TimeAnnouncement;

    QString text;
    QString error;
    switch (item.what) {
    case ScheduleWhat::Draft: {
        const std::optional<QString> draft = m_ctx.draftText ? m_ctx.draftText(item.draftId) : std::nullopt;
        if (!draft)
            error = scheduletexts::draftGone(item.draftId);
        else if (text::isBlank(*draft))
            error = scheduletexts::draftEmpty(item.draftId);
        else
            text = *draft;
        break;
    }
    case ScheduleWhat::TextFile: {
        const ItemText file = m_ctx.fileText ? m_ctx.fileText(item.filePath) : ItemText{std::nullopt, item.filePath};
        if (!file.text)
            error = file.error;
        else
            text = *file.text;
        break;
    }
    case ScheduleWhat::TimeAnnouncement:
        text = announcementPhrase(planned.time().toString(QStringLiteral("HH:mm:ss")));
        break;
    case ScheduleWhat::Text:
        if (text::isBlank(item.text))
            error = scheduletexts::textEmpty();
        text = item.text;
        break;
    }
    if (!error.isEmpty()) {
        done(PlayOutcome{false, error});
        return;
    }
    m_voice = voiceFor(item);
    if (m_voice < 0 || m_voice >= m_ctx.voices->count()) {
        done(PlayOutcome{false, scheduletexts::noVoice()});
        return;
    }
    m_text = text;
    m_done = std::move(done);
    m_savedRate = m_ctx.engine->rate();
    if (item.rate)
        m_ctx.engine->setRate(*item.rate);
    m_runsLeft = std::max(item.repeats, 1);
    m_chimeNext = m_chimeFirst;
    afterWait();
}

void ReadingItemPlayer::wait(int ms)
{
    ms = std::max(ms, 0);
    if (!m_ctx.wait) {
        m_waitTimer.start(ms);
        return;
    }
    const quint64 generation = ++m_waitGeneration;
    m_ctx.wait(ms, [this, generation] {
        if (generation == m_waitGeneration)
            afterWait();
    });
}

void ReadingItemPlayer::afterWait()
{
    if (!m_done)
        return;
    if (m_chimeNext) {
        m_chimeNext = false;
        if (m_ctx.playChime)
            m_ctx.playChime();
        wait(kChimeLeadMs);
        return;
    }
    startReading();
}

void ReadingItemPlayer::startReading()
{
    if (!m_done)
        return;
    if (text::isBlank(m_text)) {
        // The announcement of a time in the hour after midnight has no phrase: the chime was all.
        --m_runsLeft;
        readingFinished();
        return;
    }
    m_ctx.voices->setCurrentIndex(m_voice);
    if (!m_ctx.engine->selectVoice(m_voice)) {
        finish(PlayOutcome{false, scheduletexts::noVoice()});
        return;
    }
    m_view.setText(m_text);
    m_view.setCaret(0);
    m_state.readMode = ReadMode::Caret;
    m_state.singleReading = true;
    TtsContext context;
    context.engine = m_ctx.engine;
    context.view = &m_view;
    context.state = &m_state;
    context.config = m_ctx.config;
    context.voices = m_ctx.voices;
    context.clock = m_ctx.clock;
    context.observer = this;
    m_reading = true;
    m_ctx.startWorker(std::move(context), m_state.beginWorker());
}

void ReadingItemPlayer::segmentRead(const SegmentReport& report)
{
    if (report.error != SegmentError::None)
        m_error = int(report.error);
}

void ReadingItemPlayer::readingEnded()
{
    // On the worker's thread: the rest is done on the window thread.
    QMetaObject::invokeMethod(this, [this] {
        m_reading = false;
        --m_runsLeft;
        readingFinished();
    }, Qt::QueuedConnection);
}

void ReadingItemPlayer::readingFinished()
{
    if (!m_done)
        return;
    if (!m_stopReason.isEmpty()) {
        finish(PlayOutcome{false, m_stopReason});
        return;
    }
    if (m_error.load() != int(SegmentError::None)) {
        const auto error = SegmentError(m_error.load());
        finish(PlayOutcome{false, error == SegmentError::Speech ? scheduletexts::speechFailed()
                                                                : segmentErrorName(error)});
        return;
    }
    if (m_runsLeft <= 0) {
        finish(PlayOutcome{});
        return;
    }
    // The announcement sounds its chime again before every repeat.
    m_chimeNext = m_chimeFirst;
    wait(m_item.repeatPauseSeconds * 1000);
}

void ReadingItemPlayer::stop(const QString& reason)
{
    if (!m_done)
        return;
    m_stopReason = reason.isEmpty() ? scheduletexts::stoppedByUser() : reason;
    if (m_reading) {
        // The worker ends at once: its stop request, and its speech cut.
        m_state.requestStop();
        m_ctx.engine->speakPurge(QString());
        return; // readingEnded finishes
    }
    finish(PlayOutcome{false, m_stopReason});
}

void ReadingItemPlayer::finish(PlayOutcome outcome)
{
    m_waitTimer.stop();
    ++m_waitGeneration;
    m_ctx.engine->setRate(m_savedRate);
    const int box = m_ctx.voiceBoxIndex ? m_ctx.voiceBoxIndex() : -1;
    if (box >= 0 && box < m_ctx.voices->count()) {
        m_ctx.voices->setCurrentIndex(box);
        m_ctx.engine->selectVoice(box);
    }
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(std::move(outcome));
}

} // namespace lumora
