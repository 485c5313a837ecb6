#pragma once

#include <QString>

class QPlainTextEdit;
class QTextBlock;
class QTextCursor;
class QTextDocument;

/**
 * The editor's text as the program reads and writes it, apart from how the editor holds it.
 *
 * The editor lays out a paragraph as a whole, and again after every keystroke in it: a line of a few
 * megabytes without a break would stop the window for minutes. So a line longer than kLongLine is held
 * in pieces of about kPiece characters, each piece a paragraph of its own, joined to the next by a soft
 * break: a paragraph end marked in its character format. A soft break is no part of the text: the text
 * and the positions below leave it out, so that a save writes the bytes that were read, and a caret or
 * selection position is the same number whether or not a line was cut. A piece whose text is all
 * deleted goes with its soft break, in the same undo step, so that new text never takes the mark.
 */
namespace lumora::memotext {

/** A line longer than this many characters is held in pieces. */
inline constexpr qsizetype kLongLine = 8192;
/** About how long each piece of a long line is. */
inline constexpr qsizetype kPiece = 4096;

/** Replaces the editor's text (as setPlainText, the undo history cleared), cutting long lines into pieces. */
void setText(QPlainTextEdit* memo, const QString& text);

/** The raw text of the document (as toRawText: block ends as U+2029, no-break spaces kept), soft breaks left out. */
QString rawText(const QTextDocument* doc);
/** The text as a file holds it: the raw text with each block end a line feed. */
QString plainText(const QTextDocument* doc);
/** The selected text of cursor (as selectedText), soft breaks left out. */
QString selectedText(const QTextCursor& cursor);
/** s (a raw or selected text) with its paragraph and line separators (U+2029, U+2028) as line feeds. */
QString withLineEnds(QString s);

/** How many characters the text has (the document's, soft breaks not counted). */
qsizetype length(const QTextDocument* doc);
/** The text position of a document position. */
qsizetype toText(const QTextDocument* doc, qsizetype docPos);
/** The document position of a text position, clamped to the document; at a soft break, the start of the next piece. */
int toDocument(const QTextDocument* doc, qsizetype textPos);

/** Copies the editor's selection to the clipboard as the editor does, soft breaks left out. */
void copy(QPlainTextEdit* memo);
/** Copies the selection, soft breaks left out, and deletes it as one undo step. */
void cut(QPlainTextEdit* memo);
/**
 * Pastes the clipboard's text as the editor does (over the selection, one undo step), a line in it longer
 * than kLongLine put in pieces.
 */
void paste(QPlainTextEdit* memo);
/**
 * Makes the editor's own copy and cut keys (Ctrl+C, Ctrl+X, Ctrl+Insert, Shift+Delete) go through
 * copy() and cut() while it holds soft breaks, so that a line copied whole is pasted back as one line, and
 * its paste keys (Ctrl+V, Shift+Insert) through paste().
 */
void keepLinesWhole(QPlainTextEdit* memo);

/** Whether block starts after a soft break, continuing the line of the block before it. */
bool continuesLine(const QTextBlock& block);
/** Whether the document holds soft breaks (or held them since its text was last set). */
bool hasPieces(const QTextDocument* doc);

} // namespace lumora::memotext
