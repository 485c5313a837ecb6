// The editor's text apart from the pieces long lines are held in: what comes back out, the positions
// both ways, edits next to the soft breaks (typing, Enter, emptying a piece, undo), copy, cut and paste.
#include "common/ui/memotext.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;

namespace {

// A line of n characters without a break: Chinese with its punctuation, Latin words and a character
// beyond the BMP, so that pieces are cut after marks, between words and next to surrogate pairs.
QString longLine(qsizetype n, const QString& phrase = QStringLiteral("各位顾客，欢迎光临本商场𠀀今日特价Welcome "))
{
    QString s;
    while (s.size() < n)
        s += phrase;
    s.truncate(n);
    if (s.back().isHighSurrogate())
        s.chop(1);
    return s;
}

// What the editor gives back, with its block ends as line ends.
QString textOf(const QPlainTextEdit& memo) { return memotext::plainText(memo.document()); }

TEST(MemoText, TextComesBackAsItWasPutIn)
{
    // No separators inside a line: 𠀀 repeated, and a Latin letter with combining marks, where a cut at
    // the piece length falls inside a character.
    const QString surrogates = longLine(20000, QStringLiteral("𠀀"));
    const QString marks = longLine(20000, QStringLiteral("e\u0301\u0302\u0303"));
    // Line ends at every place of a run of the text's line-end scan, and in its rest.
    QString lines;
    for (int n = 0; n < 70; ++n)
        lines += QString(n, QChar(u'行')) + QLatin1Char('\n');
    const struct {
        const char* name;
        QString text;
        bool pieces;
    } cases[] = {
        {"short lines", QStringLiteral("第一行\n第二行\n"), false},
        {"lines of every length up to 69", lines, false},
        {"a line just at the limit", longLine(memotext::kLongLine), false},
        {"one long line", longLine(100000), true},
        {"long lines between short ones, no last line end",
         QStringLiteral("开头\n") + longLine(30000) + QStringLiteral("\n中间\n\n") + longLine(9000), true},
        {"surrogate pairs only", surrogates, true},
        {"combining marks only", marks, true},
        {"no-break spaces are kept", longLine(10000, QStringLiteral("甲\u00a0乙 ")), true},
    };
    for (const auto& c : cases) {
        QPlainTextEdit memo;
        memotext::setText(&memo, c.text);
        EXPECT_EQ(textOf(memo), c.text) << c.name;
        EXPECT_EQ(memotext::length(memo.document()), c.text.size()) << c.name;
        EXPECT_EQ(memotext::hasPieces(memo.document()), c.pieces) << c.name;
        EXPECT_FALSE(memo.document()->isModified()) << c.name;
        EXPECT_FALSE(memo.document()->isUndoAvailable()) << c.name << ": the pieces cannot be undone";
        for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_LE(b.length() - 1, memotext::kLongLine) << c.name << ": a piece at " << b.position();
            if (memotext::continuesLine(b) && b.length() > 1) {
                const QChar first = b.text().at(0);
                EXPECT_FALSE(first.isLowSurrogate() || first.isMark()) << c.name << ": cut inside a character";
            }
        }
    }
}

TEST(MemoText, BothSeparatorsBecomeLineEndsAtEveryPlace)
{
    // Separators at every place of a run of the scan and in its rest; other characters as they are.
    QString raw;
    QString expected;
    for (int n = 0; n < 70; ++n) {
        const QString line = QString(n % 5, QChar(u'行')) + QString(n / 5, QChar::Nbsp) + QLatin1Char('\r');
        raw += line + QChar(n % 2 ? QChar::LineSeparator : QChar::ParagraphSeparator);
        expected += line + QLatin1Char('\n');
    }
    EXPECT_EQ(memotext::withLineEnds(raw), expected);
    EXPECT_EQ(memotext::withLineEnds(QString()), QString());
}

TEST(MemoText, PositionsMapBothWaysOverThePieces)
{
    const QString text = QStringLiteral("前言\n") + longLine(50000) + QStringLiteral("\n后记");
    QPlainTextEdit memo;
    memotext::setText(&memo, text);
    QTextDocument* doc = memo.document();
    ASSERT_GT(doc->blockCount(), 10);
    for (qsizetype t = 0; t <= text.size(); t += (t % 4096 < 4000 ? 997 : 1)) {
        const int d = memotext::toDocument(doc, t);
        ASSERT_EQ(memotext::toText(doc, d), t) << t;
        if (t < text.size()) {
            const QChar expected = text.at(t) == u'\n' ? QChar::ParagraphSeparator : text.at(t);
            ASSERT_EQ(doc->characterAt(d), expected) << t;
        }
    }
    // Both ends of a soft break are the same text position; the far ends clamp.
    QTextBlock piece = doc->begin();
    while (piece.isValid() && !memotext::continuesLine(piece))
        piece = piece.next();
    ASSERT_TRUE(piece.isValid());
    EXPECT_EQ(memotext::toText(doc, piece.position() - 1), memotext::toText(doc, piece.position()));
    EXPECT_EQ(memotext::toDocument(doc, memotext::toText(doc, piece.position())), piece.position());
    EXPECT_EQ(memotext::toDocument(doc, -5), 0);
    EXPECT_EQ(memotext::toDocument(doc, text.size() + 5), doc->characterCount() - 1);

    // A selection over soft breaks gives its text without them.
    QTextCursor c(doc);
    c.setPosition(memotext::toDocument(doc, 100));
    c.setPosition(memotext::toDocument(doc, 20100), QTextCursor::KeepAnchor);
    EXPECT_EQ(memotext::selectedText(c), text.mid(100, 20000));
}

TEST(MemoText, EditsNextToSoftBreaksKeepTheText)
{
    const QString line = longLine(30000);
    QPlainTextEdit memo;
    memotext::setText(&memo, line);
    QTextDocument* doc = memo.document();
    const QTextBlock second = doc->begin().next();
    ASSERT_TRUE(memotext::continuesLine(second));
    const qsizetype cut = memotext::toText(doc, second.position());
    QString expected = line;

    // Typing at the start of a piece, and Enter there, are text like any other.
    QTextCursor c = memo.textCursor();
    c.setPosition(second.position());
    memo.setTextCursor(c);
    memo.insertPlainText(QStringLiteral("字"));
    expected.insert(cut, QStringLiteral("字"));
    EXPECT_EQ(textOf(memo), expected);
    memo.insertPlainText(QStringLiteral("\n"));
    expected.insert(cut + 1, QLatin1Char('\n'));
    EXPECT_EQ(textOf(memo), expected);

    // A piece whose text is deleted goes with its soft break: what is typed there next, Enter included,
    // is plain text and a real line end, and one undo brings back the piece.
    memotext::setText(&memo, line);
    expected = line;
    const QTextBlock third = doc->begin().next().next();
    ASSERT_TRUE(memotext::continuesLine(third));
    const qsizetype from = memotext::toText(doc, third.position());
    const qsizetype pieceLength = third.length() - 1;
    c = QTextCursor(doc);
    c.setPosition(third.position());
    c.setPosition(third.position() + int(pieceLength), QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    memo.textCursor().removeSelectedText();
    expected.remove(from, pieceLength);
    EXPECT_EQ(textOf(memo), expected);
    memo.undo();
    EXPECT_EQ(textOf(memo), line) << "one undo step";
    EXPECT_TRUE(memotext::continuesLine(doc->begin().next().next())) << "the soft break is back";
    const QTextBlock again = doc->begin().next().next();
    c = QTextCursor(doc);
    c.setPosition(again.position());
    c.setPosition(again.position() + int(pieceLength), QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    memo.textCursor().removeSelectedText();
    memo.insertPlainText(QStringLiteral("甲\n乙"));
    expected.insert(from, QStringLiteral("甲\n乙"));
    EXPECT_EQ(textOf(memo), expected);

    // Deleting the soft break itself (Delete at a piece's end) changes nothing in the text.
    memotext::setText(&memo, line);
    c = QTextCursor(doc);
    c.setPosition(doc->begin().next().position() - 1);
    memo.setTextCursor(c);
    c.deleteChar();
    EXPECT_EQ(textOf(memo), line);
}

TEST(MemoText, CopyAndCutOverSoftBreaksKeepTheLineWhole)
{
    const QString line = longLine(30000);
    QPlainTextEdit memo;
    memotext::keepLinesWhole(&memo);
    memotext::setText(&memo, line + QStringLiteral("\n下一行"));
    QTextDocument* doc = memo.document();
    auto select = [&](qsizetype from, qsizetype to) {
        QTextCursor c(doc);
        c.setPosition(memotext::toDocument(doc, from));
        c.setPosition(memotext::toDocument(doc, to), QTextCursor::KeepAnchor);
        memo.setTextCursor(c);
    };
    struct Case {
        const char* name;
        std::function<void()> copy;
    };
    const Case copies[] = {
        {"the copy command", [&] { memotext::copy(&memo); }},
        {"Ctrl+C", [&] { QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier); }},
        {"Ctrl+Insert", [&] { QTest::keyClick(&memo, Qt::Key_Insert, Qt::ControlModifier); }},
    };
    for (const Case& c : copies) {
        QGuiApplication::clipboard()->clear();
        select(100, 20100);
        c.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), line.mid(100, 20000)) << c.name;
    }
    select(29990, line.size() + 3);
    memotext::copy(&memo);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line.mid(29990) + QStringLiteral("\n下一")) << "a real line end stays";

    // Cut by its key: the clipboard as for copy, the text gone, one undo step bringing it back.
    select(5000, 25000);
    QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line.mid(5000, 20000));
    EXPECT_EQ(textOf(memo), line.left(5000) + line.mid(25000) + QStringLiteral("\n下一行"));
    memo.undo();
    EXPECT_EQ(textOf(memo), line + QStringLiteral("\n下一行"));
}

TEST(MemoText, ALongLinePastedGoesInInPiecesAsOneUndoStep)
{
    const QString line = longLine(200000);
    struct Case {
        const char* name;
        std::function<void(QPlainTextEdit&)> paste;
    };
    const Case pastes[] = {
        {"the paste command", [](QPlainTextEdit& memo) { memotext::paste(&memo); }},
        {"Ctrl+V", [](QPlainTextEdit& memo) { QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](QPlainTextEdit& memo) { QTest::keyClick(&memo, Qt::Key_Insert, Qt::ShiftModifier); }},
    };
    for (const Case& c : pastes) {
        QPlainTextEdit memo;
        memotext::keepLinesWhole(&memo);
        memo.setPlainText(QStringLiteral("通知：本店\n营业时间"));
        QTextCursor at(memo.document());
        at.setPosition(3);
        at.setPosition(5, QTextCursor::KeepAnchor); // "本店", replaced by the paste
        memo.setTextCursor(at);
        QGuiApplication::clipboard()->setText(line);
        c.paste(memo);
        const QTextDocument* doc = memo.document();
        EXPECT_GT(doc->blockCount(), 40) << c.name << ": the pasted line is held in pieces";
        EXPECT_EQ(textOf(memo), QStringLiteral("通知：") + line + QStringLiteral("\n营业时间")) << c.name;
        EXPECT_EQ(memotext::toText(doc, memo.textCursor().position()), 3 + line.size()) << c.name << ": caret behind it";
        memo.undo();
        EXPECT_EQ(textOf(memo), QStringLiteral("通知：本店\n营业时间")) << c.name << ": one undo step";
    }

    // A short text goes in as the editor's own paste does.
    QPlainTextEdit memo;
    memotext::keepLinesWhole(&memo);
    QGuiApplication::clipboard()->setText(QStringLiteral("欢迎\n光临"));
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("欢迎\n光临"));
    EXPECT_FALSE(memotext::hasPieces(memo.document()));
}

TEST(MemoText, ShortTextAfterALongOneHasNoPieces)
{
    QPlainTextEdit memo;
    memotext::setText(&memo, longLine(20000));
    ASSERT_TRUE(memotext::hasPieces(memo.document()));
    memotext::setText(&memo, QStringLiteral("短文"));
    EXPECT_FALSE(memotext::hasPieces(memo.document()));
    EXPECT_EQ(memotext::toDocument(memo.document(), 1), 1);
    EXPECT_EQ(textOf(memo), QStringLiteral("短文"));
}

} // namespace
