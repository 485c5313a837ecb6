// The view that carries the worker's editor calls out on the window thread.
#include "reading/readingview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumora;

namespace {

// Writes down the calls that reach the real view and the thread they arrive on. The note is taken
// before the base class runs, so the list shows the order of arrival.
class ThreadCheckingView : public TextReadingView {
public:
    using TextReadingView::TextReadingView;
    void selectRange(qsizetype start, qsizetype length) override
    {
        note(QStringLiteral("select %1 %2").arg(start).arg(length));
        TextReadingView::selectRange(start, length);
    }
    void scrollLineDown() override { note(QStringLiteral("scroll")); }
    void focusEditor() override { note(QStringLiteral("focus")); }
    QString textWindow(qsizetype pos, int maxBytes) override
    {
        note(QStringLiteral("window %1").arg(pos));
        return TextReadingView::textWindow(pos, maxBytes);
    }
    void note(const QString& e)
    {
        events.append(e);
        // The flag is set and not cleared again, so one call from a wrong thread anywhere in a
        // test is enough to fail it at the end.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offThread = true;
    }
    QStringList events; // written on the window thread only
    bool offThread = false;
};

} // namespace

TEST(QueuedReadingView, CallsRunOnTheWindowThreadInOrder)
{
    ThreadCheckingView target(QStringLiteral("你好。再见。"));
    QObject context;
    QueuedReadingView view(&context, &target);
    QEventLoop loop;
    QString window;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // This call has a result, so the worker has to wait until the window thread has run it.
        // Position 3 is the first character after "你好。".
        window = view.textWindow(3, 500);
        view.selectRange(3, 3);
        view.scrollLineDown();
        view.focusEditor();
        done = true;
        // Queued, so that quit runs on the thread of the loop, once that loop handles its events,
        // and not on the worker.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Ends the loop after five seconds even if the worker has not got as far as posting its quit.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    // The results are read after join, which makes the worker's writes to the plain QString
    // visible here.
    ASSERT_TRUE(done);
    EXPECT_EQ(window, QStringLiteral("再见。"));
    EXPECT_FALSE(target.offThread);
    EXPECT_EQ(target.events, (QStringList{QStringLiteral("window 3"), QStringLiteral("select 3 3"),
                                          QStringLiteral("scroll"), QStringLiteral("focus")}));
}

TEST(QueuedReadingView, OnTheWindowThreadItselfCallsDirectly)
{
    ThreadCheckingView target(QStringLiteral("abc"));
    QObject context;
    QueuedReadingView view(&context, &target);
    // No event loop runs in this test. A call that was posted and then waited for would have this
    // thread wait for itself.
    EXPECT_EQ(view.textLength(), 3);
    view.setCaret(2);
    EXPECT_EQ(target.caretPosition(), 2);
}

TEST(QueuedReadingView, AfterCloseOrWithoutContextNothingReachesTheEditor)
{
    ThreadCheckingView target(QStringLiteral("abc"));
    auto* context = new QObject;
    QueuedReadingView view(context, &target);
    view.close();
    std::thread([&] {
        // Once closed, calls return at once with a neutral value: an empty string for a text, -1
        // for a position. Workers must be ready for these answers while the window is closing.
        EXPECT_TRUE(view.textWindow(0, 500).isEmpty());
        EXPECT_EQ(view.nextNonBlank(0), -1);
        view.selectRange(0, 1);
    }).join(); // no event loop runs: a queued call would block forever
    EXPECT_TRUE(target.events.isEmpty());

    QueuedReadingView orphan(context, &target);
    // Deleting the context has the same effect as close for the calls that follow: textLength
    // answers 0, although the target still holds three characters.
    delete context;
    std::thread([&] { EXPECT_EQ(orphan.textLength(), 0); }).join();
}

TEST(QueuedReadingView, AWorkerWaitingInACallIsLetGoByCloseAndTheCallNeverRuns)
{
    // The window closes while a worker waits for it: no event loop runs here, so only close can end the wait.
    ThreadCheckingView target(QStringLiteral("abc"));
    QObject context;
    QueuedReadingView view(&context, &target);
    // Starts with a text of its own, so that an empty string at the end proves that the call
    // returned and gave an empty result.
    QString window = QStringLiteral("unset");
    std::thread worker([&] { window = view.textWindow(0, 500); });
    QDeadlineTimer deadline(5000);
    // Waits until the call is really in the queue. Closing earlier would only repeat the test for
    // calls made after close.
    while (view.queuedCalls() == 0 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(view.queuedCalls(), 1) << "the worker waits in its call";
    view.close();
    worker.join();
    EXPECT_TRUE(window.isEmpty());
    EXPECT_EQ(view.queuedCalls(), 0);
    // The event posted for the call comes now, after close: it must not reach the editor.
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.events.isEmpty());
}

TEST(QueuedReadingView, ServeAnswersTheWorkerWithoutTheEventLoop)
{
    ThreadCheckingView target(QStringLiteral("你好。再见。"));
    QObject context;
    QueuedReadingView view(&context, &target);
    QString window;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        window = view.textWindow(3, 500);
        view.selectRange(3, 3);
        done = true;
    });
    QDeadlineTimer deadline(5000);
    // Here the window thread runs the worker's calls itself, in rounds given 50 each, until the
    // worker is through. The deadline bounds the loop.
    while (!done && !deadline.hasExpired())
        view.serve(50);
    worker.join();
    EXPECT_EQ(window, QStringLiteral("再见。"));
    EXPECT_FALSE(target.offThread);
    EXPECT_EQ(target.events, (QStringList{QStringLiteral("window 3"), QStringLiteral("select 3 3")}));
    // The events posted for the calls find nothing left to run.
    QCoreApplication::processEvents();
    // Still two events: a call answered by serve is not run a second time by the event posted for
    // it.
    EXPECT_EQ(target.events.size(), 2);
}

TEST(TextReadingView, LinesWindowsAndBlanks)
{
    // The positions used below: "ab" 0 and 1, line break 2, "cd" 3 and 4, line breaks 5 and 6, two
    // blanks 7 and 8, "x" 9. The length is 10, so position 10 is the end.
    TextReadingView view(QStringLiteral("ab\ncd\n\n  x"));
    EXPECT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.lineIndex(0), 0);
    EXPECT_EQ(view.lineIndex(3), 1);
    EXPECT_EQ(view.lineIndex(9), 3);
    // Line breaks count as blanks: the search passes 5 to 8 and stops at "x".
    EXPECT_EQ(view.nextNonBlank(5), 9);
    EXPECT_EQ(view.nextNonBlank(10), -1);
    EXPECT_EQ(view.textWindow(8, 2), QStringLiteral(" x"));
    // The length is cut to the text: from 3 there are 7 characters, not 100.
    view.selectRange(3, 100);
    EXPECT_EQ(view.selectedText(), QStringLiteral("cd\n\n  x"));
    view.setText(QStringLiteral("a"));
    // The old selection began at 3, beyond the new text, so it is pulled back to the end, 1, and
    // loses its length.
    EXPECT_EQ(view.selectionStart(), 1);
    EXPECT_EQ(view.selectionLength(), 0);
}
