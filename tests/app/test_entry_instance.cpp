#include "app/singleinstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
