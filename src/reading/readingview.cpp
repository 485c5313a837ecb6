#include "reading/readingview.h"

#include "common/text.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace lumora {

TextReadingView::TextReadingView(QString text) : m_text(std::move(text)) { indexLines(); }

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
    const QStringView rest = QStringView(m_text).mid(pos);
    return rest.left(text::prefixForBytes(rest, maxBytes)).toString();
}

qsizetype TextReadingView::nextNonBlank(qsizetype pos)
{
    std::lock_guard lock(m_mutex);
    for (qsizetype i = std::max<qsizetype>(pos, 0); i < m_text.size(); ++i) {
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

QueuedReadingView::QueuedReadingView(QObject* context, ReadingView* target) : m_context(context), m_target(target) {}

template <typename F>
auto QueuedReadingView::call(F&& f, decltype(f()) fallback) -> decltype(f())
{
    using R = decltype(f());
    QObject* context = m_context.data();
    if (m_closed || !context)
        return fallback;
    if (QThread::currentThread() == context->thread())
        return f();
    R result = fallback;
    // Blocking: the worker waits until the window thread has carried the call out, so calls keep their order.
    const bool queued = QMetaObject::invokeMethod(
        context,
        [this, &f, &result] {
            if (!m_closed)
                result = f();
        },
        Qt::BlockingQueuedConnection);
    return queued ? result : fallback;
}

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

} // namespace lumora
