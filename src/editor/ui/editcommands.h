#pragma once

class QPlainTextEdit;
class QString;

namespace lumora::editcommands {

// The Edit menu's and the editor context menu's commands and the two caret buttons, all on Memo1.
// Every change of the text sets the editor's modified mark by itself.

/** Copy (CCtrlC2Click, HCtrlH1Click): the selected text to the clipboard. */
void copy(QPlainTextEdit* memo);
/** Cut (XCtrlX1Click): the selected text to the clipboard, and removed. */
void cut(QPlainTextEdit* memo);
/** Paste (VCtrlV3Click, VCtrlV1Click): the clipboard's text replaces the selection. */
void paste(QPlainTextEdit* memo);
/** Undo (ZCtrlZ1Click): takes back the editor's last change. */
void undo(QPlainTextEdit* memo);
/** Redo: puts back the change that undo took back. */
void redo(QPlainTextEdit* memo);
/** Select all (A1Click, N10Click). */
void selectAll(QPlainTextEdit* memo);
/** Caret to the start (SB_topClick): position 0, scrolled into view, the editor focused. */
void caretToStart(QPlainTextEdit* memo);
/** Caret to the end (SB_bottClick): the end of the text, scrolled into view, the editor focused. */
void caretToEnd(QPlainTextEdit* memo);

/**
 * insertpos: mark goes in front of the selection (at its start) as one undoable edit. The selected text
 * stays, the caret ends behind the mark with nothing selected, and the view does not move.
 */
void insertpos(QPlainTextEdit* memo, const QString& mark);
/** inserttime: text goes in at the caret (the selection shrunk to its start), the caret behind it. */
void inserttime(QPlainTextEdit* memo, const QString& text);

} // namespace lumora::editcommands
