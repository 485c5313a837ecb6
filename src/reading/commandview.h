#pragma once

#include <QString>

namespace lumora {

/**
 * The main window as the reading commands see it: the editor Memo1, the voice box flatComboBox1, the
 * position display, the loop panel's number boxes and the controls btn_enable and btn_disable switch.
 * Positions and lengths are UTF-16 units of the editor's text. Every call is made on the window thread.
 */
class CommandView {
public:
    virtual ~CommandView() = default;

    /** The voice box's text: the selected display entry, empty when none is selected. */
    virtual QString voiceBoxText() const = 0;
    /** The voice box's selected index; -1 when none is selected. */
    virtual int voiceBoxIndex() const = 0;

    /** The editor's whole text. */
    virtual QString editorText() const = 0;
    /** The caret (the start of the selection). */
    virtual qsizetype caretPosition() const = 0;
    /** Puts the caret at pos (clamped into the text), selecting nothing. */
    virtual void setCaretPosition(qsizetype pos) = 0;
    virtual qsizetype selectionStart() const = 0;
    virtual qsizetype selectionLength() const = 0;
    virtual QString selectedText() const = 0;
    /** Selects length units from start (clamped into the text). */
    virtual void selectRange(qsizetype start, qsizetype length) = 0;
    virtual void selectAll() = 0;
    /** The text of displayed line n (1 for the first; lines as wrapped); empty past the last line. */
    virtual QString displayedLine(int n) const = 0;
    /** What the first status panel shows: the position display (positionDisplayText). */
    virtual QString positionDisplay() const = 0;
    virtual void focusEditor() = 0;

    /** The loop panel's number boxes SpinEdit1 (passes) and SpinEdit2 (seconds between passes). */
    virtual int loopCountBox() const = 0;
    virtual int loopIntervalBox() const = 0;

    /** btn_enable (true) and btn_disable (false): the controls that must not be used while reading. */
    virtual void setReadingControlsEnabled(bool enabled) = 0;

    /**
     * conv_yyClick: a traditional copy of the whole text into the hidden memo Memo2, which nothing reads
     * (the worker converts each segment itself). The editor and its modified mark stay as they are.
     */
    virtual void convYyClick() = 0;
};

} // namespace lumora
