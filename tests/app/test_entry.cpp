// The real lumora executable started as a user would: offscreen, in a data folder of its own, with its
// message boxes written to a log instead of shown.
#include "app/singleinstance.h"
#include "support/tempdatafolder.h"
#include "support/testfiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace lumora;
using lumora::test::fileBytes;

namespace {

QString readLog(const QString& path) { return QString::fromUtf8(fileBytes(path)); }

// The condition is tried about every 20 ms and once more after the deadline, so a change during
// the last sleep still counts. With ms 0 the loop is skipped and that last try alone decides.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

// The test process and the programs it starts get the same runtime folder, so a SingleInstance
// built here for a data folder names the lock and socket paths the program uses for it.
class Entry : public ::testing::Test {
protected:
    QTemporaryDir runtime; // the runtime folder of every instance of this test: their locks live here
    QTemporaryDir logs;
    QByteArray previousRuntime;
    // Owns the processes. The vector may move its pointers as it grows but not the QProcess
    // objects, so what start() returned earlier stays valid until the fixture goes.
    std::vector<std::unique_ptr<QProcess>> started;

    void SetUp() override
    {
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    void TearDown() override
    {
        // End only what this test started.
        for (auto& p : started) {
            if (p->state() != QProcess::NotRunning) {
                // kill() does not wait for the end; the wait lets the process go before the
                // runtime and log folders are removed with the fixture.
                p->kill();
                p->waitForFinished(5000);
            }
        }
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
    }

    QString logPath(const QString& name) const { return logs.path() + QLatin1Char('/') + name + QStringLiteral(".log"); }

    // Returns once the process is launched, which does not yet mean that it holds its lock; call
    // runs() before relying on that. Logs are told apart by name, so instances of one test need
    // different ones.
    QProcess* start(const QString& home, const QString& log, const QString& share = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMORA_HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("LUMORA_PROMPTER_LOG"), logPath(log));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without a share of its own the program gets the folder that holds the delivered
        // database, from which a first start can copy it.
        env.insert(QStringLiteral("LUMORA_SHARE"),
                   share.isEmpty() ? QFileInfo(test::TempDataFolder::deliveredDatabase()).absolutePath() : share);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // LUMORA_BUILD_DIR has to be set for the test run; unset, the path shrinks to "/lumora"
        // and the start fails at the next check.
        process->start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), {});
        // An ASSERT would not compile here, since it returns without a value. A failed start is
        // therefore reported and the pointer still handed back.
        EXPECT_TRUE(process->waitForStarted(5000));
        started.push_back(std::move(process));
        return started.back().get();
    }

    // Running: the instance holds its lock and listens, and is still there a moment later (past the
    // opening of the database, which ends a failing start at once).
    bool runs(QProcess* p, const QString& home)
    {
        // Built just to learn the path; it never tries to take the lock.
        const QString socket = SingleInstance(home).socketPath();
        if (!waitFor([&] { return QFileInfo::exists(socket) || p->state() == QProcess::NotRunning; }, 10000))
            return false;
        // waitForFinished() also returns false for a process that has already ended, so the state
        // is asked as well.
        return !p->waitForFinished(800) && p->state() == QProcess::Running;
    }
};

} // namespace

TEST_F(Entry, ASecondStartHandsOverToTheFirstAndEndsWithoutABox)
{
    test::TempDataFolder home;
    QProcess* first = start(home.path(), QStringLiteral("first"));
    ASSERT_TRUE(runs(first, home.path())) << readLog(logPath(QStringLiteral("first"))).toStdString();

    QProcess* second = start(home.path(), QStringLiteral("second"));
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << "the first took it over";
    EXPECT_EQ(readLog(logPath(QStringLiteral("second"))), QString()) << "the message is in the first's status bar";

    // The first goes on, and shows no box either.
    EXPECT_FALSE(first->waitForFinished(500));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(readLog(logPath(QStringLiteral("first"))), QString());
}

TEST_F(Entry, ASecondStartThatGetsNoAnswerShowsTheMessageAndEnds)
{
    // The lock's holder does not answer (this process holds it and serves no events meanwhile).
    test::TempDataFolder home;
    SingleInstance holder(home.path());
    ASSERT_TRUE(holder.tryAcquire());
    QProcess* second = start(home.path(), QStringLiteral("second"));
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second->exitCode(), 0);
    EXPECT_EQ(readLog(logPath(QStringLiteral("second"))), QStringLiteral("error\tLumora! !\t程序已经在运行中!\n"));
}

TEST_F(Entry, DifferentDataFoldersRunSideBySide)
{
    test::TempDataFolder one;
    test::TempDataFolder fresh(false); // a first start: the delivered database is copied in
    QProcess* a = start(one.path(), QStringLiteral("a"));
    QProcess* b = start(fresh.path(), QStringLiteral("b"));
    EXPECT_TRUE(runs(a, one.path())) << readLog(logPath(QStringLiteral("a"))).toStdString();
    EXPECT_TRUE(runs(b, fresh.path())) << readLog(logPath(QStringLiteral("b"))).toStdString();
    EXPECT_EQ(readLog(logPath(QStringLiteral("b"))), QString());

    // Read while b still runs: opening the fresh copy has not changed a byte of it.
    EXPECT_EQ(fileBytes(fresh.databasePath()), fileBytes(test::TempDataFolder::deliveredDatabase()));
    namespace fs = std::filesystem;
    // Compared for equality, so one further permission bit, for the group or for others, fails the
    // test.
    EXPECT_EQ(fs::status(QFile::encodeName(fresh.databasePath()).toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Entry, AStaleLockOfAKilledInstanceDoesNotBlock)
{
    test::TempDataFolder home;
    QProcess* first = start(home.path(), QStringLiteral("first"));
    ASSERT_TRUE(runs(first, home.path()));
    first->kill(); // SIGKILL: the lock and the socket stay behind
    ASSERT_TRUE(first->waitForFinished(5000));
    // Without a lock really left behind, the start below would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(SingleInstance(home.path()).lockPath()));

    QProcess* next = start(home.path(), QStringLiteral("next"));
    EXPECT_TRUE(runs(next, home.path())) << readLog(logPath(QStringLiteral("next"))).toStdString();
    EXPECT_EQ(readLog(logPath(QStringLiteral("next"))), QString());
}

namespace {

struct FailingStart {
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores.
    const char* name;
    QByteArray bytes; // the draft.dat put in place; empty: none
};

class EntryDatabase : public Entry, public ::testing::WithParamInterface<FailingStart> {};

} // namespace

TEST_P(EntryDatabase, FailingDatabaseEndsTheProgramBeforeAnyWindow)
{
    test::TempDataFolder home(false);
    QTemporaryDir emptyShare; // nothing to copy on first start
    const bool present = !GetParam().bytes.isEmpty();
    if (present) {
        // The file is flushed and closed at the end of this block, before the program is started
        // on it.
        QFile f(home.databasePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().bytes);
    }

    QProcess* p = start(home.path(), QStringLiteral("failing"), emptyShare.path());
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_EQ(readLog(logPath(QStringLiteral("failing"))), QStringLiteral("warning\t数据连接失败!\n"));
    // A file that cannot be opened as a database keeps its bytes, and a failed first start leaves
    // no empty file behind.
    if (present)
        EXPECT_EQ(fileBytes(home.databasePath()), GetParam().bytes);
    else
        EXPECT_FALSE(QFileInfo::exists(home.databasePath()));

    // It held the lock only while it ran: the next start is not refused.
    QFile::copy(test::TempDataFolder::deliveredDatabase(), home.databasePath() + QStringLiteral(".new"));
    // QFile::rename() does not overwrite, so the bad file has to go first. In the Missing case
    // there is nothing to remove and the result is ignored.
    QFile::remove(home.databasePath());
    QFile::rename(home.databasePath() + QStringLiteral(".new"), home.databasePath());
    // The share is still empty, so the database that opens now is the one just put into the data
    // folder.
    QProcess* again = start(home.path(), QStringLiteral("again"), emptyShare.path());
    EXPECT_TRUE(runs(again, home.path())) << readLog(logPath(QStringLiteral("again"))).toStdString();
}

// The length 24 is 4 + 15 + 1 + 4 bytes and has to be given: the data starts with a zero byte, and
// without a length QByteArray would stop there and be empty, which the test takes for the Missing
// case.
INSTANTIATE_TEST_SUITE_P(Files, EntryDatabase,
                         ::testing::Values(FailingStart{"Missing", {}},
                                           FailingStart{"JetFile", QByteArray("\x00\x01\x00\x00Standard Jet DB\x00"
                                                                              "\x01\x02\x03\x04",
                                                                              24)},
                                           FailingStart{"TextFile", QByteArray("not a database\n")}),
                         [](const auto& info) { return std::string(info.param.name); });
