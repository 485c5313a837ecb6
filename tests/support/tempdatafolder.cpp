/*
 * Points LUMORA_HOME at a fresh temporary folder while the object lives and builds its file paths
 * from that same folder; objects that overlap must end in the reverse order of their making, or an
 * outdated value comes back.
 */
#include "support/tempdatafolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace lumora::test {

TempDataFolder::TempDataFolder(bool withDatabase)
{
    // qgetenv gives an empty array both for an unset variable and for an empty one; the flag tells
    // the destructor which of the two to bring back.
    m_hadHome = qEnvironmentVariableIsSet("LUMORA_HOME");
    m_previousHome = qgetenv("LUMORA_HOME");
    qputenv("LUMORA_HOME", QFile::encodeName(m_dir.path()));
    if (withDatabase) {
        const QString delivered = deliveredDatabase();
        EXPECT_TRUE(QFile::copy(delivered, databasePath())) << "no delivered database at " << delivered.toStdString();
        // QFile::copy takes over the permissions of the source, so a read-only delivered file
        // would give a read-only copy.
        QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TempDataFolder::~TempDataFolder()
{
    if (m_hadHome)
        qputenv("LUMORA_HOME", m_previousHome);
    else
        qunsetenv("LUMORA_HOME");
}

QString TempDataFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

void TempDataFolder::writeSettings(const QByteArray& bytes) const
{
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray TempDataFolder::readSettings() const
{
    QFile f(settingsPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString TempDataFolder::deliveredDatabase()
{
    QString share = qEnvironmentVariable("LUMORA_SHARE");
    if (share.isEmpty())
        share = qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/share/lumora");
    return share + QStringLiteral("/draft.dat");
}

} // namespace lumora::test
