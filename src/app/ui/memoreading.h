#pragma once

#include "reading/commandview.h"
#include "reading/readingview.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace lumora {

/**
 * Displayed lines of a QPlainTextEdit (as wrapped). A block that has not been laid out yet (never shown)
 * counts as one line until it is; the caret's block is laid out before it is counted.
 */
namespace memolines {
/** The displayed line index (0-based) of pos, and the text of that line before pos. */
int lineOf(QPlainTextEdit* memo, qsizetype pos, QString* lineBeforePos = nullptr);
/** The text of displayed line index (0-based); empty past the last line. */
QString lineText(QPlainTextEdit* memo, int index);
/** How many displayed lines the editor has. */
int lineCount(QPlainTextEdit* memo);
} // namespace memolines

/**
 * The editor Memo1 as the reading worker sees it, on the window thread (the worker reaches it through
 * a QueuedReadingView). Only the window after a position is fetched, never the whole text.
 *
 * The segment being read is shown as a highlight (an extra selection in the selection's colours), not as
 * the editor's selection, so that no key acts on it: a BackSpace or a typed character during or after a
 * reading does not replace the segment. The caret stands at the segment's start, the reading position,
 * as the selection's start did. The highlight goes when the caret is moved or the text is edited.
 */
class MemoReadingView final : public ReadingView {
public:
    /** enableControls runs btn_enable. */
    MemoReadingView(QPlainTextEdit* memo, std::function<void()> enableControls);

    /** The highlighted segment (start and length in the text's units); length 0 when none is shown. */
    std::pair<qsizetype, qsizetype> highlight() const;

    qsizetype textLength() override;
    QString textWindow(qsizetype pos, int maxBytes) override;
    qsizetype nextNonBlank(qsizetype pos) override;
    qsizetype caretPosition() override;
    void setCaret(qsizetype pos) override;
    qsizetype selectionStart() override;
    QString selectedText() override;
    void selectRange(qsizetype start, qsizetype length) override;
    int lineIndex(qsizetype pos) override;
    int lineCount() override;
    void scrollLineDown() override;
    void focusEditor() override;
    void enableControls() override;

private:
    void clearHighlight();

    QPointer<QPlainTextEdit> m_memo;
    std::function<void()> m_enable;
    bool m_placing = false; // the view moves the caret itself: the highlight stays
};

/** The controls of the main window that the reading commands use. */
struct CommandControls {
    QPlainTextEdit* memo = nullptr;        ///< Memo1
    QPlainTextEdit* memo2 = nullptr;       ///< Memo2, the hidden traditional copy
    QComboBox* voiceBox = nullptr;         ///< flatComboBox1
    QLabel* positionPanel = nullptr;       ///< the first status panel
    QSpinBox* loopCount = nullptr;         ///< SpinEdit1
    QSpinBox* loopInterval = nullptr;      ///< SpinEdit2
    QList<QAction*> readingActions;        ///< the toolbar buttons btn_disable switches off
    QList<QWidget*> readingWidgets;        ///< btn_ok, SpinEdit1, SpinEdit2
};

/** CommandView over the main window's controls. */
class MemoCommandView final : public CommandView {
public:
    explicit MemoCommandView(CommandControls controls);

    QString voiceBoxText() const override;
    int voiceBoxIndex() const override;
    QString editorText() const override;
    qsizetype caretPosition() const override;
    void setCaretPosition(qsizetype pos) override;
    qsizetype selectionStart() const override;
    qsizetype selectionLength() const override;
    QString selectedText() const override;
    void selectRange(qsizetype start, qsizetype length) override;
    void selectAll() override;
    QString displayedLine(int n) const override;
    QString positionDisplay() const override;
    void focusEditor() override;
    int loopCountBox() const override;
    int loopIntervalBox() const override;
    void setReadingControlsEnabled(bool enabled) override;
    void convYyClick() override;

private:
    CommandControls m_c;
};

} // namespace lumora
