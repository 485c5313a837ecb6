#pragma once

#include "storage/datamodule.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <mutex>

namespace lumora {

/** One pause symbol: a symbol of one or more characters and its delay in milliseconds. */
struct PauseEntry {
    QString symbol;
    int delayMs = 0;
    bool operator==(const PauseEntry&) const = default;
};

/**
 * pauseTable: the enabled pause symbols. A character is a pause character when it occurs in the symbol
 * of an entry; its delay is that of the first such entry.
 */
class PauseTable {
public:
    /** Only the first rows of table delaytime take part. */
    static constexpr int kMaxRows = 30;

    /**
     * getdelaystring: an entry for each of the first kMaxRows rows (in table order) whose candelete is
     * true: descript with blanks (codes 0 to 32) removed at both ends, and delaytime.
     */
    static PauseTable getdelaystring(const QList<PauseRow>& rows);

    const QList<PauseEntry>& entries() const { return m_entries; }
    /** The delay of the pause character c; -1 when c is not one. */
    int delayOf(char32_t c) const { return m_delays.value(c, -1); }

private:
    QList<PauseEntry> m_entries;
    QHash<char32_t, int> m_delays;
};

/** A segment cut from a window. */
struct SegmentCut {
    qsizetype length = 0; ///< UTF-16 units, the pause character included
    int pauseMs = 0;      ///< segmentPause: the delay of the pause character that ended it, 0 when none
};

/** The size of the reading window in GB18030 bytes. */
inline constexpr int kWindowBytes = 500;

/**
 * The reading window at pos of text: the longest run of at most kWindowBytes GB18030 bytes from pos
 * that does not cut a character (a character that would cross the last byte begins the next window).
 */
QStringView readingWindow(QStringView text, qsizetype pos);

/**
 * Cuts a segment from window: up to and including its first pause character, or the whole window. A
 * point, colon or comma (also full-width) between two digits belongs to the number and cuts nothing.
 */
SegmentCut cutSegment(QStringView window, const PauseTable& table);

/** The values the reading worker takes at each segment; the window thread changes them. */
struct ReadingSettings {
    PauseTable pauseTable;
    int markPauseMs = 800;                  ///< setting Delay2: the wait before a segment with "※"
    int dateType = 1;                       ///< setting Datetimetype
    std::array<QString, 6> roleVoices;      ///< the voice names of roles 1 to 6, empty when none
};

/**
 * The reading settings shared by the window thread (start-up, the settings dialog saving, the date
 * dialog, the roles tab) and the worker, which takes a copy at each segment so that a change takes
 * effect from the next segment on.
 */
class ReadingConfig {
public:
    ReadingSettings snapshot() const;
    void set(const ReadingSettings& settings);
    /** getdelaystring of rows and markPauseMs, as the settings dialog saves them. */
    void setPauses(const PauseTable& table, int markPauseMs);
    void setDateType(int dateType);
    void setRoleVoices(const std::array<QString, 6>& voices);

private:
    mutable std::mutex m_mutex;
    ReadingSettings m_settings;
};

class SettingsFile;

/**
 * The reading settings as at start-up: the pause table from rows (table delaytime in order), Delay2,
 * Datetimetype, and roleVoices from reader1 ... reader6 judged against the catalogue's rows.
 */
ReadingSettings loadReadingSettings(const SettingsFile& settings, const QList<PauseRow>& rows,
                                    const QStringList& voiceRows);

} // namespace lumora
