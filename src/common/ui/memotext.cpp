#include "common/ui/memotext.h"

#include "common/text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumora::memotext {

namespace {

// The character format property that marks a paragraph end as a soft break.
constexpr int kSoftBreakProperty = QTextFormat::UserProperty + 0x50B;
// The document property that holds the document's Pieces.
constexpr char kPiecesProperty[] = "lumoraMemoPieces";

// The characters the editor ends a paragraph at (QTextCursor::insertText); CR LF is one end.
bool endsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// A piece preferably ends after a blank or a punctuation mark, where a reader expects a line to end.
bool goodEnd(QChar c)
{
    static const QString marks = QStringLiteral("，。！？；：、,.!?;: \t\u3000");
    return marks.contains(c);
}

// Where the piece that starts at start ends, in a line that ends at end: the whole rest when it is not
// much longer than a piece; else after a blank or mark in the second half of a piece; else at the
// piece's length, never between the halves of a surrogate pair or before a combining mark.
qsizetype pieceEnd(const QString& text, qsizetype start, qsizetype end)
{
    if (end - start <= kPiece + kPiece / 2)
        return end;
    const qsizetype target = start + kPiece;
    for (qsizetype j = target; j > start + kPiece / 2; --j) {
        if (goodEnd(text.at(j - 1)))
            return j;
    }
    qsizetype j = target;
    while (j > start + 1 && (text.at(j).isLowSurrogate() || text.at(j).isMark()))
        --j;
    return j;
}

bool hasLongLine(const QString& text)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsParagraph(text.at(i)))
            lineStart = i + 1;
        else if (i - lineStart >= kLongLine)
            return true;
    }
    return false;
}

// The soft breaks of one document: their positions, found again after each change, and the rule that a
// piece emptied by an edit goes with its soft break.
class Pieces : public QObject {
public:
    explicit Pieces(QTextDocument* doc) : QObject(doc), m_doc(doc)
    {
        connect(doc, &QTextDocument::contentsChange, this, [this](int from, int, int) {
            m_valid = false;
            m_changedAt = from;
        });
        connect(doc, &QTextDocument::contentsChanged, this, &Pieces::dropEmptyPieces);
    }

    /** The document positions of the soft breaks (their paragraph ends), ascending. */
    const QList<int>& breaks()
    {
        if (!m_valid) {
            m_breaks.clear();
            for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
                if (continuesLine(b))
                    m_breaks.append(b.position() - 1);
            }
            m_valid = true;
        }
        return m_breaks;
    }

private:
    void dropEmptyPieces()
    {
        if (m_dropping || m_changedAt < 0)
            return;
        const int at = m_changedAt;
        m_changedAt = -1;
        // A deletion leaves at most the block it happened in, and the one after it, empty.
        QTextBlock b = m_doc->findBlock(at);
        for (int k = 0; k < 2 && b.isValid(); ++k) {
            const QTextBlock next = b.next();
            if (b.length() == 1 && continuesLine(b)) {
                m_dropping = true;
                QTextCursor c(m_doc);
                c.joinPreviousEditBlock();
                c.setPosition(b.position() - 1);
                c.setPosition(b.position(), QTextCursor::KeepAnchor);
                c.removeSelectedText();
                c.endEditBlock();
                m_dropping = false;
                break;
            }
            b = next;
        }
    }

    QTextDocument* m_doc;
    QList<int> m_breaks;
    bool m_valid = false;
    bool m_dropping = false;
    int m_changedAt = -1;
};

Pieces* piecesOf(const QTextDocument* doc)
{
    if (!doc)
        return nullptr;
    return static_cast<Pieces*>(doc->property(kPiecesProperty).value<QObject*>());
}

// The soft breaks of doc, or nothing when it has none.
const QList<int>* breaksOf(const QTextDocument* doc)
{
    Pieces* pieces = piecesOf(doc);
    if (!pieces)
        return nullptr;
    const QList<int>& b = pieces->breaks();
    return b.isEmpty() ? nullptr : &b;
}

// text without the characters at the positions of breaks that fall in [from, from + text.size()).
QString withoutBreaks(const QString& text, qsizetype from, const QList<int>& breaks)
{
    auto it = std::lower_bound(breaks.begin(), breaks.end(), from);
    if (it == breaks.end() || *it >= from + text.size())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; it != breaks.end() && *it < from + text.size(); ++it) {
        const qsizetype at = *it - from;
        out += QStringView(text).mid(copied, at - copied);
        copied = at + 1;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Puts text in at c (as QTextCursor::insertText does), each line longer than kLongLine in pieces joined
// by soft breaks; the caller makes it one edit.
void insertInPieces(QTextCursor& c, const QString& text)
{
    QTextCharFormat plain = c.charFormat();
    plain.clearProperty(kSoftBreakProperty);
    QTextCharFormat soft = plain;
    soft.setProperty(kSoftBreakProperty, true);
    qsizetype runStart = 0; // the start of the text not yet put in
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !endsParagraph(text.at(i)))
            continue;
        for (qsizetype pos = lineStart; i - pos > kLongLine;) {
            const qsizetype end = pieceEnd(text, pos, i);
            if (end >= i)
                break;
            c.insertText(text.mid(runStart, end - runStart), plain);
            c.insertBlock(QTextBlockFormat(), soft);
            runStart = end;
            pos = end;
        }
        lineStart = i + 1;
    }
    c.insertText(text.mid(runStart), plain);
}

// The document's Pieces, made when it has none.
void ensurePieces(QTextDocument* doc)
{
    if (!piecesOf(doc))
        doc->setProperty(kPiecesProperty, QVariant::fromValue<QObject*>(new Pieces(doc)));
}

// Sends the copy and cut keys of an editor that holds soft breaks to copy() and cut().
class ClipboardKeys : public QObject {
public:
    explicit ClipboardKeys(QPlainTextEdit* memo) : QObject(memo), m_memo(memo) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_memo || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste) && !m_memo->isReadOnly()) {
            paste(m_memo); // the editor's own paste unless the clipboard holds a long line
            return true;
        }
        if (!hasPieces(m_memo->document()))
            return false;
        if (key->matches(QKeySequence::Copy)) {
            copy(m_memo);
            return true;
        }
        if (key->matches(QKeySequence::Cut) && !m_memo->isReadOnly()) {
            cut(m_memo);
            return true;
        }
        return false;
    }

private:
    QPlainTextEdit* m_memo;
};

} // namespace

void copy(QPlainTextEdit* memo)
{
    const QTextCursor cursor = memo->textCursor();
    if (!hasPieces(memo->document()) || !cursor.hasSelection()) {
        memo->copy();
        return;
    }
    // What the editor's own copy puts there: line ends for paragraph and line separators, blanks for
    // no-break spaces.
    QString t = withLineEnds(selectedText(cursor));
    t.replace(QChar::Nbsp, QLatin1Char(' '));
    QGuiApplication::clipboard()->setText(t);
}

void cut(QPlainTextEdit* memo)
{
    if (!hasPieces(memo->document())) {
        memo->cut();
        return;
    }
    QTextCursor cursor = memo->textCursor();
    if (!cursor.hasSelection())
        return;
    copy(memo);
    cursor.removeSelectedText();
    memo->setTextCursor(cursor);
}

void paste(QPlainTextEdit* memo)
{
    if (memo->isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!hasLongLine(text)) {
        memo->paste();
        return;
    }
    // The clipboard's text put in as the editor's own paste would (over the selection, one undo step, the
    // caret behind it), its long lines in pieces.
    ensurePieces(memo->document());
    QTextCursor cursor = memo->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertInPieces(cursor, text);
    cursor.endEditBlock();
    memo->setTextCursor(cursor);
    memo->ensureCursorVisible();
}

void keepLinesWhole(QPlainTextEdit* memo) { memo->installEventFilter(new ClipboardKeys(memo)); }

void setText(QPlainTextEdit* memo, const QString& text)
{
    QTextDocument* doc = memo->document();
    if (!hasLongLine(text)) {
        if (Pieces* old = piecesOf(doc)) {
            doc->setProperty(kPiecesProperty, QVariant());
            delete old;
        }
        memo->setPlainText(text);
        return;
    }
    // The editor's own setting first (the text emptied, the undo history cleared, the caret at the
    // start), then the text put in piece by piece as one change that cannot be undone.
    memo->setPlainText(QString());
    ensurePieces(doc);
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    insertInPieces(c, text);
    c.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    memo->moveCursor(QTextCursor::Start);
}

QString rawText(const QTextDocument* doc)
{
    const QString raw = doc->toRawText();
    const QList<int>* breaks = breaksOf(doc);
    return breaks ? withoutBreaks(raw, 0, *breaks) : raw;
}

QString plainText(const QTextDocument* doc)
{
    // toPlainText() would turn no-break spaces into blanks, which a save would then write; the raw text
    // keeps them and only the block separators become line ends.
    QString raw = rawText(doc);
    text::mapUnits(raw, [](char16_t c) { return c == QChar::ParagraphSeparator ? u'\n' : c; });
    return raw;
}

QString withLineEnds(QString s)
{
    text::mapUnits(s, [](char16_t c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? u'\n' : c; });
    return s;
}

QString selectedText(const QTextCursor& cursor)
{
    const QString selected = cursor.selectedText();
    const QList<int>* breaks = breaksOf(cursor.document());
    return breaks ? withoutBreaks(selected, cursor.selectionStart(), *breaks) : selected;
}

qsizetype length(const QTextDocument* doc)
{
    const qsizetype chars = std::max(doc->characterCount() - 1, 0);
    const QList<int>* breaks = breaksOf(doc);
    return breaks ? chars - breaks->size() : chars;
}

qsizetype toText(const QTextDocument* doc, qsizetype docPos)
{
    const QList<int>* breaks = breaksOf(doc);
    if (!breaks)
        return docPos;
    // Every soft break before the position is one character of the document that the text lacks.
    return docPos - (std::lower_bound(breaks->begin(), breaks->end(), docPos) - breaks->begin());
}

int toDocument(const QTextDocument* doc, qsizetype textPos)
{
    const qsizetype end = std::max(doc->characterCount() - 1, 0);
    qsizetype pos = std::clamp<qsizetype>(textPos, 0, end);
    if (const QList<int>* breaks = breaksOf(doc)) {
        // The soft break i stands at text position breaks[i] - i; those at or before the position come
        // before it in the document.
        qsizetype lo = 0;
        qsizetype hi = breaks->size();
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (breaks->at(mid) - mid <= textPos)
                lo = mid + 1;
            else
                hi = mid;
        }
        pos = std::clamp<qsizetype>(textPos + lo, 0, end);
    }
    return int(pos);
}

bool continuesLine(const QTextBlock& block)
{
    return block.isValid() && block.position() > 0 && block.charFormat().hasProperty(kSoftBreakProperty);
}

bool hasPieces(const QTextDocument* doc) { return breaksOf(doc) != nullptr; }

} // namespace lumora::memotext
