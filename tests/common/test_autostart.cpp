// 登录时启动: the XDG autostart entry written and removed in the user's configuration folder, its Exec line
// quoted for a program path with blanks, and a folder that cannot be written reported.
#include "common/autostart.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumora;

namespace {

class Autostart : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_previous); }
    QString read() const
    {
        QFile f(autostart::entryPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir config;
    QByteArray m_previous;
};

TEST_F(Autostart, TheEntryIsWrittenInTheConfigFolderAndRemovedAgain)
{
    EXPECT_EQ(autostart::entryPath(), config.path() + QStringLiteral("/autostart/io.github.lumora.Lumora.desktop"));
    EXPECT_FALSE(autostart::enabled());
    QString error;
    ASSERT_TRUE(autostart::setEnabled(true, QStringLiteral("/usr/bin/lumora"), &error)) << error.toStdString();
    EXPECT_TRUE(autostart::enabled());
    const QString text = read();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/usr/bin/lumora\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    ASSERT_TRUE(autostart::setEnabled(false, QString(), &error));
    EXPECT_FALSE(autostart::enabled());
    EXPECT_TRUE(autostart::setEnabled(false, QString(), &error)) << "removing a missing entry is fine";
}

TEST_F(Autostart, AProgramPathWithBlanksAndQuotesIsQuotedForExec)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/my apps/lumora", "Exec=\"/opt/my apps/lumora\""},
        {"/opt/a\"b/lumora", "Exec=\"/opt/a\\\\\"b/lumora\""},
        {"/opt/$x/lumora", "Exec=\"/opt/\\\\$x/lumora\""},
        {"/opt/文本/lumora", "Exec=/opt/文本/lumora"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(autostart::entryText(QString::fromUtf8(c.program)).contains(QString::fromUtf8(c.exec) + u'\n'))
            << c.program << "\n" << autostart::entryText(QString::fromUtf8(c.program)).toStdString();
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsReported)
{
    QFile blocker(config.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QString error;
    EXPECT_FALSE(autostart::setEnabled(true, QStringLiteral("/usr/bin/lumora"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
