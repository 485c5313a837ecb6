// libFuzzer target for segmentation and the marks: the input's first line is the pause table (rows
// separated by '|', a row starting with '-' disabled, row n waits n * 100 ms), the rest the text, cut as
// a range reading cuts it (its first segments). Windows never pass 500 GB18030 bytes yet are the longest
// that fit, a segment ends at its first pause character and waits that character's delay, no character
// is cut, and the segments give the text back. Each segment then goes through the date, rate, role and pause-mark steps:
// a mark taken out leaves nothing of itself, a malformed or ignored one leaves the text as it was.
#include "reading/marks.h"
#include "reading/pausedata.h"

#include "common/text.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

qsizetype charWidth(QStringView s, qsizetype i)
{
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
}

bool isDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19'); }

bool insideNumber(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    const bool separator = c == u'.' || c == u':' || c == u',' || c == u'\uFF0E' || c == u'\uFF1A';
    return separator && i > 0 && i + 1 < s.size() && isDigit(s[i - 1]) && isDigit(s[i + 1]);
}

char32_t codeAt(QStringView s, qsizetype i)
{
    return charWidth(s, i) == 2 ? QChar::surrogateToUcs4(s[i], s[i + 1]) : s[i].unicode();
}

void checkMarks(const QString& segment, int dateType)
{
    static const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc());
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    QString s = marks::replaceDate(segment, dateType, when, chinese);
    if (segment.contains(marks::kDatePlaceholder) && dateType >= 1 && dateType <= 8 &&
        s.contains(marks::kDatePlaceholder, Qt::CaseInsensitive))
        std::abort();

    const QString beforeRate = s;
    const marks::RateMark rate = marks::takeRateMark(s);
    switch (rate.outcome) {
    case marks::MarkOutcome::None:
        if (s != beforeRate || s.contains(marks::kRateMark))
            std::abort();
        break;
    case marks::MarkOutcome::Applied: {
        // Exactly "【语速" value "】" is gone, where the first rate mark stood.
        const qsizetype at = beforeRate.indexOf(marks::kRateMark);
        const QString mark = marks::kRateMark.toString() + QString::number(rate.value) + marks::kMarkEnd.toString();
        const qsizetype gone = beforeRate.size() - s.size();
        if (at < 0 || gone < mark.size() || s != beforeRate.left(at) + beforeRate.mid(at + gone))
            std::abort();
        break;
    }
    case marks::MarkOutcome::Ignored:
        std::abort(); // only role marks are ignored
    case marks::MarkOutcome::Malformed:
        // Not a mark: it stays and is read as text, and the reading goes on with the role step.
        if (s != beforeRate || marks::markText(s, marks::kRateMark).isEmpty())
            std::abort();
        break;
    }

    const QString beforeRole = s;
    const marks::RoleMark role = marks::takeRoleMark(s);
    switch (role.outcome) {
    case marks::MarkOutcome::None:
        if (s != beforeRole || s.contains(marks::kRoleMark))
            std::abort();
        break;
    case marks::MarkOutcome::Applied: {
        const QString mark = marks::kRoleMark.toString() + QChar(u'0' + role.role) + marks::kMarkEnd.toString();
        // Every whole mark of the role is gone (one without its "】" stays, and still switches).
        if (role.role < 1 || role.role > 6 || s.contains(mark))
            std::abort();
        QString expected = beforeRole;
        if (expected.remove(mark) != s)
            std::abort();
        break;
    }
    case marks::MarkOutcome::Ignored:
    case marks::MarkOutcome::Malformed:
        if (s != beforeRole)
            std::abort();
        if (role.outcome == marks::MarkOutcome::Malformed && marks::markText(s, marks::kRoleMark).isEmpty())
            std::abort();
        break;
    }

    const QString spoken = marks::removePauseMarks(s);
    if (spoken.contains(marks::kPauseMark) || marks::hasPauseMark(spoken) != false ||
        marks::hasPauseMark(s) != s.contains(marks::kPauseMark))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        return 0;
    QList<PauseRow> rows;
    int n = 0;
    for (const QString& cell : input.first(lineEnd).split(QLatin1Char('|'))) {
        PauseRow row;
        row.candelete = !cell.startsWith(QLatin1Char('-'));
        row.descript = row.candelete ? cell : cell.mid(1);
        row.delaytime = ++n * 100;
        rows.append(row);
    }
    const PauseTable table = PauseTable::getdelaystring(rows);
    const QString text = input.mid(lineEnd + 1);
    const int dateType = int(size % 10);

    // Each segment scans a window of up to 500 bytes: a text of nothing but pause characters would cost
    // its length times that. The first segments show every case.
    constexpr int kMaxSegments = 32;
    QString rebuilt;
    qsizetype offset = 0;
    for (int segments = 0; segments < kMaxSegments; ++segments) {
        const QStringView window = readingWindow(text, offset);
        if (window.isEmpty()) {
            if (offset != text.size())
                std::abort();
            break;
        }
        const qsizetype after = offset + window.size();
        const int bytes = text::gbLength(window);
        if (bytes > kWindowBytes)
            std::abort();
        if (after < text.size()) {
            // The longest that fits: the next character would not, and no character is cut.
            if (bytes + text::gbLength(QStringView(text).mid(after, charWidth(text, after))) <= kWindowBytes)
                std::abort();
            if (text[after].isLowSurrogate() && text[after - 1].isHighSurrogate())
                std::abort();
        }

        const SegmentCut cut = cutSegment(window, table);
        if (cut.length < 1 || cut.length > window.size())
            std::abort();
        const QStringView segment = window.first(cut.length);
        // Up to its first pause character (outside a number), which gives the wait.
        qsizetype i = 0;
        for (; i < segment.size(); i += charWidth(segment, i)) {
            if (table.delayOf(codeAt(window, i)) >= 0 && !insideNumber(window, i))
                break;
        }
        if (i < segment.size()) {
            if (i + charWidth(window, i) != segment.size() || cut.pauseMs != table.delayOf(codeAt(window, i)))
                std::abort();
        } else if (segment.size() != window.size() || cut.pauseMs != 0) {
            std::abort();
        }
        rebuilt += segment;
        offset += cut.length;
        checkMarks(segment.toString(), dateType);
    }
    if (rebuilt != text.first(offset))
        std::abort();
    return 0;
}
