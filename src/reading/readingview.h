#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class QObject;

namespace lumora {

/**
 * The editor as the reading worker sees it. Positions and lengths are UTF-16 units of the editor's
 * text; lines are counted as displayed. The worker calls these from its own thread; an implementation
 * for the window's editor must carry each call out on the window thread, in order (QueuedReadingView).
 */
class ReadingView {
public:
    virtual ~ReadingView() = default;

    /** The length of the whole text. */
    virtual qsizetype textLength() = 0;
    /**
     * The reading window at pos: the text from pos of at most maxBytes GB18030 bytes, never cutting a
     * character. Empty at or beyond the end. Only the window is fetched, whatever the text's size.
     */
    virtual QString textWindow(qsizetype pos, int maxBytes) = 0;
    /** The position of the first character at or after pos whose code is above 32; -1 when there is none. */
    virtual qsizetype nextNonBlank(qsizetype pos) = 0;

    /** The caret (the selection start). */
    virtual qsizetype caretPosition() = 0;
    /** Puts the caret at pos (clamped into the text), collapsing the selection. */
    virtual void setCaret(qsizetype pos) = 0;
    /** The selection start. */
    virtual qsizetype selectionStart() = 0;
    /** The selected text. */
    virtual QString selectedText() = 0;
    /** Selects length units from start (the segment's highlight). */
    virtual void selectRange(qsizetype start, qsizetype length) = 0;

    /** The line index of pos. */
    virtual int lineIndex(qsizetype pos) = 0;
    /** The number of lines. */
    virtual int lineCount() = 0;
    /** Scrolls the view one line down. */
    virtual void scrollLineDown() = 0;
    /** Gives the editor the keyboard focus. */
    virtual void focusEditor() = 0;
    /** btn_enable: enables the controls that must not be used while a reading runs. */
    virtual void enableControls() = 0;

    // The steps of a caret reading's segment, each one call to the window thread (QueuedReadingView), so
    // that a segment costs two round trips: showSegment before it is spoken, endSegment after. The
    // defaults are the single calls in their order.

    /** The caret and the reading window at it. */
    struct CaretWindow {
        qsizetype caret = 0;
        QString text;
    };
    /** caretPosition(), then textWindow() there. */
    virtual CaretWindow caretWindow(int maxBytes);
    /** Before the segment is spoken: selectRange(start, length), then scrollLineDown() when scroll. */
    virtual void showSegment(qsizetype start, qsizetype length, bool scroll);
    /** What endSegment found. */
    struct SegmentEnd {
        int lineCount = 0;
        int lineIndex = 0; ///< of the segment's start; only when lineCount was not below leastLines
        CaretWindow next;  ///< the window at the caret moved to the segment's end, likewise
    };
    /**
     * After the segment start..end was spoken: lineCount(); unless it is below leastLines, lineIndex(start),
     * setCaret(end) and caretWindow(maxBytes).
     */
    virtual SegmentEnd endSegment(qsizetype start, qsizetype end, int leastLines, int maxBytes);
};

/**
 * A ReadingView over a text held in memory, with its own caret and selection: the command-line reader
 * and the tests use it. Lines end at '\n' (no word wrap). Thread-safe: setText may change the text
 * while a worker reads.
 */
class TextReadingView : public ReadingView {
public:
    explicit TextReadingView(QString text = {});

    /** Replaces the text; the caret and selection are clamped into it. */
    void setText(const QString& text);
    QString text() const;
    /** The selection length. */
    qsizetype selectionLength() const;
    /** How often enableControls was called. */
    int enableCount() const { return m_enabled.load(); }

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
    void scrollLineDown() override {}
    void focusEditor() override {}
    void enableControls() override { ++m_enabled; }

private:
    void indexLines();

    mutable std::mutex m_mutex;
    QString m_text;
    QList<qsizetype> m_lineStarts; // start of each line, for a lookup in O(log n)
    qsizetype m_selStart = 0;
    qsizetype m_selLength = 0;
    std::atomic<int> m_enabled{0};
};

/**
 * A ReadingView that carries every call out on the thread of context (the window thread), blocking the
 * calling worker until it is done, so the calls keep their order. A call made on the window thread
 * itself runs at once. The window thread answers the calls from its event loop, or from serve() while it
 * waits for a worker without returning to the loop. After close() (the window is about to go) or once
 * context is destroyed, calls return empty values without touching target, and a worker blocked in a
 * call is let go with the empty value, so a thread that joins the workers cannot wait on one forever.
 */
class QueuedReadingView final : public ReadingView {
public:
    QueuedReadingView(QObject* context, ReadingView* target);
    ~QueuedReadingView() override;

    /** From now on calls return empty values and no longer reach target; a waiting worker is let go. */
    void close();

    /**
     * On the window thread: carries out the calls the workers have made, waiting up to timeoutMs for the
     * first. Returns how many it carried out.
     */
    int serve(int timeoutMs);

    /** How many worker calls wait for the window thread now. */
    int queuedCalls() const;
    /** How many calls a worker has made to the window thread (each a round trip it waited for). */
    int roundTrips() const { return m_roundTrips.load(); }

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
    CaretWindow caretWindow(int maxBytes) override;
    void showSegment(qsizetype start, qsizetype length, bool scroll) override;
    SegmentEnd endSegment(qsizetype start, qsizetype end, int leastLines, int maxBytes) override;

    /** The calls waiting for the window thread, shared with the events posted to it. */
    struct Channel;

private:
    template <typename F>
    auto call(F&& f, decltype(f()) fallback) -> decltype(f());
    template <typename F>
    void run(F&& f);

    QPointer<QObject> m_context;
    ReadingView* m_target;
    std::shared_ptr<Channel> m_channel;
    QMetaObject::Connection m_contextGone;
    std::atomic<int> m_roundTrips{0};
};

} // namespace lumora
