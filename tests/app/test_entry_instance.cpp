#include "app/singleinstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <future>

using namespace lumora;

namespace {

// Each test has a runtime folder of its own, so that no lock of a real instance is in the way.
class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    QTemporaryDir data;
    QByteArray previous;
    void SetUp() override
    {
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }
};

} // namespace

TEST_F(SingleInstanceTest, SecondHolderOfTheSameFolderIsRefusedAndActivatesTheFirst)
{
    SingleInstance first(data.path());
    ASSERT_TRUE(first.tryAcquire()) << first.lockErrorText().toStdString();
    EXPECT_TRUE(first.isHolder());
    EXPECT_TRUE(QFile::exists(first.lockPath()));

    // Spelled differently, it is the same folder.
    SingleInstance second(data.path() + QStringLiteral("/"));
    EXPECT_EQ(second.lockPath(), first.lockPath());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_EQ(second.lockError(), SingleInstance::LockError::Locked);

    // The second start blocks on its socket while the first answers from its event loop.
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    std::future<bool> notified = std::async(std::launch::async, [&] { return second.notifyRunningInstance(3000); });
    EXPECT_TRUE(activated.wait(3000));
    EXPECT_TRUE(notified.get());
    EXPECT_EQ(activated.count(), 1);

    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

TEST_F(SingleInstanceTest, ALongRunningHoldersLockNeverGoesStale)
{
    // The lock of a program that has run for an hour is as good as a new one.
    SingleInstance first(data.path());
    ASSERT_TRUE(first.tryAcquire());
    QFile lock(first.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    lock.close();

    SingleInstance second(data.path());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_EQ(second.lockError(), SingleInstance::LockError::Locked);
}

TEST_F(SingleInstanceTest, DifferentFoldersDoNotBlockEachOther)
{
    QTemporaryDir other;
    SingleInstance a(data.path());
    SingleInstance b(other.path());
    EXPECT_NE(a.lockPath(), b.lockPath());
    EXPECT_TRUE(a.tryAcquire());
    EXPECT_TRUE(b.tryAcquire());
}

TEST_F(SingleInstanceTest, NobodyToNotifyWhenNoInstanceRuns)
{
    SingleInstance alone(data.path());
    EXPECT_FALSE(alone.notifyRunningInstance(200));
}

TEST_F(SingleInstanceTest, ALeftOverSocketDoesNotStopTheNextHolder)
{
    // A crashed holder leaves its socket file; the next holder listens all the same.
    SingleInstance probe(data.path());
    QFile leftOver(probe.socketPath());
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();

    SingleInstance holder(data.path());
    ASSERT_TRUE(holder.tryAcquire());
    QSignalSpy activated(&holder, &SingleInstance::activationRequested);
    SingleInstance caller(data.path());
    std::future<bool> notified = std::async(std::launch::async, [&] { return caller.notifyRunningInstance(3000); });
    EXPECT_TRUE(activated.wait(3000));
    EXPECT_TRUE(notified.get());
}

TEST_F(SingleInstanceTest, ASecondStartsFilesReachTheHolderBeforeItComesToTheFront)
{
    SingleInstance holder(data.path());
    ASSERT_TRUE(holder.tryAcquire());
    QStringList order;
    QStringList received;
    QObject::connect(&holder, &SingleInstance::openRequested, [&](const QStringList& files) {
        order << QStringLiteral("open");
        received = files;
    });
    QObject::connect(&holder, &SingleInstance::activationRequested, [&] { order << QStringLiteral("activate"); });
    QSignalSpy activated(&holder, &SingleInstance::activationRequested);

    // Names with blanks, quotes, a line break and Chinese characters arrive as they were given.
    const QStringList files{QStringLiteral("/tmp/通知 1.txt"), QStringLiteral("/tmp/a\"b\nc.docx")};
    SingleInstance second(data.path());
    std::future<bool> handed = std::async(std::launch::async, [&] { return second.handOver(files, 3000); });
    EXPECT_TRUE(activated.wait(3000));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(received, files);
    EXPECT_EQ(order, (QStringList{QStringLiteral("open"), QStringLiteral("activate")}));

    // Without files it only asks for the front.
    received.clear();
    std::future<bool> plain = std::async(std::launch::async, [&] { return second.handOver({}, 3000); });
    EXPECT_TRUE(activated.wait(3000));
    EXPECT_TRUE(plain.get());
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(SingleInstanceTest, ARequestItDoesNotKnowIsNotAnswered)
{
    SingleInstance holder(data.path());
    ASSERT_TRUE(holder.tryAcquire());
    QSignalSpy activated(&holder, &SingleInstance::activationRequested);
    QSignalSpy opened(&holder, &SingleInstance::openRequested);
    for (const QByteArray& request : {QByteArray("open {\"not\": \"a list\"}\n"), QByteArray("open [unclosed\n"),
                                      QByteArray("shutdown\n")}) {
        std::future<QByteArray> answer = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(holder.socketPath());
            if (!socket.waitForConnected(3000))
                return QByteArray("no connection");
            socket.write(request);
            socket.waitForBytesWritten(3000);
            socket.waitForReadyRead(1000);
            return socket.readAll();
        });
        for (int i = 0; i < 50 && answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i)
            QTest::qWait(20);
        EXPECT_EQ(answer.get(), QByteArray()) << request.constData();
    }
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(opened.count(), 0);
}
