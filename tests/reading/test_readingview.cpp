// The view that carries the worker's editor calls out on the window thread.
#include "reading/readingview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumora;

namespace {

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
        window = view.textWindow(3, 500);
        view.selectRange(3, 3);
        view.scrollLineDown();
        view.focusEditor();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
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
        EXPECT_TRUE(view.textWindow(0, 500).isEmpty());
        EXPECT_EQ(view.nextNonBlank(0), -1);
        view.selectRange(0, 1);
    }).join(); // no event loop runs: a queued call would block forever
    EXPECT_TRUE(target.events.isEmpty());

    QueuedReadingView orphan(context, &target);
    delete context;
    std::thread([&] { EXPECT_EQ(orphan.textLength(), 0); }).join();
}

TEST(TextReadingView, LinesWindowsAndBlanks)
{
    TextReadingView view(QStringLiteral("ab\ncd\n\n  x"));
    EXPECT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.lineIndex(0), 0);
    EXPECT_EQ(view.lineIndex(3), 1);
    EXPECT_EQ(view.lineIndex(9), 3);
    EXPECT_EQ(view.nextNonBlank(5), 9);
    EXPECT_EQ(view.nextNonBlank(10), -1);
    EXPECT_EQ(view.textWindow(8, 2), QStringLiteral(" x"));
    view.selectRange(3, 100);
    EXPECT_EQ(view.selectedText(), QStringLiteral("cd\n\n  x"));
    view.setText(QStringLiteral("a"));
    EXPECT_EQ(view.selectionStart(), 1);
    EXPECT_EQ(view.selectionLength(), 0);
}
