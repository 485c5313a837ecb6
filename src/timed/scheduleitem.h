#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>

namespace lumora {

/** What a scheduled item plays. */
enum class ScheduleWhat {
    Draft,            ///< a draft by id, its text as it stands at play time
    TextFile,         ///< a text file, read at play time
    TimeAnnouncement, ///< the chime and the time announcement's phrase for the planned time
    Text,             ///< a text given with it (the remote control's "read this"); never stored
};

/** How an item meets a reading that runs when it is due. */
enum class ScheduleMode {
    Interrupt, ///< 插播: the reading stops after its current segment, the item plays, the reading goes on
    Wait,      ///< 排队: the item plays when the reading (or the loop's pass) has ended
};

/** Weekdays as a bit set: bit 0 Monday ... bit 6 Sunday (Qt's dayOfWeek - 1). */
using Weekdays = std::uint8_t;
inline constexpr Weekdays kEveryDay = 0x7f;

/** One item of the scheduled playout (a row of table schedule). */
struct ScheduleItem {
    qint64 id = 0;
    QString name;

    ScheduleWhat what = ScheduleWhat::Draft;
    qint64 draftId = 0;
    QString filePath;
    QString text; ///< ScheduleWhat::Text

    // When: the times of day, or every everyMinutes minutes from opens to closes (a closing time earlier
    // than the opening time runs past midnight into the next day, which still belongs to the opening day).
    QList<QTime> times;
    int everyMinutes = 0;
    QTime opens;
    QTime closes;
    Weekdays weekdays = kEveryDay;
    QDate fromDate;  ///< invalid: no first day
    QDate untilDate; ///< invalid: no last day; the day itself is included
    bool enabled = true;

    // How.
    QString voice;               ///< a voice description; empty: the voice box's voice
    int role = 0;                ///< 1-6: the reading role's voice (before voice); 0: none
    std::optional<int> rate;     ///< -10..15; none: the rate in force
    int repeats = 1;             ///< how often the item is read, 1..100
    int repeatPauseSeconds = 0;  ///< the pause between two of them
    ScheduleMode mode = ScheduleMode::Interrupt;

    QDateTime changed; ///< when the item was added or last changed

    bool operator==(const ScheduleItem&) const = default;
};

/** Why an item cannot be stored. */
enum class ScheduleItemError {
    None,
    NoTimes,         ///< neither times of day nor an interval
    BadInterval,     ///< every N minutes without both opening times, or N out of 1..1440
    NoWeekdays,
    DatesReversed,   ///< the last day before the first
    NoDraft,         ///< a draft item without a draft id
    NoFile,          ///< a file item without a path
    BadRepeats,      ///< repeats out of 1..100 or a negative pause
    BadRate,         ///< rate out of -10..15
    BadRole,         ///< role out of 0..6
};

/** The message for an error, for the window and lumora-cli alike. */
QString scheduleItemErrorText(ScheduleItemError error);

/** Checks an item before it is stored. */
ScheduleItemError validateScheduleItem(const ScheduleItem& item);

/** Whether the item plays on day at all: its weekdays and its date range. */
bool scheduleRunsOn(const ScheduleItem& item, const QDate& day);

/**
 * The planned times of the item in (after, upTo], in time order. An item that is not enabled has none.
 * The day a time belongs to (for the weekdays and the dates) is the day its opening began.
 */
QList<QDateTime> scheduleOccurrences(const ScheduleItem& item, const QDateTime& after, const QDateTime& upTo);

/** The item's first planned time after after, within the next eight days; invalid when there is none. */
QDateTime nextScheduleOccurrence(const ScheduleItem& item, const QDateTime& after);

// --- text forms, as the database and lumora-cli hold them ---

/** "08:00:00,12:30:00": the times in order, each "HH:mm:ss". */
QString scheduleTimesText(const QList<QTime>& times);
/** The times of "8:00, 12:30:15" (hours and minutes, seconds optional); nothing when one does not parse. */
std::optional<QList<QTime>> parseScheduleTimes(const QString& text);
/** "mon,tue,..." for the set days, Monday first; "daily" for all seven. */
QString weekdaysText(Weekdays days);
/** The days of "mon,wed,fri", "mon-fri", "daily", "weekdays", "weekend" or "1-5" (1 Monday ... 7 Sunday). */
std::optional<Weekdays> parseWeekdays(const QString& text);
QString scheduleWhatName(ScheduleWhat what); ///< "draft", "file", "time"
std::optional<ScheduleWhat> parseScheduleWhat(const QString& name);
QString scheduleModeName(ScheduleMode mode); ///< "interrupt", "wait"
std::optional<ScheduleMode> parseScheduleMode(const QString& name);

/** The item as lumora-cli prints it with --json. */
QJsonObject scheduleItemJson(const ScheduleItem& item);

/** What the item plays, for the log and the window: "草稿 3", the file's name or "整点报时". */
QString scheduleWhatText(const ScheduleItem& item);

} // namespace lumora
