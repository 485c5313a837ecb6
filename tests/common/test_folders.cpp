/*
 * Pins down how the folder helpers pick their places from the environment, how a new data folder
 * gets its database, and how tick counts are subtracted. The folder tests steer the helpers
 * through environment variables, which the whole process shares, so a value left set would reach
 * later tests.
 */
#include "common/clock.h"
#include "common/folders.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumora;

TEST(Folders, EveryHelperEndsWithASeparator)
{
    for (const QString& f : {folders::programFolder(), folders::dataFolder(), folders::shareFolder(),
                             folders::tempFolder()}) {
        EXPECT_TRUE(f.endsWith(QLatin1Char('/'))) << f.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(f)) << f.toStdString();
    }
    EXPECT_EQ(folders::withSeparator(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(folders::withSeparator(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
}

TEST(Folders, LumoraHomeChoosesTheDataFolder)
{
    test::TempDataFolder home(false);
    EXPECT_EQ(folders::dataFolder(), home.path());
    EXPECT_EQ(folders::settingsPath(), home.path() + QStringLiteral("setinfo.ini"));
    EXPECT_EQ(folders::databasePath(), home.path() + QStringLiteral("draft.dat"));
}

TEST(Folders, XdgDataFolderWhenNoHomeIsSet)
{
    QTemporaryDir xdg;
    const QByteArray oldHome = qgetenv("LUMORA_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    // While LUMORA_HOME is set it decides the data folder, so it has to go before XDG_DATA_HOME
    // can show its effect.
    qunsetenv("LUMORA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path()));
    EXPECT_EQ(folders::dataFolder(), xdg.path() + QStringLiteral("/lumora/"));
    qputenv("XDG_DATA_HOME", oldXdg);
    if (!oldHome.isEmpty())
        qputenv("LUMORA_HOME", oldHome);
}

TEST(Folders, PrepareCopiesTheDeliveredDatabaseOnceAndNeverReplacesIt)
{
    QTemporaryDir share;
    {
        // The inner block ends the life of the QFile, which flushes and closes it, so the bytes
        // are in the file before it is copied.
        QFile f(share.path() + QStringLiteral("/draft.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("delivered");
    }
    qputenv("LUMORA_SHARE", QFile::encodeName(share.path()));
    test::TempDataFolder home(false);
    ASSERT_TRUE(folders::prepareDataFolder());
    QFile copied(home.databasePath());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("delivered"));
    copied.close();
    // The mask keeps just the read bits of group and others; an empty result means neither can
    // read the user's database.
    EXPECT_EQ(QFileInfo(home.databasePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // The user's own file stays as it is.
    ASSERT_TRUE(copied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copied.write("mine");
    copied.close();
    ASSERT_TRUE(folders::prepareDataFolder());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("mine"));
    qunsetenv("LUMORA_SHARE");
}

TEST(Clock, TickDiffSurvivesTheWrap)
{
    // 0xFFFFFFFB lies 5 ticks before the 32-bit wrap and 5 lies 5 after it, so the unsigned
    // difference is 10.
    EXPECT_EQ(tickDiff(5u, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(tickDiff(1500u, 1000u), 500u);
}
