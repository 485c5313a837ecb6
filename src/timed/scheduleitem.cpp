#include "timed/scheduleitem.h"

#include "timed/scheduletexts.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace lumora {

namespace {

constexpr int kMaxRepeats = 100;
constexpr int kMaxEveryMinutes = 24 * 60;
// A span longer than this is looked at from its end only: nobody asks for a year of planned times.
constexpr int kMaxSpanDays = 366;

const char* const kDayNames[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

Weekdays dayBit(const QDate& day) { return Weekdays(1u << (day.dayOfWeek() - 1)); }

// The planned times that belong to day, in order; those of an opening past midnight fall on the next day.
QList<QDateTime> occurrencesOfDay(const ScheduleItem& item, const QDate& day)
{
    QList<QDateTime> out;
    if (!scheduleRunsOn(item, day))
        return out;
    if (item.everyMinutes > 0) {
        if (!item.opens.isValid() || !item.closes.isValid())
            return out;
        const QDateTime start(day, item.opens);
        QDateTime end(day, item.closes);
        if (item.closes < item.opens)
            end = QDateTime(day.addDays(1), item.closes);
        else if (item.closes == item.opens)
            end = start.addSecs(24 * 3600 - 1); // the whole day, not its first time twice
        for (QDateTime t = start; t <= end; t = t.addSecs(qint64(item.everyMinutes) * 60))
            out.append(t);
        return out;
    }
    QList<QTime> times = item.times;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (const QTime& t : times)
        if (t.isValid())
            out.append(QDateTime(day, t));
    return out;
}

QTime parseTimeOfDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

} // namespace

QString scheduleItemErrorText(ScheduleItemError error)
{
    using namespace scheduletexts;
    switch (error) {
    case ScheduleItemError::None: return {};
    case ScheduleItemError::NoTimes: return noTimes();
    case ScheduleItemError::BadInterval: return badInterval();
    case ScheduleItemError::NoWeekdays: return noWeekdays();
    case ScheduleItemError::DatesReversed: return datesReversed();
    case ScheduleItemError::NoDraft: return noDraft();
    case ScheduleItemError::NoFile: return noFile();
    case ScheduleItemError::BadRepeats: return badRepeats();
    case ScheduleItemError::BadRate: return badRate();
    case ScheduleItemError::BadRole: return badRole();
    }
    return {};
}

ScheduleItemError validateScheduleItem(const ScheduleItem& item)
{
    if (item.everyMinutes != 0) {
        if (item.everyMinutes < 1 || item.everyMinutes > kMaxEveryMinutes || !item.opens.isValid()
            || !item.closes.isValid())
            return ScheduleItemError::BadInterval;
    } else if (item.times.isEmpty() || std::any_of(item.times.begin(), item.times.end(),
                                                   [](const QTime& t) { return !t.isValid(); })) {
        return ScheduleItemError::NoTimes;
    }
    if ((item.weekdays & kEveryDay) == 0)
        return ScheduleItemError::NoWeekdays;
    if (item.fromDate.isValid() && item.untilDate.isValid() && item.untilDate < item.fromDate)
        return ScheduleItemError::DatesReversed;
    if (item.what == ScheduleWhat::Draft && item.draftId <= 0)
        return ScheduleItemError::NoDraft;
    if (item.what == ScheduleWhat::TextFile && item.filePath.trimmed().isEmpty())
        return ScheduleItemError::NoFile;
    if (item.repeats < 1 || item.repeats > kMaxRepeats || item.repeatPauseSeconds < 0)
        return ScheduleItemError::BadRepeats;
    if (item.rate && (*item.rate < -10 || *item.rate > 15))
        return ScheduleItemError::BadRate;
    if (item.role < 0 || item.role > 6)
        return ScheduleItemError::BadRole;
    return ScheduleItemError::None;
}

bool scheduleRunsOn(const ScheduleItem& item, const QDate& day)
{
    if (!day.isValid() || (item.weekdays & dayBit(day)) == 0)
        return false;
    if (item.fromDate.isValid() && day < item.fromDate)
        return false;
    if (item.untilDate.isValid() && day > item.untilDate)
        return false;
    return true;
}

QList<QDateTime> scheduleOccurrences(const ScheduleItem& item, const QDateTime& after, const QDateTime& upTo)
{
    QList<QDateTime> out;
    if (!item.enabled || !after.isValid() || !upTo.isValid() || upTo <= after)
        return out;
    QDate first = after.date().addDays(-1); // an opening of the day before may run past midnight
    const QDate last = upTo.date();
    if (first.daysTo(last) > kMaxSpanDays)
        first = last.addDays(-kMaxSpanDays);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        for (const QDateTime& t : occurrencesOfDay(item, day))
            if (t > after && t <= upTo)
                out.append(t);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QDateTime nextScheduleOccurrence(const ScheduleItem& item, const QDateTime& after)
{
    const QList<QDateTime> next = scheduleOccurrences(item, after, after.addDays(8));
    return next.isEmpty() ? QDateTime() : next.first();
}

QString scheduleTimesText(const QList<QTime>& times)
{
    QList<QTime> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const QTime& t : sorted)
        parts << t.toString(QStringLiteral("HH:mm:ss"));
    return parts.join(QLatin1Char(','));
}

std::optional<QList<QTime>> parseScheduleTimes(const QString& text)
{
    QList<QTime> out;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,，\\s]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QTime t = parseTimeOfDay(part);
        if (!t.isValid())
            return std::nullopt;
        out.append(t);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString weekdaysText(Weekdays days)
{
    if ((days & kEveryDay) == kEveryDay)
        return QStringLiteral("daily");
    QStringList names;
    for (int i = 0; i < 7; ++i)
        if (days & (1u << i))
            names << QString::fromLatin1(kDayNames[i]);
    return names.join(QLatin1Char(','));
}

std::optional<Weekdays> parseWeekdays(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("daily") || t == QLatin1String("all"))
        return kEveryDay;
    if (t == QLatin1String("weekdays"))
        return Weekdays(0x1f);
    if (t == QLatin1String("weekend"))
        return Weekdays(0x60);
    auto dayIndex = [](const QString& name) -> int {
        for (int i = 0; i < 7; ++i)
            if (name == QLatin1String(kDayNames[i]))
                return i;
        bool ok = false;
        const int n = name.toInt(&ok);
        return ok && n >= 1 && n <= 7 ? n - 1 : -1;
    };
    Weekdays days = 0;
    for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const int a = dayIndex(ends.first().trimmed());
        const int b = dayIndex(ends.last().trimmed());
        if (a < 0 || b < 0 || b < a)
            return std::nullopt;
        for (int i = a; i <= b; ++i)
            days |= Weekdays(1u << i);
    }
    if (days == 0)
        return std::nullopt;
    return days;
}

QString scheduleWhatName(ScheduleWhat what)
{
    switch (what) {
    case ScheduleWhat::Draft: return QStringLiteral("draft");
    case ScheduleWhat::TextFile: return QStringLiteral("file");
    case ScheduleWhat::TimeAnnouncement: return QStringLiteral("time");
    case ScheduleWhat::Text: return QStringLiteral("text");
    }
    return {};
}

std::optional<ScheduleWhat> parseScheduleWhat(const QString& name)
{
    for (ScheduleWhat w : {ScheduleWhat::Draft, ScheduleWhat::TextFile, ScheduleWhat::TimeAnnouncement})
        if (name == scheduleWhatName(w))
            return w;
    return std::nullopt;
}

QString scheduleModeName(ScheduleMode mode)
{
    return mode == ScheduleMode::Wait ? QStringLiteral("wait") : QStringLiteral("interrupt");
}

std::optional<ScheduleMode> parseScheduleMode(const QString& name)
{
    if (name == QLatin1String("interrupt"))
        return ScheduleMode::Interrupt;
    if (name == QLatin1String("wait"))
        return ScheduleMode::Wait;
    return std::nullopt;
}

QJsonObject scheduleItemJson(const ScheduleItem& item)
{
    QJsonObject o;
    o[QStringLiteral("id")] = item.id;
    o[QStringLiteral("name")] = item.name;
    o[QStringLiteral("what")] = scheduleWhatName(item.what);
    if (item.what == ScheduleWhat::Draft)
        o[QStringLiteral("draft")] = item.draftId;
    if (item.what == ScheduleWhat::TextFile)
        o[QStringLiteral("file")] = item.filePath;
    if (item.everyMinutes > 0) {
        o[QStringLiteral("every")] = item.everyMinutes;
        o[QStringLiteral("opens")] = item.opens.toString(QStringLiteral("HH:mm:ss"));
        o[QStringLiteral("closes")] = item.closes.toString(QStringLiteral("HH:mm:ss"));
    } else {
        QJsonArray times;
        for (const QString& t : scheduleTimesText(item.times).split(QLatin1Char(','), Qt::SkipEmptyParts))
            times.append(t);
        o[QStringLiteral("times")] = times;
    }
    o[QStringLiteral("days")] = weekdaysText(item.weekdays);
    if (item.fromDate.isValid())
        o[QStringLiteral("from")] = item.fromDate.toString(Qt::ISODate);
    if (item.untilDate.isValid())
        o[QStringLiteral("until")] = item.untilDate.toString(Qt::ISODate);
    o[QStringLiteral("enabled")] = item.enabled;
    if (!item.voice.isEmpty())
        o[QStringLiteral("voice")] = item.voice;
    if (item.role > 0)
        o[QStringLiteral("role")] = item.role;
    if (item.rate)
        o[QStringLiteral("rate")] = *item.rate;
    o[QStringLiteral("repeats")] = item.repeats;
    o[QStringLiteral("pause")] = item.repeatPauseSeconds;
    o[QStringLiteral("mode")] = scheduleModeName(item.mode);
    return o;
}

QString scheduleWhatText(const ScheduleItem& item)
{
    switch (item.what) {
    case ScheduleWhat::Draft: return scheduletexts::draftNumber(item.draftId);
    case ScheduleWhat::TextFile: return QFileInfo(item.filePath).fileName();
    case ScheduleWhat::TimeAnnouncement: return scheduletexts::timeAnnouncement();
    case ScheduleWhat::Text: return scheduletexts::remoteText();
    }
    return {};
}

} // namespace lumora
