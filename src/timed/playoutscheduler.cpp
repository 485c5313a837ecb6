#include "timed/playoutscheduler.h"

#include "common/clock.h"
#include "common/logging.h"
#include "timed/scheduletexts.h"

#include <algorithm>
#include <utility>

namespace lumora {

namespace {

QString lateReason(qint64 lateMs) { return QStringLiteral("late %1 s").arg(lateMs / 1000); }

} // namespace

PlayoutScheduler::PlayoutScheduler(Clock& clock, ScheduleStore& store, InterruptibleReading* reading,
                                   ItemPlayer& player, PlayoutConfig config, QObject* parent)
    : QObject(parent), m_clock(clock), m_store(store), m_reading(reading), m_player(player), m_config(config)
{
    m_timer.setObjectName(QStringLiteral("scheduleTimer"));
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &PlayoutScheduler::tick);
}

void PlayoutScheduler::start()
{
    m_store.ready();
    m_dataVersion = m_store.dataVersion();
    m_lastLogged = m_store.lastPlanned();
    reload();
    m_timer.start();
}

void PlayoutScheduler::stop() { m_timer.stop(); }

void PlayoutScheduler::reload()
{
    bool ok = false;
    QList<ScheduleItem> items = m_store.items(&ok);
    if (!ok) {
        qCWarning(lcTimed, "the schedule could not be read: %s", qPrintable(m_store.lastError()));
        return;
    }
    m_items = std::move(items);
    m_next.clear();
    Q_EMIT itemsChanged();
}

QDateTime PlayoutScheduler::handledUntil(const ScheduleItem& item, const QDateTime& now)
{
    auto it = m_handled.find(item.id);
    if (it == m_handled.end()) {
        // First seen (at start, or added by another program): times before its last logged one, before it
        // was made or changed, and before the look-back were dealt with already or are not its own.
        QDateTime from = now.addSecs(-qint64(m_config.lookBackHours) * 3600);
        const QDateTime logged = m_lastLogged.value(item.id);
        if (logged.isValid() && logged > from)
            from = logged;
        if (item.changed.isValid() && item.changed > from)
            from = item.changed;
        it = m_handled.insert(item.id, from);
    } else if (item.changed.isValid() && item.changed > *it) {
        // Changed since: its new times before the change are not missed.
        *it = item.changed;
        m_next.remove(item.id);
    }
    return *it;
}

void PlayoutScheduler::collect(const QDateTime& now)
{
    QList<ScheduleLogEntry> missed;
    const qint64 limitMs = qint64(m_config.lateLimitSeconds) * 1000;
    for (const ScheduleItem& item : std::as_const(m_items)) {
        const QDateTime from = handledUntil(item, now);
        if (now <= from)
            continue; // the clock was set back: nothing plays twice
        const auto next = m_next.constFind(item.id);
        if (next != m_next.constEnd() && now < *next) {
            m_handled[item.id] = now;
            continue;
        }
        const QList<QDateTime> times = scheduleOccurrences(item, from, now);
        m_handled[item.id] = now;
        // Nothing can come before this: the next time, or (none within its horizon) a week on.
        const QDateTime upcoming = nextScheduleOccurrence(item, now);
        m_next[item.id] = upcoming.isValid() ? upcoming : now.addDays(7);
        for (qsizetype i = 0; i < times.size(); ++i) {
            const qint64 lateMs = times[i].msecsTo(now);
            if (i == times.size() - 1 && lateMs <= limitMs) {
                enqueue(Due{item, times[i]});
            } else {
                ScheduleLogEntry e;
                e.item = item.id;
                e.what = whatOf(item);
                e.planned = times[i];
                e.result = PlayResult::Missed;
                e.reason = lateReason(lateMs);
                missed.append(e);
            }
        }
    }
    log(missed);
}

void PlayoutScheduler::enqueue(Due due)
{
    // By planned time, then by id: the stated order of items due together.
    auto pos = std::upper_bound(m_queue.begin(), m_queue.end(), due, [](const Due& a, const Due& b) {
        return a.planned != b.planned ? a.planned < b.planned : a.item.id < b.item.id;
    });
    m_queue.insert(pos, std::move(due));
}

void PlayoutScheduler::tick()
{
    const qint64 version = m_store.dataVersion();
    if (version >= 0 && version != m_dataVersion) {
        m_dataVersion = version;
        reload();
    }
    const QDateTime now = m_clock.now();
    if (m_prunedOn != now.date()) {
        m_prunedOn = now.date();
        m_store.pruneLog(now.addDays(-ScheduleStore::kLogDays));
    }
    if (!m_unsaved.isEmpty() && tickDiff(m_clock.ticks(), m_retryTick) < 0x80000000u)
        writeLog();
    collect(now);
    advance();
    noteBusy();
}

void PlayoutScheduler::advance()
{
    if (m_current) {
        if (m_waitingForStop && (!m_reading || m_reading->interruptedReadingStopped())) {
            m_waitingForStop = false;
            startPlaying(*m_current);
        }
        return;
    }
    while (!m_queue.isEmpty()) {
        qsizetype pick = 0;
        if (!m_interrupted && m_reading && m_reading->workerRunning()) {
            // A waiting item lets an interrupting one due after it go first.
            pick = -1;
            for (qsizetype i = 0; i < m_queue.size(); ++i) {
                if (m_queue[i].item.mode == ScheduleMode::Interrupt) {
                    pick = i;
                    break;
                }
            }
            if (pick < 0)
                return;
        }
        Due due = m_queue.takeAt(pick);
        const bool exists = due.item.id <= 0 || std::any_of(m_items.begin(), m_items.end(),
                                                            [&](const ScheduleItem& i) { return i.id == due.item.id; });
        if (!exists) {
            const QDateTime now = m_clock.now();
            log({ScheduleLogEntry{0, due.item.id, whatOf(due.item), due.planned, now, now, PlayResult::Failed,
                                  scheduletexts::itemGone()}});
            continue;
        }
        m_current = due;
        if (!m_interrupted && m_reading && m_reading->readingRunning()) {
            m_interrupted = m_reading->interruptReading();
            m_waitingForStop = m_interrupted && !m_reading->interruptedReadingStopped();
        }
        if (!m_waitingForStop)
            startPlaying(due);
        return;
    }
    if (m_interrupted) {
        m_interrupted = false;
        if (m_reading)
            m_reading->resumeReading();
    }
}

void PlayoutScheduler::startPlaying(Due due)
{
    m_currentStarted = m_clock.now();
    Q_EMIT itemStarted(due.item, due.planned);
    m_player.play(due.item, due.planned, [this](PlayOutcome outcome) { finished(std::move(outcome)); });
}

void PlayoutScheduler::finished(PlayOutcome outcome)
{
    if (!m_current)
        return;
    ScheduleLogEntry e;
    e.item = m_current->item.id;
    e.what = whatOf(m_current->item);
    e.planned = m_current->planned;
    e.started = m_currentStarted;
    e.ended = m_clock.now();
    e.result = outcome.ok ? PlayResult::Played : PlayResult::Failed;
    e.reason = outcome.reason;
    m_current.reset();
    log({e});
    advance();
    noteBusy();
}

void PlayoutScheduler::log(const QList<ScheduleLogEntry>& entries)
{
    if (entries.isEmpty())
        return;
    // Rows that could not be written (another program held the file too long) wait for the next tick,
    // behind the ones before them.
    const bool waiting = !m_unsaved.isEmpty();
    m_unsaved.append(entries);
    if (!waiting)
        writeLog();
    for (const ScheduleLogEntry& e : entries)
        if (!m_lastLogged.contains(e.item) || m_lastLogged[e.item] < e.planned)
            m_lastLogged[e.item] = e.planned;
}

void PlayoutScheduler::writeLog()
{
    if (m_unsaved.isEmpty())
        return;
    if (!m_store.appendLog(m_unsaved)) {
        // A busy file makes every try wait for it on the window thread: the next one comes a while later.
        m_retryTick = m_clock.ticks() + kLogRetryMs;
        qCWarning(lcTimed, "the play log could not be written, tried again in %d s: %s", kLogRetryMs / 1000,
                  qPrintable(m_store.lastError()));
        return;
    }
    const QList<ScheduleLogEntry> written = std::exchange(m_unsaved, {});
    Q_EMIT logged(written);
}

bool PlayoutScheduler::playNow(qint64 id)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [id](const ScheduleItem& i) { return i.id == id; });
    if (it == m_items.end())
        return false;
    enqueue(Due{*it, m_clock.now()});
    advance();
    noteBusy();
    return true;
}

void PlayoutScheduler::playAdHoc(ScheduleItem item)
{
    item.id = 0;
    item.mode = ScheduleMode::Interrupt;
    enqueue(Due{std::move(item), m_clock.now()});
    advance();
    noteBusy();
}

void PlayoutScheduler::stopPlaying()
{
    // The reading commands' Stop has dropped the interrupted reading; nothing goes on afterwards.
    m_interrupted = false;
    QList<ScheduleLogEntry> dropped;
    for (const Due& due : std::as_const(m_queue))
        dropped.append(ScheduleLogEntry{0, due.item.id, whatOf(due.item), due.planned, QDateTime(), QDateTime(),
                                        PlayResult::Failed, scheduletexts::stoppedByUser()});
    m_queue.clear();
    if (m_current && m_waitingForStop) {
        dropped.append(ScheduleLogEntry{0, m_current->item.id, whatOf(m_current->item), m_current->planned,
                                        QDateTime(), QDateTime(), PlayResult::Failed, scheduletexts::stoppedByUser()});
        m_current.reset();
        m_waitingForStop = false;
    }
    log(dropped);
    if (m_current)
        m_player.stop(scheduletexts::stoppedByUser());
    noteBusy();
}

std::optional<ScheduleItem> PlayoutScheduler::current() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->item;
}

bool PlayoutScheduler::dueLaterToday() const
{
    const QDateTime now = m_clock.now();
    for (const ScheduleItem& item : m_items) {
        if (!item.enabled)
            continue;
        const auto next = m_next.constFind(item.id);
        const QDateTime t = next != m_next.constEnd() ? *next : nextScheduleOccurrence(item, now);
        if (t.isValid() && t > now && t.date() == now.date())
            return true;
    }
    return false;
}

void PlayoutScheduler::noteBusy()
{
    const bool b = busy();
    if (b == m_busyShown)
        return;
    m_busyShown = b;
    Q_EMIT busyChanged(b);
}

QString PlayoutScheduler::whatOf(const ScheduleItem& item) const
{
    const QString what = scheduleWhatText(item);
    return item.name.isEmpty() ? what : item.name + QStringLiteral(" (") + what + QLatin1Char(')');
}

} // namespace lumora
