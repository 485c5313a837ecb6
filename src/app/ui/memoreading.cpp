#include "app/ui/memoreading.h"

#include "common/ui/memotext.h"
#include "conversion/traditional.h"
#include "voices/ui/voicelists.h"
#include "common/text.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QPalette>

#include <algorithm>

namespace lumora {

namespace {

// characterCount() includes the final block's separator, so the last cursor position is one less:
// "abc" counts 4 and allows 0 to 3, and an empty document allows only 0.
int clampPos(QPlainTextEdit* memo, qsizetype pos)
{
    const qsizetype end = std::max(memo->document()->characterCount() - 1, 0);
    return int(std::clamp<qsizetype>(pos, 0, end));
}

// The block's own text as the editor holds it: soft line breaks and block ends as '\n'.
QString blockText(const QTextBlock& block)
{
    QString t = block.text();
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return t;
}

QString selection(const QTextCursor& cursor) { return memotext::withLineEnds(memotext::selectedText(cursor)); }

// Plain text blocks are laid out lazily, so the line functions call this before they trust a
// block's line count. With another layout class it does nothing.
void ensureLayout(QPlainTextEdit* memo, const QTextBlock& block)
{
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo->document()->documentLayout()))
        layout->ensureBlockLayout(block);
}

} // namespace

namespace memolines {

// Takes a document position, not a text position; callers convert first. The result is the number
// of displayed lines above the block plus the line within it.
int lineOf(QPlainTextEdit* memo, qsizetype pos, QString* lineBeforePos)
{
    const QTextBlock block = memo->document()->findBlock(clampPos(memo, pos));
    ensureLayout(memo, block);
    // Uses the unclamped pos, so past the end of the document it can exceed the block's length; no
    // line matches then, and the last line of the block is chosen.
    const int inBlock = int(pos) - block.position();
    int lineInBlock = 0;
    int lineStart = 0;
    if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (line.isValid()) {
            lineInBlock = line.lineNumber();
            lineStart = line.textStart();
        } else {
            lineInBlock = layout->lineCount() - 1;
            lineStart = layout->lineAt(lineInBlock).textStart();
        }
    }
    // Line starts are relative to the block: with the block at 100, pos 150 and a wrapped line
    // starting at 40, inBlock is 50 and the ten characters from 40 are returned.
    if (lineBeforePos)
        *lineBeforePos = block.text().mid(lineStart, std::max(inBlock - lineStart, 0));
    return std::max(block.firstLineNumber(), 0) + lineInBlock;
}

QString lineText(QPlainTextEdit* memo, int index)
{
    if (index < 0)
        return {};
    const QTextBlock block = memo->document()->findBlockByLineNumber(index);
    if (!block.isValid())
        return {};
    ensureLayout(memo, block);
    // findBlockByLineNumber may have counted the block as one line before it was laid out.
    const QTextBlock laidOut = memo->document()->findBlockByLineNumber(index);
    if (!laidOut.isValid())
        return {};
    // With the block's first line at 5, index 7 is its third line, lineInBlock 2.
    const int lineInBlock = index - laidOut.firstLineNumber();
    QTextLayout* layout = laidOut.layout();
    if (!layout || layout->lineCount() == 0)
        return lineInBlock == 0 ? laidOut.text() : QString();
    if (lineInBlock >= layout->lineCount())
        return {};
    const QTextLine line = layout->lineAt(lineInBlock);
    return laidOut.text().mid(line.textStart(), line.textLength());
}

int lineCount(QPlainTextEdit* memo) { return memo->document()->lineCount(); }

} // namespace memolines

// --- MemoReadingView ---

MemoReadingView::MemoReadingView(QPlainTextEdit* memo, std::function<void()> enableControls)
    : m_memo(memo), m_enable(std::move(enableControls))
{
    if (m_memo) {
        QObject::connect(m_memo, &QPlainTextEdit::cursorPositionChanged, m_memo, [this] {
            if (!m_placing)
                clearHighlight();
        });
    }
}

std::pair<qsizetype, qsizetype> MemoReadingView::highlight() const
{
    if (!m_memo || m_memo->extraSelections().isEmpty())
        return {0, 0};
    const QTextCursor c = m_memo->extraSelections().constFirst().cursor;
    const qsizetype start = memotext::toText(m_memo->document(), c.selectionStart());
    return {start, memotext::toText(m_memo->document(), c.selectionEnd()) - start};
}

void MemoReadingView::clearHighlight()
{
    if (m_memo && !m_memo->extraSelections().isEmpty())
        m_memo->setExtraSelections({});
}

// The reading counts positions in the text, which the editor may hold in pieces (common/ui/memotext.h):
// every position is turned into the editor's own and back where the two meet.
qsizetype MemoReadingView::textLength() { return m_memo ? memotext::length(m_memo->document()) : 0; }

QString MemoReadingView::textWindow(qsizetype pos, int maxBytes)
{
    if (!m_memo || pos < 0 || pos >= textLength() || maxBytes <= 0)
        return {};
    // Every character is at least one byte, so maxBytes units are enough to cut the window from.
    QString gathered;
    const int from = memotext::toDocument(m_memo->document(), pos);
    QTextBlock block = m_memo->document()->findBlock(from);
    // Only the first block is entered partway; later ones are taken from their start.
    qsizetype skip = from - block.position();
    while (block.isValid() && gathered.size() < maxBytes) {
        QString t = blockText(block);
        const QTextBlock next = block.next();
        // A block that continues the line before it is a piece of the same line, so no '\n' goes
        // between them; the last block gets none either. Separate blocks "ab" and "cd" read from
        // position 1 give "b\ncd".
        if (next.isValid() && !memotext::continuesLine(next))
            t += QLatin1Char('\n');
        gathered += QStringView(t).mid(skip);
        skip = 0;
        block = next;
    }
    // One block can add far more than maxBytes, so the text is cut before its bytes are measured.
    gathered.truncate(std::min<qsizetype>(gathered.size(), maxBytes + 1));
    return gathered.left(text::prefixForBytes(gathered, maxBytes));
}

// Searches from pos itself, block by block, and returns a text position, or -1 when only blanks
// remain.
qsizetype MemoReadingView::nextNonBlank(qsizetype pos)
{
    if (!m_memo)
        return -1;
    const int start = memotext::toDocument(m_memo->document(), pos);
    QTextBlock block = m_memo->document()->findBlock(start);
    qsizetype from = std::max<qsizetype>(start - block.position(), 0);
    while (block.isValid()) {
        const QString t = block.text();
        for (qsizetype i = from; i < t.size(); ++i) {
            // Space, tab and other control characters are at most 32. The soft line break is
            // U+2028, well above that, and needs its own test; a full-width space counts as text.
            if (t.at(i).unicode() > 32 && t.at(i) != QChar::LineSeparator)
                return memotext::toText(m_memo->document(), block.position() + i);
        }
        from = 0;
        block = block.next();
    }
    return -1;
}

// Gives the lower end of a selection, whichever way it was dragged; without a selection this is
// the caret.
qsizetype MemoReadingView::caretPosition()
{
    return m_memo ? memotext::toText(m_memo->document(), m_memo->textCursor().selectionStart()) : 0;
}

void MemoReadingView::setCaret(qsizetype pos)
{
    if (!m_memo)
        return;
    QTextCursor cursor = m_memo->textCursor();
    cursor.setPosition(memotext::toDocument(m_memo->document(), pos));
    // The caret moving on behind the segment read keeps its highlight until the next one.
    m_placing = true;
    m_memo->setTextCursor(cursor);
    m_placing = false;
}

qsizetype MemoReadingView::selectionStart() { return caretPosition(); }

QString MemoReadingView::selectedText() { return m_memo ? selection(m_memo->textCursor()) : QString(); }

void MemoReadingView::selectRange(qsizetype start, qsizetype length)
{
    if (!m_memo)
        return;
    QTextDocument* doc = m_memo->document();
    QTextEdit::ExtraSelection segment;
    segment.cursor = QTextCursor(doc);
    segment.cursor.setPosition(memotext::toDocument(doc, start));
    segment.cursor.setPosition(memotext::toDocument(doc, start + length), QTextCursor::KeepAnchor);
    const QPalette& palette = m_memo->palette();
    segment.format.setBackground(palette.brush(QPalette::Active, QPalette::Highlight));
    segment.format.setForeground(palette.brush(QPalette::Active, QPalette::HighlightedText));
    // The caret at the segment's start, where a later reading from the caret would read it again; the
    // segment's end is scrolled into view first, then its start.
    QTextCursor caret(doc);
    caret.setPosition(segment.cursor.position());
    m_placing = true;
    m_memo->setTextCursor(caret);
    m_memo->ensureCursorVisible();
    caret.setPosition(segment.cursor.anchor());
    m_memo->setTextCursor(caret);
    m_placing = false;
    m_memo->setExtraSelections({segment});
}

int MemoReadingView::lineIndex(qsizetype pos)
{
    return m_memo ? memolines::lineOf(m_memo, memotext::toDocument(m_memo->document(), pos)) : 0;
}

int MemoReadingView::lineCount() { return m_memo ? memolines::lineCount(m_memo) : 0; }

void MemoReadingView::scrollLineDown()
{
    // Scrolls the view by one step and leaves the caret where it is; at the bottom nothing moves.
    if (m_memo)
        m_memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void MemoReadingView::focusEditor()
{
    if (m_memo)
        m_memo->setFocus();
}

void MemoReadingView::enableControls()
{
    // Calling an empty std::function would throw.
    if (m_enable)
        m_enable();
}

// --- MemoCommandView ---

MemoCommandView::MemoCommandView(CommandControls controls) : m_c(std::move(controls)) {}

QString MemoCommandView::voiceBoxText() const { return m_c.voiceBox->currentText(); }

int MemoCommandView::voiceBoxIndex() const { return voicelists::currentVoice(m_c.voiceBox); }

QString MemoCommandView::editorText() const
{
    // Copies the whole document on each call, unlike MemoReadingView::textWindow().
    return memotext::withLineEnds(memotext::rawText(m_c.memo->document()));
}

qsizetype MemoCommandView::caretPosition() const { return selectionStart(); }

void MemoCommandView::setCaretPosition(qsizetype pos)
{
    QTextCursor cursor = m_c.memo->textCursor();
    cursor.setPosition(memotext::toDocument(m_c.memo->document(), pos));
    m_c.memo->setTextCursor(cursor);
    m_c.memo->ensureCursorVisible();
}

qsizetype MemoCommandView::selectionStart() const
{
    return memotext::toText(m_c.memo->document(), m_c.memo->textCursor().selectionStart());
}

qsizetype MemoCommandView::selectionLength() const
{
    const QTextCursor cursor = m_c.memo->textCursor();
    // Subtracts converted ends, since a boundary between pieces of one line takes a document
    // position but no character: "abcd" held as "ab" and "cd" spans 0 to 5 in the document, yet
    // its length is 4.
    return memotext::toText(cursor.document(), cursor.selectionEnd()) -
           memotext::toText(cursor.document(), cursor.selectionStart());
}

QString MemoCommandView::selectedText() const { return selection(m_c.memo->textCursor()); }

void MemoCommandView::selectRange(qsizetype start, qsizetype length)
{
    QTextCursor cursor = m_c.memo->textCursor();
    cursor.setPosition(memotext::toDocument(m_c.memo->document(), start));
    cursor.setPosition(memotext::toDocument(m_c.memo->document(), start + length), QTextCursor::KeepAnchor);
    m_c.memo->setTextCursor(cursor);
}

void MemoCommandView::selectAll() { m_c.memo->selectAll(); }

// n counts from 1 and lineText() from 0; an n of 0 becomes -1 and gives empty text.
QString MemoCommandView::displayedLine(int n) const { return memolines::lineText(m_c.memo, n - 1); }

QString MemoCommandView::positionDisplay() const { return m_c.positionPanel->text(); }

void MemoCommandView::focusEditor() { m_c.memo->setFocus(); }

int MemoCommandView::loopCountBox() const { return m_c.loopCount->value(); }

int MemoCommandView::loopIntervalBox() const { return m_c.loopInterval->value(); }

void MemoCommandView::setReadingControlsEnabled(bool enabled)
{
    for (QAction* action : m_c.readingActions)
        action->setEnabled(enabled);
    for (QWidget* widget : m_c.readingWidgets)
        widget->setEnabled(enabled);
}

void MemoCommandView::convYyClick()
{
    // memo2 is optional. Its whole content is replaced by a snapshot, so later edits in memo do
    // not reach it until the next call.
    if (m_c.memo2)
        m_c.memo2->setPlainText(conversion::toTraditional(editorText()));
}

} // namespace lumora
