#include "editor/ui/editcommands.h"

#include <QPlainTextEdit>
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

void copy(QPlainTextEdit* memo) { memo->copy(); }
void cut(QPlainTextEdit* memo) { memo->cut(); }
void paste(QPlainTextEdit* memo) { memo->paste(); }
void undo(QPlainTextEdit* memo) { memo->undo(); }
void selectAll(QPlainTextEdit* memo) { memo->selectAll(); }
void caretToStart(QPlainTextEdit* memo) { caretTo(memo, QTextCursor::Start); }
void caretToEnd(QPlainTextEdit* memo) { caretTo(memo, QTextCursor::End); }

} // namespace lumora::editcommands
