/*
 * Builds the pause table from the delay rows, cuts text into windows and segments with it, and
 * holds the reading settings behind a mutex. loadReadingSettings fills a ReadingSettings through
 * getdelaystring, and ReadingConfig hands out copies of such a value. During reading,
 * readingWindow bounds the text first and cutSegment then looks for a pause character inside that
 * bound.
 */
#include "reading/pausedata.h"

#include "settings/settingsfile.h"
#include "common/text.h"
#include "voices/readingroles.h"

namespace lumora {
namespace {

// Blanks as the settings and the table know them: codes 0 to 32 (not the ideographic space).
QString trimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

} // namespace

PauseTable PauseTable::getdelaystring(const QList<PauseRow>& rows)
{
    PauseTable table;
    // The limit counts rows before the candelete test, so a disabled row uses up one of the 30
    // places and row 31 is not reached in its stead.
    const qsizetype n = std::min<qsizetype>(rows.size(), kMaxRows);
    for (qsizetype i = 0; i < n; ++i) {
        const PauseRow& row = rows[i];
        if (!row.candelete)
            continue;
        PauseEntry entry{trimBlanks(row.descript), row.delaytime};
        // Split by code point, so a character outside the 16-bit range is one key, as cutSegment
        // looks it up. The first delay stays: "ab" with 100 followed by "b" with 300 leaves b at
        // 100.
        for (char32_t c : entry.symbol.toUcs4()) {
            if (!table.m_delays.contains(c))
                table.m_delays.insert(c, entry.delayMs);
        }
        table.m_entries.append(entry);
    }
    return table;
}

QStringView readingWindow(QStringView text, qsizetype pos)
{
    if (pos < 0)
        pos = 0;
    if (pos >= text.size())
        return {};
    const QStringView rest = text.mid(pos);
    return rest.left(text::prefixForBytes(rest, kWindowBytes));
}

namespace {

bool isDigitAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return false;
    const QChar c = text.at(i);
    return (c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19');
}

/** The point, colon and comma inside a number (3.5, 14:05, 100,000) are part of it, not a pause. */
bool insideNumber(QStringView window, qsizetype i)
{
    const QChar c = window.at(i);
    const bool separator = c == u'.' || c == u':' || c == u',' || c == u'\uFF0E' || c == u'\uFF1A';
    // In "14:05" the colon at index 2 has digits at 1 and 3 and is skipped. At either end of the
    // window one neighbour is missing, so isDigitAt is false and the separator counts as a pause.
    return separator && isDigitAt(window, i - 1) && isDigitAt(window, i + 1);
}

} // namespace

SegmentCut cutSegment(QStringView window, const PauseTable& table)
{
    for (qsizetype i = 0; i < window.size(); ++i) {
        char32_t c = window[i].unicode();
        qsizetype width = 1;
        if (window[i].isHighSurrogate() && i + 1 < window.size() && window[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(window[i], window[i + 1]);
            width = 2;
        }
        const int delay = table.delayOf(c);
        // A delay of 0 still ends the segment; -1 is the table's answer for a character that is no
        // pause.
        if (delay >= 0 && !insideNumber(window, i))
            return SegmentCut{i + width, delay};
        // Steps over the low half of a surrogate pair; the loop's own ++i covers the first unit.
        i += width - 1;
    }
    return SegmentCut{window.size(), 0};
}

ReadingSettings ReadingConfig::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void ReadingConfig::set(const ReadingSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

void ReadingConfig::setPauses(const PauseTable& table, int markPauseMs)
{
    // Both values change under one lock, so a snapshot cannot pair a new table with the old mark
    // pause.
    std::lock_guard lock(m_mutex);
    m_settings.pauseTable = table;
    m_settings.markPauseMs = markPauseMs;
}

void ReadingConfig::setDateType(int dateType)
{
    std::lock_guard lock(m_mutex);
    m_settings.dateType = dateType;
}

void ReadingConfig::setRoleVoices(const std::array<QString, 6>& voices)
{
    std::lock_guard lock(m_mutex);
    m_settings.roleVoices = voices;
}

ReadingSettings loadReadingSettings(const SettingsFile& settings, const QList<PauseRow>& rows,
                                    const QStringList& voiceRows)
{
    ReadingSettings result;
    result.pauseTable = PauseTable::getdelaystring(rows);
    result.markPauseMs = settings.readInt(keys::Delay2);
    result.dateType = settings.readInt(keys::Datetimetype);
    result.roleVoices = getreader(settings, voiceRows).voices;
    return result;
}

} // namespace lumora
