#include "reading/readingview.h"

#include "common/text.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>

namespace lumora {

ReadingView::CaretWindow ReadingView::caretWindow(int maxBytes)
{
    const qsizetype caret = caretPosition();
    return {caret, textWindow(caret, maxBytes)};
}

void ReadingView::showSegment(qsizetype start, qsizetype length, bool scroll)
{
    selectRange(start, length);
    if (scroll)
        scrollLineDown();
}

ReadingView::SegmentEnd ReadingView::endSegment(qsizetype start, qsizetype end, int leastLines, int maxBytes)
{
    SegmentEnd result;
    result.lineCount = lineCount();
    if (result.lineCount < leastLines)
        return result;
    result.lineIndex = lineIndex(start);
    setCaret(end);
    result.next = caretWindow(maxBytes);
    return result;
}

TextReadingView::TextReadingView(QString text) : m_text(std::move(text)) { indexLines(); }

// Takes no lock itself: setText calls it with m_mutex held, and locking that again would deadlock.
// The text "a\nb\n" gives the starts 0, 2 and 4, so a final line break opens an empty last line,
// and an empty text still has one line.
void TextReadingView::indexLines()
{
    m_lineStarts.clear();
    m_lineStarts.append(0);
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        if (m_text[i] == u'\n')
            m_lineStarts.append(i + 1);
    }
}

void TextReadingView::setText(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_text = text;
    indexLines();
    // The start is clamped first because the room left for the length depends on it. A selection
    // of 3 at 6, in a text cut to 7 units, becomes 1 at 6.
    m_selStart = std::min(m_selStart, m_text.size());
    m_selLength = std::min(m_selLength, m_text.size() - m_selStart);
}

QString TextReadingView::text() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

qsizetype TextReadingView::selectionLength() const
{
    std::lock_guard lock(m_mutex);
    return m_selLength;
}

qsizetype TextReadingView::textLength()
{
    std::lock_guard lock(m_mutex);
    return m_text.size();
}

QString TextReadingView::textWindow(qsizetype pos, int maxBytes)
{
    std::lock_guard lock(m_mutex);
    if (pos < 0 || pos >= m_text.size())
        return {};
    // A view of the rest avoids copying it; only the prefix that fits into maxBytes becomes a
    // string.
    const QStringView rest = QStringView(m_text).mid(pos);
    return rest.left(text::prefixForBytes(rest, maxBytes)).toString();
}

qsizetype TextReadingView::nextNonBlank(qsizetype pos)
{
    std::lock_guard lock(m_mutex);
    for (qsizetype i = std::max<qsizetype>(pos, 0); i < m_text.size(); ++i) {
        // Control characters, tabs and line breaks are skipped along with the space, but wider
        // blanks such as U+3000 lie above 32 and count as a find.
        if (m_text[i].unicode() > 32)
            return i;
    }
    return -1;
}

qsizetype TextReadingView::caretPosition()
{
    std::lock_guard lock(m_mutex);
    return m_selStart;
}

void TextReadingView::setCaret(qsizetype pos)
{
    std::lock_guard lock(m_mutex);
    m_selStart = std::clamp<qsizetype>(pos, 0, m_text.size());
    m_selLength = 0;
}

qsizetype TextReadingView::selectionStart()
{
    std::lock_guard lock(m_mutex);
    return m_selStart;
}

QString TextReadingView::selectedText()
{
    std::lock_guard lock(m_mutex);
    return m_text.mid(m_selStart, m_selLength);
}

void TextReadingView::selectRange(qsizetype start, qsizetype length)
{
    std::lock_guard lock(m_mutex);
    m_selStart = std::clamp<qsizetype>(start, 0, m_text.size());
    // Bounded by the start just clamped, so the end stays inside the text; a negative length
    // selects nothing.
    m_selLength = std::clamp<qsizetype>(length, 0, m_text.size() - m_selStart);
}

int TextReadingView::lineIndex(qsizetype pos)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), pos);
    return static_cast<int>(std::max<qsizetype>(it - m_lineStarts.cbegin() - 1, 0));
}

int TextReadingView::lineCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_lineStarts.size());
}

/**
 * One call of a worker waiting for the window thread. The window thread takes it from the queue and runs
 * it; a worker let go (close) takes its own call out of the queue first, so a call runs only while its
 * worker still waits for it.
 */
struct QueuedCall {
    std::function<void()> run;
    bool done = false;
};

// The mutex guards the queue, closed and the done flag of each call. One condition variable serves
// both directions, a call arriving and a call finishing, so its waiters test a predicate and are
// woken with notify_all.
struct QueuedReadingView::Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<QueuedCall>> queue;
    bool closed = false;

    // On the window thread: runs the calls queued, the first waited for up to timeoutMs.
    int serve(int timeoutMs)
    {
        std::unique_lock lock(mutex);
        if (timeoutMs > 0)
            changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return closed || !queue.empty(); });
        int count = 0;
        // closed is tested again before each call, since the lock is released while one runs.
        while (!closed && !queue.empty()) {
            std::shared_ptr<QueuedCall> next = std::move(queue.front());
            queue.pop_front();
            // The call runs unlocked so that other workers can queue theirs meanwhile, and because
            // a call that led back to this channel would lock the mutex twice.
            lock.unlock();
            next->run();
            lock.lock();
            // Set under the lock again, so the worker cannot miss it between its test and its
            // wait, and sees the result written before it.
            next->done = true;
            ++count;
            changed.notify_all();
        }
        return count;
    }

    void close()
    {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
    }
};

QueuedReadingView::QueuedReadingView(QObject* context, ReadingView* target)
    : m_context(context), m_target(target), m_channel(std::make_shared<Channel>())
{
    // The window going lets its waiting workers go with it (destroyed is emitted on the window thread).
    if (context)
        m_contextGone = QObject::connect(context, &QObject::destroyed, [channel = m_channel] { channel->close(); });
}

QueuedReadingView::~QueuedReadingView()
{
    QObject::disconnect(m_contextGone);
    // Events already posted share the channel and may arrive after this view is gone; they find it
    // closed and run nothing.
    m_channel->close();
}

void QueuedReadingView::close() { m_channel->close(); }

int QueuedReadingView::serve(int timeoutMs) { return m_channel->serve(timeoutMs); }

// A call that serve has taken out and is running is no longer counted.
int QueuedReadingView::queuedCalls() const
{
    std::lock_guard lock(m_channel->mutex);
    return static_cast<int>(m_channel->queue.size());
}

template <typename F>
auto QueuedReadingView::call(F&& f, decltype(f()) fallback) -> decltype(f())
{
    using R = decltype(f());
    QObject* context = m_context.data();
    if (!context)
        return fallback;
    if (QThread::currentThread() == context->thread()) {
        // closed changes only on this thread, so it cannot change while f runs.
        bool closed = false;
        {
            std::lock_guard lock(m_channel->mutex);
            closed = m_channel->closed;
        }
        return closed ? fallback : f();
    }
    ++m_roundTrips;
    R result = fallback;
    auto pending = std::make_shared<QueuedCall>();
    pending->run = [&f, &result] { result = f(); };
    std::unique_lock lock(m_channel->mutex);
    if (m_channel->closed)
        return fallback;
    m_channel->queue.push_back(pending);
    lock.unlock();
    m_channel->changed.notify_all();
    // The window thread's event loop runs it (or serve() does, whichever comes first).
    QMetaObject::invokeMethod(context, [channel = m_channel] { channel->serve(0); }, Qt::QueuedConnection);
    lock.lock();
    m_channel->changed.wait(lock, [&] { return pending->done || m_channel->closed; });
    if (pending->done)
        return result;
    // Let go: the call is still queued (calls run only while not closed); it must never run now.
    std::erase(m_channel->queue, pending);
    return fallback;
}

// Gives f a dummy int result, because call needs a value to store and to return.
template <typename F>
void QueuedReadingView::run(F&& f)
{
    call(
        [&f] {
            f();
            return 0;
        },
        0);
}

qsizetype QueuedReadingView::textLength()
{
    return call([this] { return m_target->textLength(); }, qsizetype(0));
}

QString QueuedReadingView::textWindow(qsizetype pos, int maxBytes)
{
    return call([this, pos, maxBytes] { return m_target->textWindow(pos, maxBytes); }, QString());
}

qsizetype QueuedReadingView::nextNonBlank(qsizetype pos)
{
    // -1 means that nothing but blanks follows, so a caret reading whose view has closed comes to
    // its end.
    return call([this, pos] { return m_target->nextNonBlank(pos); }, qsizetype(-1));
}

qsizetype QueuedReadingView::caretPosition()
{
    return call([this] { return m_target->caretPosition(); }, qsizetype(0));
}

void QueuedReadingView::setCaret(qsizetype pos)
{
    run([this, pos] { m_target->setCaret(pos); });
}

qsizetype QueuedReadingView::selectionStart()
{
    return call([this] { return m_target->selectionStart(); }, qsizetype(0));
}

QString QueuedReadingView::selectedText()
{
    return call([this] { return m_target->selectedText(); }, QString());
}

void QueuedReadingView::selectRange(qsizetype start, qsizetype length)
{
    run([this, start, length] { m_target->selectRange(start, length); });
}

int QueuedReadingView::lineIndex(qsizetype pos)
{
    return call([this, pos] { return m_target->lineIndex(pos); }, 0);
}

int QueuedReadingView::lineCount()
{
    return call([this] { return m_target->lineCount(); }, 0);
}

void QueuedReadingView::scrollLineDown()
{
    run([this] { m_target->scrollLineDown(); });
}

void QueuedReadingView::focusEditor()
{
    run([this] { m_target->focusEditor(); });
}

void QueuedReadingView::enableControls()
{
    run([this] { m_target->enableControls(); });
}

ReadingView::CaretWindow QueuedReadingView::caretWindow(int maxBytes)
{
    return call([this, maxBytes] { return m_target->caretWindow(maxBytes); }, CaretWindow{});
}

void QueuedReadingView::showSegment(qsizetype start, qsizetype length, bool scroll)
{
    run([this, start, length, scroll] { m_target->showSegment(start, length, scroll); });
}

ReadingView::SegmentEnd QueuedReadingView::endSegment(qsizetype start, qsizetype end, int leastLines, int maxBytes)
{
    // Closed: no lines, which ends the reading as an emptied editor does.
    return call([=, this] { return m_target->endSegment(start, end, leastLines, maxBytes); }, SegmentEnd{0, 0, {}});
}

} // namespace lumora
