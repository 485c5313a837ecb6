#pragma once

#include "timed/scheduleitem.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace lumora {

/** What became of one planned time of an item. */
enum class PlayResult { Played, Missed, Failed };

/** "played", "missed", "failed" (as stored and as lumora-cli prints them). */
QString playResultName(PlayResult result);
std::optional<PlayResult> parsePlayResult(const QString& name);
/** The result as the window shows it: "已播放", "错过", "失败". */
QString playResultText(PlayResult result);

/** A row of the play log (table schedulelog). */
struct ScheduleLogEntry {
    qint64 id = 0;
    qint64 item = 0;
    QString what;      ///< the item's name and what it plays, as it was then
    QDateTime planned;
    QDateTime started; ///< invalid for a missed time
    QDateTime ended;
    PlayResult result = PlayResult::Played;
    QString reason;    ///< why it failed or was missed

    bool operator==(const ScheduleLogEntry&) const = default;
};

QJsonObject scheduleLogJson(const ScheduleLogEntry& entry);

/**
 * The items and the play log in draft.dat, through one connection (the window's Conn1, or lumora-cli's
 * own). Another program writing the file at the same time is waited for (SQLite's busy timeout); every
 * write is one transaction, so a reader never sees half of it. Failures return false or nothing with
 * lastError() set.
 */
class ScheduleStore {
public:
    /** The log keeps this many days. */
    static constexpr int kLogDays = 90;

    explicit ScheduleStore(QSqlDatabase db);

    /** Creates the tables when the file lacks them; false when they are missing and cannot be made. */
    bool ready();

    /** Every item by id. ok, when given, tells whether they could be read. */
    QList<ScheduleItem> items(bool* ok = nullptr);
    std::optional<ScheduleItem> item(qint64 id);
    /** Stores a new item (its id is ignored, changed := now); returns its id. */
    std::optional<qint64> add(ScheduleItem item, const QDateTime& now);
    /** Replaces the item with item.id (changed := now); false when there is none. */
    bool update(ScheduleItem item, const QDateTime& now);
    /** Deletes the item (its log stays); false when there is none. */
    bool remove(qint64 id);
    /** Switches the item on or off (changed := now); false when there is none. */
    bool setEnabled(qint64 id, bool enabled, const QDateTime& now);

    /** Appends the entries in one transaction. */
    bool appendLog(const QList<ScheduleLogEntry>& entries);
    /** The entries planned in [since, until) (until invalid: no end), by planned time then by id. */
    QList<ScheduleLogEntry> log(const QDateTime& since, const QDateTime& until = QDateTime());
    /** Per item, the latest planned time the log holds. */
    QHash<qint64, QDateTime> lastPlanned();
    /** Deletes the entries planned before before; returns how many, or -1 on error. */
    int pruneLog(const QDateTime& before);

    /**
     * A number that changes whenever another connection has written the file (PRAGMA data_version);
     * -1 on error. The window polls it to pick up lumora-cli's changes.
     */
    qint64 dataVersion();

    QString lastError() const { return m_lastError; }

private:
    bool fail(const QString& text);

    QSqlDatabase m_db;
    QString m_lastError;
};

} // namespace lumora
