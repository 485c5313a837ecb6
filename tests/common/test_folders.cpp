#include "common/clock.h"
#include "common/folders.h"
#include "support/tempdatafolder.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

// Lumora's temporary files go to a folder of this user's alone, never under fixed names in the shared
// temporary folder, where another user could have put a link of that name.
TEST(Folders, TempFolderIsPrivateToTheUser)
{
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const struct {
        const char* name;
        bool runtimeSet;
        std::function<bool(const QString& runtimeLumora, const QString& elsewhere)> prepare;
        bool inRuntime; // else in the cache folder
    } cases[] = {
        {"the runtime folder", true, [](const QString&, const QString&) { return true; }, true},
        {"the cache folder without a runtime folder", false, [](const QString&, const QString&) { return true; },
         false},
        {"a folder open to others is closed", true,
         [](const QString& own, const QString&) { return QDir().mkdir(own) && ::chmod(QFile::encodeName(own), 0777) == 0; },
         true},
        {"a link in its place is not followed", true,
         [](const QString& own, const QString& elsewhere) { return QFile::link(elsewhere, own); }, false},
        {"a file in its place", true, [](const QString& own, const QString&) { return test::writeFile(own, "x"); }, false},
        {"another user's folder", true,
         [](const QString& own, const QString&) {
             return QDir().mkdir(own) && ::chown(QFile::encodeName(own), 65534, 65534) == 0;
         },
         false},
    };
    QStringList skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        QTemporaryDir cache;
        QTemporaryDir elsewhere;
        const QString own = runtime.path() + QStringLiteral("/lumora");
        if (!c.prepare(own, elsewhere.path())) {
            skipped << QString::fromUtf8(c.name);
            continue;
        }
        if (c.runtimeSet)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

        const QString folder = folders::tempFolder();

        EXPECT_EQ(folder, (c.inRuntime ? runtime.path() : cache.path()) + QStringLiteral("/lumora/"));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing made through the link";
    }
    for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", oldRuntime}, std::pair{"XDG_CACHE_HOME", oldCache}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "cases not run here (needs root): " << skipped.join(QStringLiteral(", ")).toStdString();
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
