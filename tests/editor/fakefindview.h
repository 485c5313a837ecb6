#pragma once

#include "editor/find.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

namespace lumora::test {

/**
 * The editor and the find panel as plain values: a text, a selection and the four options. A match or an edit
 * outside the text is a fault of Find: the fake stops the process at once (the find fuzzer counts it).
 */
class FakeFindView : public FindView {
public:
    QString body;
    qsizetype selStart = 0;
    qsizetype selLength = 0;
    FindOptions opts;
    int edits = 0;      ///< changes of the text (each one undo step)
    bool focused = false;

    FindOptions options() const override { return opts; }
    void clearFromTop() override { opts.fromTop = false; }
    QString text() const override { return body; }
    qsizetype selectionStart() const override { return selStart; }
    qsizetype selectionLength() const override { return selLength; }
    QString selectedText() const override { return body.mid(selStart, selLength); }
    void setCaret(qsizetype pos) override
    {
        selStart = std::clamp<qsizetype>(pos, 0, body.size());
        selLength = 0;
    }
    void replaceSelection(const QString& r) override
    {
        body.replace(selStart, selLength, r);
        selStart += r.size();
        selLength = 0;
        ++edits;
    }
    void selectMatch(FindMatch m) override
    {
        if (m.start < 0 || m.length < 0 || m.start + m.length > body.size())
            std::abort();
        selStart = m.start;
        selLength = m.length;
        focused = true;
    }
    void focusEditor() override { focused = true; }
    void replaceRange(qsizetype start, qsizetype length, const QString& replacement, FindMatch selection) override
    {
        if (start < 0 || length < 0 || start + length > body.size())
            std::abort();
        body.replace(start, length, replacement);
        ++edits;
        selectMatch(selection);
    }
};

} // namespace lumora::test
