/*
 * Carries out the editing commands on whichever editor the caller passes in, keeping no state
 * between calls. Clipboard commands go through memotext, while undo, redo and select all go
 * straight to the widget. The two insert functions work in the document's own cursor positions and
 * differ in whether the view is held still.
 */
#include "editor/ui/editcommands.h"

#include "common/ui/memotext.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace lumora::editcommands {

namespace {

void caretTo(QPlainTextEdit* memo, QTextCursor::MoveOperation where)
{
    QTextCursor cursor = memo->textCursor();
    cursor.movePosition(where);
    memo->setTextCursor(cursor);
    memo->ensureCursorVisible();
    memo->setFocus(Qt::OtherFocusReason);
}

} // namespace

void copy(QPlainTextEdit* memo) { memotext::copy(memo); }
void cut(QPlainTextEdit* memo) { memotext::cut(memo); }
void paste(QPlainTextEdit* memo) { memotext::paste(memo); }
void undo(QPlainTextEdit* memo) { memo->undo(); }
void redo(QPlainTextEdit* memo) { memo->redo(); }
void selectAll(QPlainTextEdit* memo) { memo->selectAll(); }
void caretToStart(QPlainTextEdit* memo) { caretTo(memo, QTextCursor::Start); }
void caretToEnd(QPlainTextEdit* memo) { caretTo(memo, QTextCursor::End); }

void insertpos(QPlainTextEdit* memo, const QString& mark)
{
    // Both scroll values are read before the edit, because setTextCursor may scroll to show the
    // caret; they are put back last.
    QScrollBar* vertical = memo->verticalScrollBar();
    QScrollBar* horizontal = memo->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    const int at = memo->textCursor().selectionStart();
    // A cursor of its own, so that the selection is not replaced; one insertText is one undo step.
    QTextCursor insert(memo->document());
    insert.setPosition(at);
    insert.insertText(mark);
    QTextCursor caret(memo->document());
    // With 5 to 9 selected and a one-character mark, the caret lands at 6.
    caret.setPosition(at + int(mark.size()));
    memo->setTextCursor(caret);
    vertical->setValue(top);
    horizontal->setValue(left);
}

void inserttime(QPlainTextEdit* memo, const QString& text)
{
    QTextCursor cursor = memo->textCursor();
    // Without KeepAnchor the anchor moves too, so insertText replaces nothing.
    cursor.setPosition(cursor.selectionStart());
    cursor.insertText(text);
    memo->setTextCursor(cursor);
}

} // namespace lumora::editcommands
