#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lumora {

class Prompter;

/** The four options of the find panel. */
struct FindOptions {
    bool fromTop = false;       ///< "从顶部开始": start from the top; clears itself when used
    bool upward = false;        ///< "向上查找"
    bool caseSensitive = false; ///< "区分大小写"
    bool wholeWord = false;     ///< "全部": whole words only (Latin words; Chinese is found as it stands)
};

/** A match in the editor's text, in UTF-16 units. */
struct FindMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

namespace findtext {

/** Window length, step and padding of the search, in GB18030 bytes. */
constexpr int kWindowBytes = 250;
constexpr int kWindowStep = 225;

/** s with the ASCII capitals A to Z made small; every other character as it is. */
QString lower(QStringView s);
/** lower() on s itself. */
void lowerInPlace(QString& s);

/**
 * The downward search of one find step: the first match of w at or after caret in h, looked for in
 * windows of at most 250 GB18030 bytes that start 225 bytes apart from the caret (never cutting a
 * character), each padded with two spaces on both sides. Plain: the first occurrence in the window;
 * whole word: the first occurrence with a space or a line start before it and a space or a line end
 * after it, the window's edges counting as either; a side of w that is not a Latin letter or digit (a
 * Chinese character, a mark) needs no delimiter, so Chinese text is found as in a plain search. Only
 * an occurrence that lies wholly inside the text of one window counts, so a text of up to 26 bytes is
 * found wherever it lies and a longer one only inside a single window. h is searched as given (lower
 * both for a search that ignores case). Returns nothing when w is empty or no window holds a match.
 */
std::optional<FindMatch> searchDown(QStringView h, qsizetype caret, QStringView w, bool wholeWord);

/**
 * The upward search: windows end 225 bytes apart going back from caret, each holding the at most 250
 * bytes before its end; in a window, the occurrence that ends nearest to its end. Only text before caret
 * is searched. Otherwise as searchDown().
 */
std::optional<FindMatch> searchUp(QStringView h, qsizetype caret, QStringView w, bool wholeWord);

} // namespace findtext

/**
 * The editor and the find panel as the find routine sees them. Positions are UTF-16 units of text(),
 * whose line ends are '\n'. Every call is made on the window thread.
 */
class FindView {
public:
    virtual ~FindView() = default;

    /** The four check boxes as they are now. */
    virtual FindOptions options() const = 0;
    /** Clears "从顶部开始". */
    virtual void clearFromTop() = 0;

    /** The whole text. */
    virtual QString text() const = 0;
    /** The selection's start (the caret when nothing is selected) and its length. */
    virtual qsizetype selectionStart() const = 0;
    virtual qsizetype selectionLength() const = 0;
    /** The selected text, line ends as '\n'. */
    virtual QString selectedText() const = 0;
    /** Puts the caret at pos with nothing selected. */
    virtual void setCaret(qsizetype pos) = 0;
    /** Replaces the selection with r (one undo step); the caret ends behind r, nothing selected. */
    virtual void replaceSelection(const QString& r) = 0;
    /** Gives the editor the focus, selects the match with the caret at its end and scrolls it into view. */
    virtual void selectMatch(FindMatch match) = 0;
    /** Gives the editor the keyboard focus. */
    virtual void focusEditor() = 0;
    /**
     * Replaces length units from start with replacement as one undo step, then selects selection (the
     * caret at its end; a caret when its length is 0), focused and scrolled into view.
     */
    virtual void replaceRange(qsizetype start, qsizetype length, const QString& replacement, FindMatch selection) = 0;
};

/** Told how far a long replace-onward run has come; answers whether it goes on. */
class FindProgress {
public:
    virtual ~FindProgress() = default;
    /** done of total units of the text searched so far; false stops the run after the step it is in. */
    virtual bool proceed(qint64 done, qint64 total) = 0;
};

/**
 * The find and replace routine of the find panel: one step of find next or replace and find next, and
 * "替换以下", which replaces every match from the caret on.
 */
class Find {
public:
    Find(FindView& view, Prompter& prompter);

    /** The message of a search that found nothing (w as searched: small letters unless case-sensitive). */
    static QString notFoundText(const QString& w, bool upward);

    /** Find next (SpeedButton2): one step with w and no replacement. Nothing happens when w is empty. */
    void SpeedButton2Click(const QString& w);
    /** Replace, then find next (SpeedButton3). Nothing happens when w is empty. */
    void SpeedButton3Click(const QString& w, const QString& r);
    /**
     * "替换以下" (SpeedButton4): every match from the caret on replaced by r as one undo step, ending with
     * the not-found message, the same as repeating SpeedButton3Click() until it finds nothing. progress
     * is told how far the run has come and may stop it after the step it is in: the text then holds the
     * replacements made so far and the next match is selected. Nothing happens when w is empty.
     */
    void SpeedButton4Click(const QString& w, const QString& r, FindProgress* progress = nullptr);

    /**
     * One step: the current match replaced by r (when r is not empty and the selection is w, ignoring
     * case), then the next match searched and selected. Returns whether a match was found; when none
     * was, shows the not-found message and clears replaceAllActive().
     */
    bool step(const QString& w, const QString& r);

    /** Set by "替换以下" while its run goes on; cleared when a step finds nothing. */
    bool replaceAllActive() const { return m_replaceAllActive; }
    void setReplaceAllActive(bool active) { m_replaceAllActive = active; }

    /** How often a run tells its progress, in milliseconds of the run (30 unless set; 0: every match). */
    void setProgressInterval(int ms) { m_progressIntervalMs = ms; }

    /** How many matches the last "替换以下" found (replaced when r was not empty). */
    qint64 lastRunMatches() const { return m_lastRunMatches; }

private:
    FindView& m_view;
    Prompter& m_prompter;
    bool m_replaceAllActive = false;
    qint64 m_lastRunMatches = 0;
    int m_progressIntervalMs = 30;
};

} // namespace lumora
