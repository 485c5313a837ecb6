#include "editor/find.h"

#include "common/prompter.h"
#include "common/text.h"
#include "editor/texts.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace lumora {

namespace findtext {

namespace {

// The GB18030 length of the character at i of s and how many units it takes (2 for a surrogate pair).
inline int charBytesAt(QStringView s, qsizetype i, qsizetype* units)
{
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *units = 2;
        return 4;
    }
    *units = 1;
    return text::gbLength(char32_t(u));
}

// The length of the character that ends at i (exclusive) of s.
inline int charBytesBefore(QStringView s, qsizetype i, qsizetype* units)
{
    const char16_t u = s[i - 1].unicode();
    if (QChar::isLowSurrogate(u) && i >= 2 && QChar::isHighSurrogate(s[i - 2].unicode())) {
        *units = 2;
        return 4;
    }
    *units = 1;
    return text::gbLength(char32_t(u));
}

inline bool isWordDelimiter(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n'); }

// A position in the text with its distance in bytes from the caret, walked forward (downward search) or
// back (upward search), so that the whole search costs one pass over the text it covers.
struct ForwardCursor {
    QStringView h;
    qsizetype unit = 0;
    qint64 bytes = 0;

    // To the character that starts at or contains the byte distance target.
    void advanceTo(qint64 target)
    {
        while (unit < h.size()) {
            qsizetype units = 1;
            const int len = charBytesAt(h, unit, &units);
            if (bytes + len > target)
                break;
            bytes += len;
            unit += units;
        }
    }
    // To the unit position pos (never inside a pair: pos starts an occurrence), in one sum.
    void advanceToUnit(qsizetype pos)
    {
        if (pos > unit) {
            bytes += text::gbOffset(h.sliced(unit, pos - unit), pos - unit);
            unit = pos;
        }
    }
    // Back to the character that starts at or contains the byte distance target, when it lies behind.
    void retreatTo(qint64 target)
    {
        while (bytes > target && unit > 0) {
            qsizetype units = 1;
            bytes -= charBytesBefore(h, unit, &units);
            unit -= units;
        }
    }
};

struct BackwardCursor {
    QStringView h;
    qsizetype unit = 0; // a window's end
    qint64 bytes = 0;   // bytes between unit and the caret

    // Back to the end of the character that ends at or contains the byte distance target, so that a
    // character cut by the window's end belongs to the window.
    void retreatTo(qint64 target)
    {
        while (unit > 0) {
            qsizetype units = 1;
            const int len = charBytesBefore(h, unit, &units);
            if (bytes + len > target)
                break;
            bytes += len;
            unit -= units;
        }
    }
    void retreatToUnit(qsizetype pos)
    {
        if (pos < unit) {
            bytes += text::gbOffset(h.sliced(pos, unit - pos), unit - pos);
            unit = pos;
        }
    }
    // Forward to the window end of the byte distance target, when it lies ahead (nearer the caret).
    void advanceTo(qint64 target)
    {
        while (bytes > target && unit < h.size()) {
            qsizetype units = 1;
            bytes -= charBytesAt(h, unit, &units);
            unit += units;
        }
    }
};

// The end of the window of at most kWindowBytes that starts at start.
qsizetype windowEnd(QStringView h, qsizetype start)
{
    qsizetype end = start;
    int bytes = 0;
    while (end < h.size()) {
        qsizetype units = 1;
        const int len = charBytesAt(h, end, &units);
        if (bytes + len > kWindowBytes)
            break;
        bytes += len;
        end += units;
    }
    return end;
}

// The start of the window of at most kWindowBytes that ends at end.
qsizetype windowStart(QStringView h, qsizetype end)
{
    qsizetype start = end;
    int bytes = 0;
    while (start > 0) {
        qsizetype units = 1;
        const int len = charBytesBefore(h, start, &units);
        if (bytes + len > kWindowBytes)
            break;
        bytes += len;
        start -= units;
    }
    return start;
}

// Whole words are Latin words: Chinese is written without blanks between its words, so a search text
// that begins or ends with a Chinese character needs no delimiter on that side.
inline bool isLatinWordChar(QChar c)
{
    return c.isLetterOrNumber() && (c.unicode() < 0x80 || c.script() == QChar::Script_Latin);
}

// Whether the occurrence at i of the window [ws, we) is a whole word; the padding of the window makes
// its edges delimiters. Only an edge of the search text that is a Latin letter or digit is tested.
bool isWholeWordAt(QStringView h, qsizetype ws, qsizetype we, qsizetype i, qsizetype len)
{
    const bool before = i == ws || !isLatinWordChar(h[i]) || isWordDelimiter(h[i - 1]);
    const bool after = i + len == we || !isLatinWordChar(h[i + len - 1]) || isWordDelimiter(h[i + len]);
    return before && after;
}

// The first qualifying occurrence of w wholly inside [ws, we), or -1.
qsizetype firstInWindow(QStringView h, qsizetype ws, qsizetype we, QStringView w, bool wholeWord)
{
    const QStringView x = h.sliced(ws, we - ws);
    for (qsizetype from = 0;;) {
        const qsizetype i = x.indexOf(w, from);
        if (i < 0)
            return -1;
        if (!wholeWord || isWholeWordAt(h, ws, we, ws + i, w.size()))
            return ws + i;
        from = i + 1;
    }
}

// The qualifying occurrence of w wholly inside [ws, we) that ends last, or -1.
qsizetype lastInWindow(QStringView h, qsizetype ws, qsizetype we, QStringView w, bool wholeWord)
{
    const QStringView x = h.sliced(ws, we - ws);
    if (x.size() < w.size())
        return -1;
    for (qsizetype from = x.size() - w.size();;) {
        const qsizetype i = x.lastIndexOf(w, from);
        if (i < 0)
            return -1;
        if (!wholeWord || isWholeWordAt(h, ws, we, ws + i, w.size()))
            return ws + i;
        if (i == 0)
            return -1;
        from = i - 1;
    }
}

} // namespace

void lowerInPlace(QString& s)
{
    // Without a branch: a find step lowers the whole text of the editor.
    text::mapUnits(s, [](char16_t c) { return char16_t(c + (char16_t(c - u'A') < 26 ? u'a' - u'A' : 0)); });
}

QString lower(QStringView s)
{
    QString out = s.toString();
    lowerInPlace(out);
    return out;
}

std::optional<FindMatch> searchDown(QStringView h, qsizetype caret, QStringView w, bool wholeWord)
{
    caret = std::clamp<qsizetype>(caret, 0, h.size());
    const qint64 wBytes = text::gbOffset(w, w.size());
    if (w.isEmpty() || wBytes > kWindowBytes)
        return std::nullopt;

    // Window k holds the text from the character at 225 k bytes past the caret. Windows that cannot hold
    // the next occurrence of w are skipped unlooked-at: they end before it does, so they hold none.
    ForwardCursor cur{h, caret, 0};
    for (qint64 k = 0;; ++k) {
        cur.advanceTo(k * kWindowStep);
        if (cur.unit >= h.size())
            return std::nullopt; // every further window is empty
        const qsizetype q = h.indexOf(w, cur.unit);
        if (q < 0)
            return std::nullopt;
        ForwardCursor at = cur;
        at.advanceToUnit(q);
        // A window ends at most kWindowBytes past its nominal start.
        const qint64 first = (at.bytes + wBytes - kWindowBytes) / kWindowStep;
        if (first > k) {
            // That window starts less than a window before the occurrence: walk back to it from there.
            k = first;
            at.retreatTo(k * kWindowStep);
            cur = at;
        }
        const qsizetype ws = cur.unit;
        const qsizetype we = windowEnd(h, ws);
        const qsizetype found = firstInWindow(h, ws, we, w, wholeWord);
        if (found >= 0)
            return FindMatch{found, w.size()};
    }
}

std::optional<FindMatch> searchUp(QStringView h, qsizetype caret, QStringView w, bool wholeWord)
{
    caret = std::clamp<qsizetype>(caret, 0, h.size());
    const qint64 wBytes = text::gbOffset(w, w.size());
    if (w.isEmpty() || wBytes > kWindowBytes)
        return std::nullopt;

    // Window k holds the text up to the character at 225 k bytes before the caret.
    BackwardCursor cur{h, caret, 0};
    for (qint64 k = 0;; ++k) {
        cur.retreatTo(k * kWindowStep);
        if (cur.unit < w.size())
            return std::nullopt; // every further window is too short
        const qsizetype q = h.first(cur.unit).lastIndexOf(w);
        if (q < 0)
            return std::nullopt;
        BackwardCursor at = cur;
        at.retreatToUnit(q);
        const qint64 first = (at.bytes - kWindowBytes) / kWindowStep;
        if (first > k) {
            k = first;
            at.advanceTo(k * kWindowStep);
            cur = at;
        }
        const qsizetype we = cur.unit;
        const qsizetype ws = windowStart(h, we);
        const qsizetype found = lastInWindow(h, ws, we, w, wholeWord);
        if (found >= 0)
            return FindMatch{found, w.size()};
    }
}

} // namespace findtext

Find::Find(FindView& view, Prompter& prompter) : m_view(view), m_prompter(prompter) {}

QString Find::notFoundText(const QString& w, bool upward) { return editortexts::notFound(w, upward); }

void Find::SpeedButton2Click(const QString& w)
{
    if (!w.isEmpty())
        step(w, QString());
}

void Find::SpeedButton3Click(const QString& w, const QString& r)
{
    if (!w.isEmpty())
        step(w, r);
}

namespace {

// The search text and the replacement as a step uses them: small letters unless case-sensitive.
struct Prepared {
    QString w;
    QString r;
};

Prepared prepare(const FindOptions& o, const QString& w, const QString& r)
{
    if (o.caseSensitive)
        return {w, r};
    return {findtext::lower(w), r.isEmpty() ? r : findtext::lower(r)};
}

// Whether a selected text is the current match: equal to w ignoring case, also in case-sensitive mode.
bool isCurrentMatch(QStringView selected, QStringView w)
{
    return selected.size() == w.size() && findtext::lower(selected) == findtext::lower(w);
}

} // namespace

bool Find::step(const QString& typedW, const QString& typedR)
{
    if (typedW.isEmpty())
        return false;
    const FindOptions o = m_view.options();
    if (o.fromTop) {
        m_view.setCaret(0);
        m_view.clearFromTop();
    }
    const Prepared p = prepare(o, typedW, typedR);

    // The current match is replaced; an upward search then goes on from the start of the inserted text,
    // so that a replacement holding the search text is not found again.
    std::optional<qsizetype> upFrom;
    if (!p.r.isEmpty() && isCurrentMatch(m_view.selectedText(), p.w)) {
        const qsizetype at = m_view.selectionStart();
        m_view.replaceSelection(p.r);
        upFrom = at;
    }

    QString h = m_view.text();
    if (!o.caseSensitive)
        findtext::lowerInPlace(h);
    std::optional<FindMatch> match;
    if (o.upward) {
        match = findtext::searchUp(h, upFrom.value_or(m_view.selectionStart()), p.w, o.wholeWord);
    } else {
        qsizetype c = m_view.selectionStart();
        if (isCurrentMatch(m_view.selectedText(), p.w))
            c += p.w.size();
        match = findtext::searchDown(h, c, p.w, o.wholeWord);
    }

    if (match) {
        m_view.selectMatch(*match);
        return true;
    }
    m_prompter.plain(notFoundText(p.w, o.upward));
    m_replaceAllActive = false;
    m_view.focusEditor();
    return false;
}

void Find::SpeedButton4Click(const QString& typedW, const QString& typedR, FindProgress* progress)
{
    m_lastRunMatches = 0;
    if (typedW.isEmpty())
        return;
    m_replaceAllActive = true;

    // The step-by-step run, worked out on the text as it was: a downward step searches only the text
    // behind the replacement it inserted and an upward step only the text before it, which no earlier
    // step has changed. So every match is searched in the original text, and the replacements are made
    // at the end, in one edit.
    const FindOptions o = m_view.options();
    const QString original = m_view.text();
    qsizetype selStart = std::clamp<qsizetype>(m_view.selectionStart(), 0, original.size());
    qsizetype selLength = std::clamp<qsizetype>(m_view.selectionLength(), 0, original.size() - selStart);
    if (o.fromTop) {
        selStart = 0;
        selLength = 0;
        m_view.clearFromTop();
    }
    const Prepared p = prepare(o, typedW, typedR);
    const QString h = o.caseSensitive ? original : findtext::lower(original);
    const bool replacing = !p.r.isEmpty();

    // The spans of the original text replaced, in the order the steps replace them.
    std::vector<FindMatch> replaced;
    qsizetype pos = selStart;
    if (isCurrentMatch(QStringView(original).sliced(selStart, selLength), p.w)) {
        if (replacing)
            replaced.push_back({selStart, selLength});
        if (!o.upward)
            pos = selStart + selLength;
    }

    std::optional<FindMatch> current; // the match the last step found and selected
    bool stopped = false;
    QElapsedTimer sinceReport;
    sinceReport.start();
    for (;;) {
        const std::optional<FindMatch> next = o.upward ? findtext::searchUp(h, pos, p.w, o.wholeWord)
                                                       : findtext::searchDown(h, pos, p.w, o.wholeWord);
        if (!next)
            break;
        ++m_lastRunMatches;
        current = next;
        pos = o.upward ? next->start : next->start + next->length;
        if (progress && sinceReport.elapsed() >= m_progressIntervalMs) {
            sinceReport.restart();
            const qint64 done = o.upward ? qint64(selStart - pos) : qint64(pos - selStart);
            const qint64 total = o.upward ? qint64(selStart) : qint64(h.size() - selStart);
            if (!progress->proceed(done, total)) {
                // The step that found this match ends the run: it stays selected and unreplaced.
                stopped = true;
                break;
            }
        }
        if (replacing)
            replaced.push_back(*next);
    }
    m_replaceAllActive = false; // found nothing more, or stopped: the run is over either way
    if (o.upward)
        std::reverse(replaced.begin(), replaced.end());

    // The selection the run leaves, in the original text's positions; then moved by the replacements
    // before it.
    FindMatch selection{selStart, selLength};
    bool behindReplacement = false;
    if (!stopped && replacing && (current || !replaced.empty())) {
        // The last step replaced the match before it and found nothing more: the caret behind that
        // replacement, which is the last one made (the lowest one upward).
        selection = o.upward ? replaced.front() : replaced.back();
        behindReplacement = true;
    } else if (current) {
        selection = *current;
    }
    const qsizetype delta = p.r.size() - p.w.size();
    const auto before = std::lower_bound(replaced.begin(), replaced.end(), selection.start,
                                         [](const FindMatch& m, qsizetype v) { return m.start < v; });
    selection.start += delta * qsizetype(before - replaced.begin());
    if (behindReplacement)
        selection = FindMatch{selection.start + p.r.size(), 0};

    if (replaced.empty()) {
        if (selection.length > 0)
            m_view.selectMatch(selection);
        else
            m_view.setCaret(selection.start);
    } else {
        const qsizetype from = replaced.front().start;
        const qsizetype to = replaced.back().start + replaced.back().length;
        QString middle;
        middle.reserve(std::max<qsizetype>(0, (to - from) + delta * qsizetype(replaced.size())));
        qsizetype at = from;
        for (const FindMatch& m : replaced) {
            middle += QStringView(original).sliced(at, m.start - at);
            middle += p.r;
            at = m.start + m.length;
        }
        m_view.replaceRange(from, to - from, middle, selection);
    }

    if (!stopped) {
        // A run that replaced says so first: the not-found text alone reads as a failure.
        const QString notFound = notFoundText(p.w, o.upward);
        m_prompter.plain(replaced.empty() ? notFound
                                          : editortexts::replacedThenNotFound(qsizetype(replaced.size()), notFound));
        m_view.focusEditor();
    }
}

} // namespace lumora
