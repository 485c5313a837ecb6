#include "timed/timeannouncer.h"

#include "common/clock.h"
#include "common/prompter.h"
#include "speech/speechengine.h"
#include "timed/chime.h"
#include "timed/texts.h"
#include "voices/voicecatalogue.h"

namespace lumora {

namespace {

// A tick lands this long after the start of its second, so that timer jitter never puts it just before.
constexpr int kTickMarginMs = 5;

bool tickReached(std::uint32_t now, std::uint32_t due) { return tickDiff(now, due) < 0x80000000u; }

} // namespace

TimeAnnouncer::TimeAnnouncer(AnnouncerContext context, QObject* parent)
    : QObject(parent), m_ctx(std::move(context))
{
    m_clockTimer.setObjectName(QStringLiteral("telltime"));
    m_clockTimer.setSingleShot(true);
    m_clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, [this] {
        telltimeTimer();
        armClock();
    });
    m_voiceTimer.setSingleShot(true);
    m_voiceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_voiceTimer, &QTimer::timeout, this, &TimeAnnouncer::speakDue);
}

TimeAnnouncer::~TimeAnnouncer()
{
    if (m_chimeStream != 0 && m_ctx.audio)
        m_ctx.audio->freeStream(m_chimeStream);
}

void TimeAnnouncer::setList(const QList<QStringList>& rows) { m_schedule.setList(rows); }

void TimeAnnouncer::start()
{
    // Rendered before the first row is due, so that the chime starts at once when it is.
    chime();
    telltimeTimer();
    armClock();
}

void TimeAnnouncer::stop()
{
    m_clockTimer.stop();
    m_voiceTimer.stop();
}

void TimeAnnouncer::armClock()
{
    const int msec = m_ctx.clock->now().time().msec();
    m_clockTimer.start(1000 - msec + kTickMarginMs);
}

void TimeAnnouncer::telltimeTimer()
{
    const QDateTime now = m_ctx.clock->now();
    Q_EMIT clockTextChanged(statusClockText(now));
    const QList<AnnouncementSchedule::Due> due = m_schedule.due(now);
    for (const AnnouncementSchedule::Due& row : due)
        announcetime(row.id, row.stime, row.content);
}

void TimeAnnouncer::announcetime(const QString& id, const QString& stime, const QString& content)
{
    // The time of the row that fired. Ids follow the time order, so the row at the id's position is the same
    // row; a list whose ids do not (a gap, a row added by hand) must still announce the time that fired.
    const QString time = stime.isEmpty() ? m_schedule.timeOfRow(id.toInt()) : stime;
    const QString phrase = announcementSpeech(time, content);
    playChime();
    m_pending.append(Pending{m_ctx.clock->ticks() + std::uint32_t(kVoiceDelayMs), phrase});
    Q_EMIT announcementStarted(phrase);
    armVoice();
}

const QByteArray& TimeAnnouncer::chime()
{
    if (m_chime.isEmpty())
        m_chime = renderChime();
    return m_chime;
}

void TimeAnnouncer::playChime()
{
    // A chime that cannot be heard at its time is not played: it would wait for the sound server and
    // sound whenever that comes back, which may be long after the time it announced.
    if (!m_ctx.audio || !m_ctx.audio->outputAvailable())
        return;
    if (m_chimeStream == 0)
        m_chimeStream = m_ctx.audio->createMemoryStream(chime());
    if (m_chimeStream != 0)
        m_ctx.audio->play(m_chimeStream, true);
}

void TimeAnnouncer::armVoice()
{
    if (m_pending.isEmpty())
        return;
    const std::uint32_t now = m_ctx.clock->ticks();
    const std::uint32_t due = m_pending.first().dueTick;
    m_voiceTimer.start(tickReached(now, due) ? 0 : int(tickDiff(due, now)));
}

void TimeAnnouncer::speakDue()
{
    while (!m_pending.isEmpty() && tickReached(m_ctx.clock->ticks(), m_pending.first().dueTick)) {
        const QString phrase = m_pending.takeFirst().phrase;
        const int index = m_ctx.voiceBoxIndex ? m_ctx.voiceBoxIndex() : m_ctx.engine->currentVoice();
        if (m_ctx.voices)
            m_ctx.voices->setCurrentIndex(index);
        if (!m_ctx.engine->selectVoice(index)) {
            const QString error = m_ctx.engine->lastError();
            if (m_ctx.prompter)
                m_ctx.prompter->error(error.isEmpty() ? timedtexts::noVoiceToAnnounce() : error);
            continue;
        }
        if (m_ctx.rateSlider) {
            // The engine takes the rate when the speech is queued: a reading that is still going on keeps its own.
            const int readingRate = m_ctx.engine->rate();
            m_ctx.engine->setRate(m_ctx.rateSlider());
            m_ctx.engine->speakAsync(phrase);
            m_ctx.engine->setRate(readingRate);
        } else {
            m_ctx.engine->speakAsync(phrase);
        }
        Q_EMIT announcementSpoken(phrase);
    }
    armVoice();
}

} // namespace lumora
