#include "timed/schedulestore.h"

#include "storage/scheduletables.h"
#include "timed/scheduletexts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace lumora {

namespace {

const QString kDateTimeForm = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QVariant dateTimeValue(const QDateTime& t) { return t.isValid() ? QVariant(t.toString(kDateTimeForm)) : QVariant(); }
QDateTime dateTimeOf(const QVariant& v) { return QDateTime::fromString(v.toString(), kDateTimeForm); }
QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }
QVariant timeValue(const QTime& t) { return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : QVariant(); }
QTime timeOf(const QVariant& v) { return QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss")); }
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

const char* const kItemColumns = "name, what, draftid, filepath, times, everymin, opens, closes, weekdays, fromdate, "
                                 "untildate, enabled, voice, role, rate, repeats, repeatpause, mode, changed";

void bindItem(QSqlQuery& q, const ScheduleItem& item)
{
    q.addBindValue(item.name.isNull() ? QStringLiteral("") : item.name);
    q.addBindValue(scheduleWhatName(item.what));
    q.addBindValue(item.what == ScheduleWhat::Draft ? QVariant(item.draftId) : QVariant());
    q.addBindValue(item.what == ScheduleWhat::TextFile ? QVariant(item.filePath) : QVariant());
    q.addBindValue(item.times.isEmpty() ? QStringLiteral("") : scheduleTimesText(item.times));
    q.addBindValue(item.everyMinutes);
    q.addBindValue(timeValue(item.opens));
    q.addBindValue(timeValue(item.closes));
    q.addBindValue(int(item.weekdays));
    q.addBindValue(dateValue(item.fromDate));
    q.addBindValue(dateValue(item.untilDate));
    q.addBindValue(item.enabled ? 1 : 0);
    q.addBindValue(item.voice.isEmpty() ? QVariant() : QVariant(item.voice));
    q.addBindValue(item.role);
    q.addBindValue(item.rate ? QVariant(*item.rate) : QVariant());
    q.addBindValue(item.repeats);
    q.addBindValue(item.repeatPauseSeconds);
    q.addBindValue(scheduleModeName(item.mode));
    q.addBindValue(dateTimeValue(item.changed));
}

ScheduleItem itemOf(const QSqlQuery& q)
{
    ScheduleItem item;
    const QSqlRecord r = q.record();
    auto v = [&](const char* name) { return q.value(r.indexOf(QLatin1String(name))); };
    item.id = v("id").toLongLong();
    item.name = textOf(v("name"));
    // A row another version wrote with an unknown kind or mode is read as the default, never dropped.
    item.what = parseScheduleWhat(v("what").toString()).value_or(ScheduleWhat::Draft);
    item.draftId = v("draftid").toLongLong();
    item.filePath = textOf(v("filepath"));
    item.times = parseScheduleTimes(v("times").toString()).value_or(QList<QTime>());
    item.everyMinutes = v("everymin").toInt();
    item.opens = timeOf(v("opens"));
    item.closes = timeOf(v("closes"));
    item.weekdays = Weekdays(v("weekdays").toInt() & kEveryDay);
    item.fromDate = QDate::fromString(v("fromdate").toString(), Qt::ISODate);
    item.untilDate = QDate::fromString(v("untildate").toString(), Qt::ISODate);
    item.enabled = v("enabled").toInt() != 0;
    item.voice = textOf(v("voice"));
    item.role = v("role").toInt();
    if (!v("rate").isNull())
        item.rate = v("rate").toInt();
    item.repeats = v("repeats").toInt();
    item.repeatPauseSeconds = v("repeatpause").toInt();
    item.mode = parseScheduleMode(v("mode").toString()).value_or(ScheduleMode::Interrupt);
    item.changed = dateTimeOf(v("changed"));
    return item;
}

} // namespace

QString playResultName(PlayResult result)
{
    switch (result) {
    case PlayResult::Played: return QStringLiteral("played");
    case PlayResult::Missed: return QStringLiteral("missed");
    case PlayResult::Failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<PlayResult> parsePlayResult(const QString& name)
{
    for (PlayResult r : {PlayResult::Played, PlayResult::Missed, PlayResult::Failed})
        if (playResultName(r) == name)
            return r;
    return std::nullopt;
}

QString playResultText(PlayResult result)
{
    switch (result) {
    case PlayResult::Played: return scheduletexts::played();
    case PlayResult::Missed: return scheduletexts::missed();
    case PlayResult::Failed: return scheduletexts::failed();
    }
    return {};
}

QJsonObject scheduleLogJson(const ScheduleLogEntry& e)
{
    QJsonObject o;
    o[QStringLiteral("item")] = e.item;
    o[QStringLiteral("what")] = e.what;
    o[QStringLiteral("planned")] = e.planned.toString(kDateTimeForm);
    if (e.started.isValid())
        o[QStringLiteral("started")] = e.started.toString(kDateTimeForm);
    if (e.ended.isValid())
        o[QStringLiteral("ended")] = e.ended.toString(kDateTimeForm);
    o[QStringLiteral("result")] = playResultName(e.result);
    if (!e.reason.isEmpty())
        o[QStringLiteral("reason")] = e.reason;
    return o;
}

ScheduleStore::ScheduleStore(QSqlDatabase db) : m_db(std::move(db)) {}

bool ScheduleStore::fail(const QString& text)
{
    m_lastError = text;
    return false;
}

bool ScheduleStore::ready()
{
    if (!m_db.isOpen())
        return fail(QStringLiteral("the database is not open"));
    if (!addScheduleTables(m_db))
        return fail(QStringLiteral("the file has no schedule tables and cannot be written"));
    return true;
}

QList<ScheduleItem> ScheduleStore::items(bool* ok)
{
    QList<ScheduleItem> out;
    QSqlQuery q(m_db);
    const bool done = q.exec(QStringLiteral("select id, %1 from schedule order by id").arg(QLatin1String(kItemColumns)));
    if (!done)
        fail(q.lastError().text());
    while (done && q.next())
        out.append(itemOf(q));
    if (ok)
        *ok = done;
    return out;
}

std::optional<ScheduleItem> ScheduleStore::item(qint64 id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select id, %1 from schedule where id = ?").arg(QLatin1String(kItemColumns)));
    q.addBindValue(id);
    if (!q.exec()) {
        fail(q.lastError().text());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return itemOf(q);
}

std::optional<qint64> ScheduleStore::add(ScheduleItem item, const QDateTime& now)
{
    item.changed = now;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("insert into schedule (%1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(QLatin1String(kItemColumns)));
    bindItem(q, item);
    if (!q.exec()) {
        fail(q.lastError().text());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

bool ScheduleStore::update(ScheduleItem item, const QDateTime& now)
{
    item.changed = now;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("update schedule set name = ?, what = ?, draftid = ?, filepath = ?, times = ?, "
                             "everymin = ?, opens = ?, closes = ?, weekdays = ?, fromdate = ?, untildate = ?, "
                             "enabled = ?, voice = ?, role = ?, rate = ?, repeats = ?, repeatpause = ?, mode = ?, "
                             "changed = ? where id = ?"));
    bindItem(q, item);
    q.addBindValue(item.id);
    if (!q.exec())
        return fail(q.lastError().text());
    return q.numRowsAffected() > 0;
}

bool ScheduleStore::remove(qint64 id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("delete from schedule where id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return fail(q.lastError().text());
    return q.numRowsAffected() > 0;
}

bool ScheduleStore::setEnabled(qint64 id, bool enabled, const QDateTime& now)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("update schedule set enabled = ?, changed = ? where id = ?"));
    q.addBindValue(enabled ? 1 : 0);
    q.addBindValue(dateTimeValue(now));
    q.addBindValue(id);
    if (!q.exec())
        return fail(q.lastError().text());
    return q.numRowsAffected() > 0;
}

bool ScheduleStore::appendLog(const QList<ScheduleLogEntry>& entries)
{
    if (entries.isEmpty())
        return true;
    if (!m_db.transaction())
        return fail(m_db.lastError().text());
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("insert into schedulelog (item, what, planned, started, ended, result, reason) "
                             "values (?, ?, ?, ?, ?, ?, ?)"));
    for (const ScheduleLogEntry& e : entries) {
        q.addBindValue(e.item);
        q.addBindValue(e.what.isNull() ? QStringLiteral("") : e.what);
        q.addBindValue(dateTimeValue(e.planned));
        q.addBindValue(dateTimeValue(e.started));
        q.addBindValue(dateTimeValue(e.ended));
        q.addBindValue(playResultName(e.result));
        q.addBindValue(e.reason.isEmpty() ? QVariant() : QVariant(e.reason));
        if (!q.exec()) {
            const QString error = q.lastError().text();
            m_db.rollback();
            return fail(error);
        }
    }
    if (!m_db.commit()) {
        const QString error = m_db.lastError().text();
        m_db.rollback();
        return fail(error);
    }
    return true;
}

QList<ScheduleLogEntry> ScheduleStore::log(const QDateTime& since, const QDateTime& until)
{
    QList<ScheduleLogEntry> out;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select id, item, what, planned, started, ended, result, reason from schedulelog "
                             "where planned >= ? and (? is null or planned < ?) order by planned, id"));
    q.addBindValue(since.isValid() ? since.toString(kDateTimeForm) : QStringLiteral(""));
    q.addBindValue(dateTimeValue(until));
    q.addBindValue(dateTimeValue(until));
    if (!q.exec()) {
        fail(q.lastError().text());
        return out;
    }
    while (q.next()) {
        ScheduleLogEntry e;
        e.id = q.value(0).toLongLong();
        e.item = q.value(1).toLongLong();
        e.what = textOf(q.value(2));
        e.planned = dateTimeOf(q.value(3));
        e.started = dateTimeOf(q.value(4));
        e.ended = dateTimeOf(q.value(5));
        e.result = parsePlayResult(q.value(6).toString()).value_or(PlayResult::Failed);
        e.reason = textOf(q.value(7));
        out.append(e);
    }
    return out;
}

QHash<qint64, QDateTime> ScheduleStore::lastPlanned()
{
    QHash<qint64, QDateTime> out;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select item, max(planned) from schedulelog group by item"))) {
        fail(q.lastError().text());
        return out;
    }
    while (q.next())
        out.insert(q.value(0).toLongLong(), dateTimeOf(q.value(1)));
    return out;
}

int ScheduleStore::pruneLog(const QDateTime& before)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("delete from schedulelog where planned < ?"));
    q.addBindValue(before.toString(kDateTimeForm));
    if (!q.exec()) {
        fail(q.lastError().text());
        return -1;
    }
    return q.numRowsAffected();
}

qint64 ScheduleStore::dataVersion()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next()) {
        fail(q.lastError().text());
        return -1;
    }
    return q.value(0).toLongLong();
}

} // namespace lumora
