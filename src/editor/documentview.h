#pragma once

#include <QString>

namespace lumora {

/**
 * The editor Memo1 as the document commands see it. The main window implements it over its text edit
 * (MemoView); logic tests use a fake. Every call is made on the window thread.
 */
class DocumentView {
public:
    virtual ~DocumentView() = default;

    /** The whole text, every line end as '\n'. */
    virtual QString text() const = 0;
    /**
     * Replaces the whole text. Like every change of the text (memo1Change) it sets the modified mark,
     * also when the text was empty already.
     */
    virtual void setText(const QString& text) = 0;
    /** The editor's modified mark. */
    virtual bool isModified() const = 0;
    /** Sets or clears the modified mark without touching the text. */
    virtual void setModified(bool modified) = 0;
    /** Puts the caret at pos (UTF-16 units, clamped to the text), selects nothing and scrolls it into view. */
    virtual void setCaretPosition(qsizetype pos) = 0;
};

} // namespace lumora
