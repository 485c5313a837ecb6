#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumora {

/**
 * The phrase spoken for an announcement row whose time text is stime ("hh:nn:ss"): "现在是北京时间"
 * with the hour and minute, "正" on the full hour; the two midnight phrases "现在是北京时间 零点正" and
 * "现在是北京时间 零点30"; an empty phrase for any other time in the hour after midnight.
 */
QString announcementPhrase(const QString& stime);

/**
 * What is spoken for an announcement row: its 播放内容 (content) when that is filled, else the phrase for
 * stime. The descriptions the delivered rows carry ("整点报时", "零点报时", "零点三十分报时") describe the
 * phrase and are not spoken in its place, so that the delivered times keep announcing the time.
 */
QString announcementSpeech(const QString& stime, const QString& content);

/** The status bar's clock: the date "yyyy-MM-dd", the weekday name and the time in the long time format. */
QString statusClockText(const QDateTime& now);
/** The locale's long time format without the time zone (for example "HH:mm:ss"). */
QString longTimeFormat();

/** The weekday name of a date, "星期日" to "星期六". */
QString weekdayName(const QDate& date);

/**
 * Which announcement rows are due at each tick of the clock. The list is the hidden announcement grid's
 * rows, header row first: column 0 the id as text, 1 the time "hh:nn:ss", 4 "√" when the row is on.
 *
 * Every second is tested once. A tick that comes late (the window thread was busy) also tests the seconds
 * it missed, when they are at most kCatchUpSeconds old; a larger step, or a clock set back, tests only the
 * second of the tick, so a clock change or a resume from suspend fires no backlog of old rows. Of several
 * rows with the same time only the first in the list fires.
 */
class AnnouncementSchedule {
public:
    static constexpr int kCatchUpSeconds = 5;

    /** Replaces the list (the settings dialog filled it again). The seconds already tested stay tested. */
    void setList(const QList<QStringList>& rows) { m_rows = rows; }
    const QList<QStringList>& list() const { return m_rows; }

    /** A row that is due: its id text (column 0), its time text (column 1) and its content (column 2). */
    struct Due {
        QString id;
        QString stime;
        QString content;
    };
    /** The rows due at this tick, in time order. */
    QList<Due> due(const QDateTime& now);

    /** The time text of row p of the list (1 = the first record), empty when there is no such row. */
    QString timeOfRow(int p) const;

    /** Forgets the seconds tested, as at start-up. */
    void reset() { m_last = QDateTime(); }

private:
    const QStringList* dueAt(const QString& hms) const;

    QList<QStringList> m_rows;
    QDateTime m_last; ///< the last second tested, whole seconds
};

} // namespace lumora
