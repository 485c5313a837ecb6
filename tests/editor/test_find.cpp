#include "editor/find.h"

#include "common/text.h"
#include "fakefindview.h"
#include "support/scriptedprompter.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <optional>

using namespace lumora;
using test::FakeFindView;
using test::ScriptedPrompter;

namespace {

QString rep(const QString& s, int n) { return s.repeated(n); }

// Yields one UTF-16 unit for a code point inside the BMP and a surrogate pair above it, so the
// size of the result is 1 or 2.
QString fromCodePoint(char32_t c) { return QString::fromUcs4(&c, 1); }

const QString kExtA = fromCodePoint(U'\u3400');      // 4 bytes in GB18030, one unit
const QString kBeyond = fromCodePoint(U'\U00020000'); // 4 bytes, a surrogate pair

// The search as it reads when written out window by window, without the skipping of windows the real
// routine does: the window's start is the character at or holding 225 k bytes from the caret, its end the
// last whole character within 250 bytes; P is the window between two spaces on each side; an occurrence
// counts only when it lies inside the window's text.
struct Window {
    // Both bounds are UTF-16 positions in the whole text, and end is exclusive.
    qsizetype start;
    qsizetype end;
};

// Position just behind the character at pos: two units on for a high surrogate with a unit after
// it, otherwise one. pos must be less than h.size().
qsizetype charEnd(QStringView h, qsizetype pos)
{
    return pos + ((QChar::isHighSurrogate(h[pos].unicode()) && pos + 1 < h.size()) ? 2 : 1);
}

bool patternAt(QStringView p, qsizetype i, QStringView w, bool wholeWord)
{
    if (p.sliced(i, w.size()) != w)
        return false;
    if (!wholeWord)
        return true;
    // The four patterns space-W-space, LF-W-space, LF-W-line end and space-W-line end, with the editor's
    // line end '\n' standing for both LF and CR.
    // Only a side of W that is a Latin letter or digit needs its delimiter.
    auto latin = [](QChar c) { return c.isLetterOrNumber() && (c.unicode() < 0x80 || c.script() == QChar::Script_Latin); };
    const QChar before = p[i - 1];
    const QChar after = p[i + w.size()];
    return (!latin(w.front()) || before == u' ' || before == u'\n') && (!latin(w.back()) || after == u' ' || after == u'\n');
}

// The model the tested routine is compared with. It builds each window in turn, starting at the
// caret, and returns the first hit in search direction: the lowest start downward, the highest
// upward. It looks at windows that cannot hold a match too, so it is slow but simple to check
// against the rule.
std::optional<FindMatch> referenceSearch(QStringView h, qsizetype caret, QStringView w, bool wholeWord, bool upward)
{
    if (w.isEmpty())
        return std::nullopt;
    // The caret is turned into a byte offset once, and the windows step from there. Counting from
    // the start of the text would move the edges: with the caret at byte 2 the second window
    // begins at byte 227, not 225.
    const qint64 base = text::gbOffset(h, caret);
    for (qint64 k = 0;; ++k) {
        Window win{};
        if (!upward) {
            // A byte offset inside a character gives the position of that character. After 112
            // two-byte characters, byte 225 is the second byte of character 112, so the window
            // starts at unit 112, which is byte 224.
            win.start = text::utf16PosForGbOffset(h, base + 225 * k);
            // A window starting at the end of the text holds nothing, and later ones would start
            // there too, so this is where the downward loop ends without a match. An empty text
            // leaves here at once.
            if (win.start >= h.size())
                return std::nullopt;
            win.end = win.start + text::prefixForBytes(h.sliced(win.start), 250);
        } else {
            // Upward the windows are laid out from their ends: the first ends at the caret, and
            // each further one 225 bytes earlier. Reaching byte 0 or less means no text is left
            // before it.
            const qint64 endByte = base - 225 * k;
            if (endByte <= 0)
                return std::nullopt;
            win.end = text::utf16PosForGbOffset(h, endByte);
            // The position found lies before endByte when endByte falls inside a character. The
            // end then moves behind that character so that it belongs to the window whole,
            // matching the downward rule for the window's start.
            if (text::gbOffset(h, win.end) < endByte)
                win.end = charEnd(h, win.end);
            // Measured from the rounded end, not from endByte, so the 250 bytes include the whole
            // last character. Near the start of the text the window is shortened to begin at byte
            // 0.
            const qint64 startByte = std::max<qint64>(0, text::gbOffset(h, win.end) - 250);
            win.start = text::utf16PosForGbOffset(h, startByte);
            // Here rounding goes the other way: a character cut by startByte is left out, because
            // taking it in would make the window longer than 250 bytes.
            if (text::gbOffset(h, win.start) < startByte)
                win.start = charEnd(h, win.start);
        }
        const QString p = QStringLiteral("  ") + h.sliced(win.start, win.end - win.start).toString() + QStringLiteral("  ");
        // Negative when the search text is longer than the window, in which case neither loop
        // below runs. Bounding the start this way also keeps a search text with a leading or
        // trailing space from matching the padding.
        const qsizetype last = (win.end - win.start) - w.size(); // the last start inside the window's text
        if (!upward) {
            for (qsizetype i = 0; i <= last; ++i)
                if (patternAt(p, i + 2, w, wholeWord))
                    return FindMatch{win.start + i, w.size()};
        } else {
            // Starting from the last possible position makes the first hit the occurrence nearest
            // to the caret, for example 4 rather than 0 in "cat cat x" searched from the end.
            for (qsizetype i = last; i >= 0; --i)
                if (patternAt(p, i + 2, w, wholeWord))
                    return FindMatch{win.start + i, w.size()};
        }
    }
}

std::optional<FindMatch> search(QStringView h, qsizetype caret, QStringView w, bool wholeWord, bool upward)
{
    return upward ? findtext::searchUp(h, caret, w, wholeWord) : findtext::searchDown(h, caret, w, wholeWord);
}

} // namespace

// Windows of 250 bytes stepping 225: a text of up to 26 bytes is found wherever it lies, a longer one only
// inside one window. Bytes are GB18030 ones, and a window never starts or ends inside a character.
TEST(FindWindows, WhatEachWindowHolds)
{
    struct Case {
        const char* what;
        QString text;
        qsizetype caret;
        QString w;
        bool upward;
        std::optional<qsizetype> found; // the unit position of the match
    };
    // 26 is the longest text found at any position: a start can lie at most 224 bytes into a
    // window before the next window begins, and 224 + 26 = 250 still fits. With 27 bytes at offset
    // 224 the first window misses the last byte and the second, from 225, misses the first.
    const QString b26 = rep(QStringLiteral("b"), 26);
    const QString b27 = rep(QStringLiteral("b"), 27);
    const QString a224 = rep(QStringLiteral("a"), 224);
    const QString zhong112 = rep(QStringLiteral("中"), 112); // 224 bytes
    // The upward pair mirrors this: with the caret at byte 251 the first window covers bytes 1 to
    // 251 and the second ends at byte 26. A 26-byte text at the start fits the second window,
    // while a 27-byte one loses its first byte in the first window and its last in the second.
    const Case cases[] = {
        {"26 units across the first window's end", a224 + b26 + QStringLiteral("a"), 0, b26, false, 224},
        {"27 units across the first window's end", a224 + b27 + QStringLiteral("a"), 0, b27, false, std::nullopt},
        {"27 units from the second window's start", a224 + QStringLiteral("a") + b27, 0, b27, false, 225},
        {"a window steps 225 bytes from the caret, not from the text's start", QStringLiteral("xx") + a224 + b27, 2,
         b27, false, std::nullopt},
        {"the second window starts in the middle of a character: that character belongs to it",
         zhong112 + rep(QStringLiteral("文"), 14) + QStringLiteral("a"), 0, rep(QStringLiteral("文"), 14), false, 112},
        {"Extension A counts four bytes: 56 of them fill 224", rep(kExtA, 56) + b27, 0, b27, false, std::nullopt},
        {"as two bytes they would have left the text inside the first window",
         rep(QStringLiteral("中"), 56) + b27, 0, b27, false, 56},
        {"a pair beyond the BMP counts four bytes", rep(kBeyond, 56) + b27, 0, b27, false, std::nullopt},
        {"a pair beyond the BMP is found as one character",
         QStringLiteral("中文") + kBeyond + QStringLiteral("a") + kBeyond, 0, kBeyond + QStringLiteral("a"), false, 2},
        {"longer than one window: never found", rep(QStringLiteral("b"), 251), 0, rep(QStringLiteral("b"), 251), false,
         std::nullopt},
        {"upward: 26 units across the first window's start", b26 + a224 + QStringLiteral("a"), 251, b26, true, 0},
        {"upward: 27 units across the window's start", b27 + a224, 251, b27, true, std::nullopt},
        {"upward: only text before the caret", QStringLiteral("cat cat"), 5, QStringLiteral("cat"), true, 0},
        {"upward: the occurrence that ends nearest to the caret", QStringLiteral("cat cat x"), 9,
         QStringLiteral("cat"), true, 4},
        {"a search text beginning with a space never matches the padding", QStringLiteral("a b"), 0,
         QStringLiteral(" a"), false, std::nullopt},
        {"a search text ending with a space never matches the padding upward", QStringLiteral("a b"), 3,
         QStringLiteral("b "), true, std::nullopt},
        {"a match far behind the caret, past many windows", rep(QStringLiteral("中a"), 100000) + QStringLiteral("cat"),
         0, QStringLiteral("cat"), false, 200000},
        {"a match far before the caret, past many windows", QStringLiteral("cat") + rep(QStringLiteral("中a"), 100000),
         200003, QStringLiteral("cat"), true, 0},
    };
    for (const Case& c : cases) {
        const std::optional<FindMatch> got = search(c.text, c.caret, c.w, false, c.upward);
        // A mismatch ends the test here, so the checks below read c.found only when both sides
        // hold a value.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->start, *c.found) << c.what;
            EXPECT_EQ(got->length, c.w.size()) << c.what;
        }
    }
}

TEST(FindWindows, WholeWords)
{
    struct Case {
        const char* what;
        QString text;
        bool upward;
        std::optional<qsizetype> found;
    };
    // In the last case 246 letters and a space put "cat" at units 247 to 249, and the window ends
    // at 250. The "s" behind it lies outside the window, so the padding stands after "cat" and it
    // counts as a whole word.
    const Case cases[] = {
        {"at a line's start, a space after it", QStringLiteral("x\ncat y"), false, 2},
        {"at a line's end, a space before it", QStringLiteral("x cat\ny"), false, 2},
        {"alone on a line", QStringLiteral("x\ncat\ny"), false, 2},
        {"at the text's start and end: the window's edges", QStringLiteral("cat"), false, 0},
        {"not before a comma", QStringLiteral("a cat, b"), false, std::nullopt},
        {"not inside cats", QStringLiteral("a cats b"), false, std::nullopt},
        {"not after a tab", QStringLiteral("a\tcat b"), false, std::nullopt},
        {"the whole one after a part of a word", QStringLiteral("cats cat"), false, 5},
        {"upward: the whole one before a part of a word", QStringLiteral("cat cats"), true, 0},
        {"upward: at a line's start", QStringLiteral("a\ncat b"), true, 2},
        {"Chinese text does not delimit", QStringLiteral("中cat文"), false, std::nullopt},
        {"the end of a window delimits like its padding", rep(QStringLiteral("a"), 246) + QStringLiteral(" cats"), false,
         247},
    };
    for (const Case& c : cases) {
        // The caret goes to the end of the text for an upward search and to 0 for a downward one,
        // so the first window begins at the far side of the text in either direction.
        const std::optional<FindMatch> got =
            search(c.text, c.upward ? c.text.size() : 0, QStringLiteral("cat"), true, c.upward);
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->start, *c.found) << c.what;
        }
    }
}

TEST(FindWindows, WholeWordsAreLatinWordsSoChineseIsFoundAsItStands)
{
    struct Case {
        const char* what;
        QString text;
        QString w;
        bool upward;
        std::optional<qsizetype> found;
    };
    const Case cases[] = {
        {"Chinese inside a sentence", QStringLiteral("欢迎光临本店。"), QStringLiteral("光临"), false, 2},
        {"Chinese, upward", QStringLiteral("欢迎光临本店。"), QStringLiteral("光临"), true, 2},
        {"Chinese with punctuation", QStringLiteral("今天，特价！"), QStringLiteral("特价！"), false, 3},
        {"a Latin start needs its delimiter", QStringLiteral("买iPhone手机"), QStringLiteral("Phone手机"), false,
         std::nullopt},
        {"a Latin start after a blank, a Chinese end", QStringLiteral("买 iPhone手机"), QStringLiteral("iPhone手机"),
         false, 2},
        {"a Latin end needs its delimiter", QStringLiteral("第5号"), QStringLiteral("第5"), false, std::nullopt},
        {"an accented letter is Latin: it needs its delimiter", QStringLiteral("un café, noir"), QStringLiteral("café"),
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<FindMatch> got = search(c.text, c.upward ? c.text.size() : 0, c.w, true, c.upward);
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->start, *c.found) << c.what;
        }
    }
}

// The routine skips windows that cannot hold the next occurrence; it must find exactly what a window by
// window search finds, on texts mixing one, two and four byte characters, both directions, plain and whole.
TEST(FindWindows, SameAsWindowByWindowSearch)
{
    // Widths of one, two and four bytes are mixed so that window edges often fall inside
    // characters. Spaces and line breaks provide word delimiters, and the short letter pieces make
    // repeated and partial matches likely.
    static const QString kPool[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
                                    QStringLiteral("\n"), QStringLiteral("中"), QStringLiteral("文"),
                                    QStringLiteral("，"), kExtA, kBeyond, QStringLiteral("ab"), QStringLiteral("a b")};
    // The constant seed gives the same texts on each run, so the round number in a failure message
    // is enough to reproduce it.
    QRandomGenerator rng(1234);
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        QString h;
        const int pieces = int(rng.bounded(50, 900));
        for (int i = 0; i < pieces; ++i)
            h += kPool[rng.bounded(int(std::size(kPool)))];
        // A search text cut from the text itself (whole characters), of a few to a few hundred bytes.
        qsizetype from = rng.bounded(int(h.size()));
        // A cut between the halves of a surrogate pair would not be a character boundary, so the
        // start moves back to the high half.
        if (from > 0 && QChar::isLowSurrogate(h[from].unicode()))
            --from;
        // Half of the rounds use up to 4 units, which occur often. The others allow up to 140
        // units, which can exceed the 26 bytes found at any position and even the 250 bytes of a
        // whole window, so "not found" because of window edges is covered as well.
        const qsizetype maxUnits = std::min<qsizetype>(h.size() - from, rng.bounded(2) ? 4 : 140);
        qsizetype len = 1 + rng.bounded(int(maxUnits));
        // The end moves forward over the low half of a pair. There is room for it, since from +
        // len is still below the size of the text.
        if (from + len < h.size() && QChar::isLowSurrogate(h[from + len].unicode()))
            ++len;
        const QString w = h.sliced(from, len);
        for (int probe = 0; probe < 4; ++probe) {
            // The upper bound of bounded() is exclusive, so the + 1 lets the caret also stand
            // behind the last character.
            qsizetype caret = rng.bounded(int(h.size()) + 1);
            if (caret > 0 && caret < h.size() && QChar::isLowSurrogate(h[caret].unicode()))
                --caret;
            for (const bool upward : {false, true})
                for (const bool whole : {false, true}) {
                    const auto want = referenceSearch(h, caret, w, whole, upward);
                    const auto got = search(h, caret, w, whole, upward);
                    // Counts the model's hits, not the tested routine's. Without this count, a
                    // comparison in which both sides nearly always return nothing would pass and
                    // prove little.
                    found += want.has_value();
                    ASSERT_EQ(got, want) << "round " << round << " caret " << caret << " upward " << upward
                                         << " whole " << whole << " w " << w.toStdString();
                }
        }
    }
    EXPECT_GT(found, 1000); // the cases found something often enough to mean anything
}

TEST(FindText, LowerTurnsOnlyAsciiCapitals)
{
    // Accented, Greek and full-width capitals must come back unchanged. A locale-aware or Unicode
    // lowering would alter them and make the search treat more texts as equal.
    EXPECT_EQ(findtext::lower(QStringLiteral("ABC xyz ÄÖ ＡＢ 中文 Ω")), QStringLiteral("abc xyz ÄÖ ＡＢ 中文 Ω"));

    // Every UTF-16 unit once, then again from an odd position: the text is lowered in runs, so each unit
    // is seen at every place of a run and in the rest after the last run.
    for (const qsizetype shift : {0, 7}) {
        // The 7 leading capitals shift each unit to another place relative to the start of the
        // text, and they are checked as well: each X must come out as x.
        QString all;
        for (int u = 0; u < shift; ++u)
            all += QLatin1Char('X');
        for (int u = 0; u <= 0xFFFF; ++u)
            all += QChar(char16_t(u));
        const QString lowered = findtext::lower(all);
        // Equal sizes are required before the loop indexes both strings. Replacing also relies on
        // it, because positions found in lowered text are used in the original.
        ASSERT_EQ(lowered.size(), all.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            const char16_t u = all.at(i).unicode();
            const char16_t expected = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
            ASSERT_EQ(int(lowered.at(i).unicode()), int(expected)) << "unit " << int(u) << " at " << i;
        }
    }
}

TEST(FindText, NotFoundMessages)
{
    // The two wordings differ by one space: it stands after the closing quote for a downward
    // search and is missing for an upward one.
    EXPECT_EQ(Find::notFoundText(QStringLiteral("abc"), false), QStringLiteral("\"abc\" 没有找到。"));
    EXPECT_EQ(Find::notFoundText(QStringLiteral("abc"), true), QStringLiteral("\"abc\"没有找到。"));
}

namespace {

// One call of step: the text, selection and options before it, and the text, selection and message
// expected after it. A null r means that there is no replacement text, so the step moves on
// without changing the body.
struct StepCase {
    const char* what;
    QString text;
    qsizetype selStart;
    qsizetype selLength;
    FindOptions options;
    QString w;
    QString r;
    // After one step:
    QString text2;
    qsizetype selStart2;
    qsizetype selLength2;
    QString message; // the not-found box, empty when a match was found
};

// Four booleans in a row are easy to swap: the order is from the top, upward, case-sensitive,
// whole word.
FindOptions opts(bool fromTop, bool upward, bool caseSensitive, bool wholeWord)
{
    return FindOptions{fromTop, upward, caseSensitive, wholeWord};
}

} // namespace

TEST(FindStep, OneStepOfFindOrReplace)
{
    const FindOptions plain = opts(false, false, false, false);
    const FindOptions cased = opts(false, false, true, false);
    const FindOptions up = opts(false, true, false, false);
    const StepCase cases[] = {
        {"ignoring case, ABC finds abc", QStringLiteral("x abc"), 0, 0, plain, QStringLiteral("ABC"), {},
         QStringLiteral("x abc"), 2, 3, {}},
        {"case-sensitive, ABC does not find abc", QStringLiteral("x abc"), 0, 0, cased, QStringLiteral("ABC"), {},
         QStringLiteral("x abc"), 0, 0, QStringLiteral("\"ABC\" 没有找到。")},
        {"ignoring case, the replacement is inserted in small letters", QStringLiteral("abc abc"), 0, 3, plain,
         QStringLiteral("ABC"), QStringLiteral("XYZ"), QStringLiteral("xyz abc"), 4, 3, {}},
        {"case-sensitive, a selection equal but for case is still replaced", QStringLiteral("abc ABC"), 0, 3, cased,
         QStringLiteral("ABC"), QStringLiteral("XyZ"), QStringLiteral("XyZ ABC"), 4, 3, {}},
        {"a selection that is not the search text is not replaced", QStringLiteral("abd abc"), 0, 3, plain,
         QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("abd abc"), 4, 3, {}},
        {"no replacement text: the match is only skipped", QStringLiteral("cat cat"), 0, 3, plain,
         QStringLiteral("cat"), {}, QStringLiteral("cat cat"), 4, 3, {}},
        {"the last match skipped: not found, the selection stays", QStringLiteral("cat cat"), 4, 3, plain,
         QStringLiteral("cat"), {}, QStringLiteral("cat cat"), 4, 3, QStringLiteral("\"cat\" 没有找到。")},
        {"from the top: the caret to the start, nothing replaced", QStringLiteral("cat cat"), 4, 3,
         opts(true, false, false, false), QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("cat cat"), 0,
         3, {}},
        {"downward after a replacement holding the search text", QStringLiteral("cat cat"), 0, 3, plain,
         QStringLiteral("cat"), QStringLiteral("cats"), QStringLiteral("cats cat"), 5, 3, {}},
        {"the replacement of the last match: not found, the caret behind it", QStringLiteral("a cat"), 2, 3, plain,
         QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("a dog"), 5, 0,
         QStringLiteral("\"cat\" 没有找到。")},
        {"upward after a replacement holding the search text", QStringLiteral("cat cat"), 4, 3, up,
         QStringLiteral("cat"), QStringLiteral("xcatx"), QStringLiteral("cat xcatx"), 0, 3, {}},
        {"upward, the current match is not skipped: only text before it is searched", QStringLiteral("cat cat"), 4, 3,
         up, QStringLiteral("cat"), {}, QStringLiteral("cat cat"), 0, 3, {}},
        {"upward not found: no space before the message", QStringLiteral("a cat"), 1, 0, up, QStringLiteral("cat"),
         {}, QStringLiteral("a cat"), 1, 0, QStringLiteral("\"cat\"没有找到。")},
        {"the message holds the lowered search text", QStringLiteral("xyz"), 0, 0, plain, QStringLiteral("ABC"), {},
         QStringLiteral("xyz"), 0, 0, QStringLiteral("\"abc\" 没有找到。")},
        {"whole words skip cats", QStringLiteral("cats\ncat"), 0, 0, opts(false, false, false, true),
         QStringLiteral("cat"), {}, QStringLiteral("cats\ncat"), 5, 3, {}},
        {"Chinese with Extension A and a pair beyond the BMP",
         QStringLiteral("通知") + kExtA + kBeyond + QStringLiteral("通知"), 0, 2, plain, QStringLiteral("通知"),
         QStringLiteral("公告") + kBeyond, QStringLiteral("公告") + kBeyond + kExtA + kBeyond + QStringLiteral("通知"),
         7, 2, {}},
    };
    for (const StepCase& c : cases) {
        FakeFindView view;
        view.body = c.text;
        view.selStart = c.selStart;
        view.selLength = c.selLength;
        view.opts = c.options;
        ScriptedPrompter prompter;
        Find find(view, prompter);
        find.setReplaceAllActive(true);
        const bool found = find.step(c.w, c.r);
        EXPECT_EQ(view.body, c.text2) << c.what;
        EXPECT_EQ(view.selStart, c.selStart2) << c.what;
        EXPECT_EQ(view.selLength, c.selLength2) << c.what;
        EXPECT_EQ(found, c.message.isEmpty()) << c.what;
        EXPECT_EQ(prompter.texts(test::Box::Plain), c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.what;
        EXPECT_EQ(find.replaceAllActive(), c.message.isEmpty()) << c.what << ": a step that finds nothing clears it";
        EXPECT_TRUE(view.focused) << c.what;
        EXPECT_FALSE(view.opts.fromTop) << c.what << ": from the top clears itself";
    }
}

TEST(FindStep, FromTopIsUsedOnce)
{
    FakeFindView view;
    view.body = QStringLiteral("cat cat cat");
    view.selStart = 8;
    view.selLength = 3;
    view.opts.fromTop = true;
    ScriptedPrompter prompter;
    Find find(view, prompter);
    // The option overrides the selection at 8 and finds the match at 0. Were it still set on the
    // next click, that click would find 0 again instead of 4.
    find.SpeedButton2Click(QStringLiteral("cat"));
    EXPECT_EQ(view.selStart, 0);
    find.SpeedButton2Click(QStringLiteral("cat"));
    EXPECT_EQ(view.selStart, 4) << "the second step goes on from the first match";
}

TEST(FindStep, EmptySearchTextDoesNothing)
{
    FakeFindView view;
    view.body = QStringLiteral("cat cat");
    view.selStart = 0;
    view.selLength = 3;
    view.opts.fromTop = true;
    ScriptedPrompter prompter;
    Find find(view, prompter);
    // Each of the three buttons must return before touching anything: the option stays set and the
    // view gets no focus, though a step with a search text clears the one and sets the other.
    find.SpeedButton2Click({});
    find.SpeedButton3Click({}, QStringLiteral("dog"));
    find.SpeedButton4Click({}, QStringLiteral("dog"));
    EXPECT_EQ(view.body, QStringLiteral("cat cat"));
    EXPECT_EQ(view.selStart, 0);
    EXPECT_EQ(view.selLength, 3);
    EXPECT_TRUE(view.opts.fromTop);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_FALSE(view.focused);
}

namespace {

// What the two ways of running a replacement are compared on. The number of edits is kept because
// it is where they are meant to differ.
struct RunResult {
    QString body;
    qsizetype selStart;
    qsizetype selLength;
    QStringList messages;
    int edits;
    bool fromTop;
};

RunResult stepByStep(FakeFindView view, const QString& w, const QString& r)
{
    ScriptedPrompter prompter;
    Find find(view, prompter);
    find.setReplaceAllActive(true);
    for (int steps = 0; find.replaceAllActive(); ++steps) {
        if (steps > 100000) {
            ADD_FAILURE() << "the step-by-step run did not end";
            break;
        }
        find.step(w, r);
    }
    return {view.body, view.selStart, view.selLength, prompter.texts(test::Box::Plain), view.edits, view.opts.fromTop};
}

RunResult inOneRun(FakeFindView view, const QString& w, const QString& r, qint64* matches = nullptr)
{
    ScriptedPrompter prompter;
    Find find(view, prompter);
    find.SpeedButton4Click(w, r);
    EXPECT_FALSE(find.replaceAllActive());
    if (matches)
        *matches = find.lastRunMatches();
    return {view.body, view.selStart, view.selLength, prompter.texts(test::Box::Plain), view.edits, view.opts.fromTop};
}

} // namespace

// "替换以下" worked out in one pass must leave what repeating the single step leaves: the text, the
// selection, the message; and it is one edit.
TEST(FindReplaceOnward, SameAsRepeatingTheStep)
{
    static const QString kPool[] = {QStringLiteral("cat"), QStringLiteral("Cat"), QStringLiteral("CAT"),
                                    QStringLiteral(" "),   QStringLiteral("\n"),  QStringLiteral("中"),
                                    QStringLiteral("x"),   QStringLiteral(","),   QStringLiteral("s"),
                                    kExtA,                 kBeyond};
    static const QString kW[] = {QStringLiteral("cat"), QStringLiteral("Cat"), QStringLiteral("t c"),
                                 QStringLiteral("中"), QStringLiteral("cat中")};
    static const QString kR[] = {QString(),           QStringLiteral("dog"),   QStringLiteral("cats"),
                                 QStringLiteral("xCATx"), QStringLiteral("中") + kBeyond, QStringLiteral("t c")};
    QRandomGenerator rng(77);
    int replacedRuns = 0;
    for (int round = 0; round < 600; ++round) {
        FakeFindView view;
        const int pieces = int(rng.bounded(0, 400));
        for (int i = 0; i < pieces; ++i)
            view.body += kPool[rng.bounded(int(std::size(kPool)))];
        const quint32 o = rng.bounded(16);
        view.opts = opts(o & 1, o & 2, o & 4, o & 8);
        const QString w = kW[rng.bounded(int(std::size(kW)))];
        const QString r = kR[rng.bounded(int(std::size(kR)))];
        // Start from a caret, or from a selection of one occurrence (in any case).
        view.selStart = rng.bounded(int(view.body.size()) + 1);
        if (view.selStart > 0 && view.selStart < view.body.size() && view.body[view.selStart].isLowSurrogate())
            --view.selStart;
        if (rng.bounded(2)) {
            const qsizetype at = findtext::lower(view.body).indexOf(findtext::lower(w), view.selStart);
            if (at >= 0) {
                view.selStart = at;
                view.selLength = w.size();
            }
        }
        const RunResult want = stepByStep(view, w, r);
        const RunResult got = inOneRun(view, w, r);
        const std::string what = "round " + std::to_string(round) + " options " + std::to_string(o) + " w " +
                                 w.toStdString() + " r " + r.toStdString();
        ASSERT_EQ(got.body, want.body) << what;
        EXPECT_EQ(got.selStart, want.selStart) << what;
        EXPECT_EQ(got.selLength, want.selLength) << what;
        // The run's message puts the count of its replacements (the steps' edits) before the steps' last one.
        QStringList wantMessages = want.messages;
        if (want.edits > 0 && !wantMessages.isEmpty())
            wantMessages.back() = QStringLiteral("已替换 %1 处。\n").arg(want.edits) + wantMessages.back();
        EXPECT_EQ(got.messages, wantMessages) << what;
        EXPECT_EQ(got.fromTop, want.fromTop) << what;
        EXPECT_EQ(got.edits, want.edits > 0 ? 1 : 0) << what << ": the whole run is one edit";
        replacedRuns += want.edits > 1;
    }
    EXPECT_GT(replacedRuns, 100);
}

TEST(FindReplaceOnward, UpwardWithTheSearchTextInTheReplacementEnds)
{
    FakeFindView view;
    view.body = QStringLiteral("cat cat cat");
    view.selStart = view.body.size();
    view.opts.upward = true;
    qint64 matches = 0;
    const RunResult got = inOneRun(view, QStringLiteral("cat"), QStringLiteral("[cat]"), &matches);
    EXPECT_EQ(got.body, QStringLiteral("[cat] [cat] [cat]"));
    EXPECT_EQ(matches, 3);
    EXPECT_EQ(got.selStart, 5) << "the caret behind the last replacement made, the first in the text";
    EXPECT_EQ(got.messages, QStringList{QStringLiteral("已替换 3 处。\n\"cat\"没有找到。")})
        << "what was done first, then that nothing more was found";

    // A run that replaced nothing (an empty replacement walks the matches) says only that.
    EXPECT_EQ(inOneRun(view, QStringLiteral("cat"), QString()).messages, QStringList{QStringLiteral("\"cat\"没有找到。")});
}

namespace {

// Lets a run go on for the given number of calls and then stops it. Each call also checks that the
// progress reported stays between 0 and total.
class StopAfter : public FindProgress {
public:
    explicit StopAfter(int calls) : m_left(calls) {}
    bool proceed(qint64 done, qint64 total) override
    {
        EXPECT_LE(done, total);
        EXPECT_GE(done, 0);
        // The old value is tested before it is lowered: starting from 2, the calls answer true,
        // true, false.
        return m_left-- > 0;
    }

private:
    int m_left;
};

} // namespace

// A run stopped by its progress keeps the replacements made so far, selects the match it stopped at
// (unreplaced), shows no message and is over.
TEST(FindReplaceOnward, StoppedRunKeepsWhatItDid)
{
    struct Case {
        const char* what;
        bool upward;
        QString body;
        qsizetype selStart;
        QString want;
        qsizetype wantSel;
    };
    // Two matches are replaced and the third is left selected. Downward the two longer words move
    // it from 8 to 10; upward the replacements lie behind it, so it keeps its position 4.
    const Case cases[] = {
        {"downward", false, QStringLiteral("cat cat cat cat"), 0, QStringLiteral("dogs dogs cat cat"), 10},
        {"upward", true, QStringLiteral("cat cat cat cat"), 15, QStringLiteral("cat cat dogs dogs"), 4},
    };
    for (const Case& c : cases) {
        FakeFindView view;
        view.body = c.body;
        view.selStart = c.selStart;
        view.opts.upward = c.upward;
        ScriptedPrompter prompter;
        Find find(view, prompter);
        // With an interval of 0 the two granted calls match two replacements, which the expected
        // texts depend on.
        find.setProgressInterval(0);
        StopAfter progress(2);
        find.SpeedButton4Click(QStringLiteral("cat"), QStringLiteral("dogs"), &progress);
        EXPECT_EQ(view.body, c.want) << c.what;
        EXPECT_EQ(view.selStart, c.wantSel) << c.what;
        // The selection has the length of "cat", not of "dogs", which shows that the match it
        // stopped at was not replaced.
        EXPECT_EQ(view.selLength, 3) << c.what;
        EXPECT_EQ(view.edits, 1) << c.what;
        EXPECT_TRUE(prompter.shown().empty()) << c.what;
        EXPECT_FALSE(find.replaceAllActive()) << c.what;
    }
}
