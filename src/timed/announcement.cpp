#include "timed/announcement.h"

#include "timed/texts.h"

#include <QLocale>

namespace lumora {

namespace {

const QString kPrefix = timedtexts::announcementPrefix();

QDateTime wholeSecond(const QDateTime& t)
{
    // Without this, ticks at 10:00:00.900 and 10:00:01.100 would count as 0 seconds apart.
    QDateTime out = t;
    out.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return out;
}

} // namespace

QString announcementPhrase(const QString& stime)
{
    const QString hm = stime.left(5);
    const QString hh = stime.left(2);
    // Only the first five characters count: "08:00:00" gets the whole-hour word, "08:30:00" ends
    // after the minutes.
    if (hh != QLatin1String("00"))
        return hm.mid(3, 2) == QLatin1String("00") ? kPrefix + hm + timedtexts::wholeHour() : kPrefix + hm;
    if (hm == QLatin1String("00:00"))
        return kPrefix + timedtexts::midnight();
    if (hm == QLatin1String("00:30"))
        return kPrefix + timedtexts::halfPastMidnight();
    return QString();
}

QString weekdayName(const QDate& date)
{
    static const QStringList names = timedtexts::weekdayNames();
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday); 7 % 7 = 0 puts Sunday first, as in the
    // names.
    return date.isValid() ? names[date.dayOfWeek() % 7] : QString();
}

QString longTimeFormat()
{
    // The locale's long time format without its time zone ("t"), which a wall clock does not show.
    const QString locale = QLocale::system().timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (QChar c : locale) {
        // A 't' inside quotes is literal text and stays.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            format.append(c);
    }
    format = format.simplified();
    return format.isEmpty() ? QStringLiteral("HH:mm:ss") : format;
}

QString statusClockText(const QDateTime& now)
{
    static const QString format = longTimeFormat();
    return now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + weekdayName(now.date())
           + QLatin1Char(' ') + QLocale::system().toString(now.time(), format);
}

const QStringList* AnnouncementSchedule::dueAt(const QString& hms) const
{
    for (qsizetype r = 1; r < m_rows.size(); ++r) {
        const QStringList& row = m_rows[r];
        if (row.size() > 4 && row[1] == hms && row[4] == timedtexts::playedMark())
            return &row;
    }
    return nullptr;
}

QList<AnnouncementSchedule::Due> AnnouncementSchedule::due(const QDateTime& now)
{
    const QDateTime second = wholeSecond(now);
    QDateTime from = second;
    if (m_last.isValid()) {
        const qint64 step = m_last.secsTo(second);
        if (step <= 0 && step > -kCatchUpSeconds)
            return {}; // this second (or a slightly later one, after a small step back) was tested already
        if (step > 0 && step <= kCatchUpSeconds)
            from = m_last.addSecs(1);
    }
    m_last = second;
    QList<Due> out;
    if (m_rows.size() <= 1)
        return out;
    for (QDateTime s = from; s <= second; s = s.addSecs(1)) {
        if (const QStringList* row = dueAt(s.toString(QStringLiteral("hh:mm:ss"))))
            out.append(Due{(*row)[0], (*row)[1], row->value(2)});
    }
    return out;
}

QString announcementSpeech(const QString& stime, const QString& content)
{
    // The descriptions of the delivered rows (resources/rows.sql), found in every draft.dat made from it.
    static const QStringList descriptions{QStringLiteral("整点报时"), QStringLiteral("零点报时"),
                                          QStringLiteral("零点三十分报时")};
    const QString text = content.trimmed();
    if (text.isEmpty() || descriptions.contains(text))
        return announcementPhrase(stime);
    return text;
}

QString AnnouncementSchedule::timeOfRow(int p) const
{
    // Row 0 is the header, so it counts as no row.
    if (p < 1 || p >= m_rows.size() || m_rows[p].size() < 2)
        return QString();
    return m_rows[p][1];
}

} // namespace lumora
