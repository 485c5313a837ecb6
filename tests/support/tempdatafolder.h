#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace lumora::test {

/**
 * A temporary data folder set as LUMORA_HOME for the life of the object, with its own setinfo.ini
 * (absent until written) and, on request, a copy of the delivered draft.dat. The previous LUMORA_HOME
 * comes back when it ends.
 */
class TempDataFolder {
public:
    explicit TempDataFolder(bool withDatabase = true);
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    /** The folder, with a trailing '/'. */
    QString path() const;
    QString settingsPath() const { return path() + QStringLiteral("setinfo.ini"); }
    QString databasePath() const { return path() + QStringLiteral("draft.dat"); }
    /** Writes setinfo.ini with exactly these bytes. */
    void writeSettings(const QByteArray& bytes) const;
    /** The bytes of setinfo.ini, empty when it does not exist. */
    QByteArray readSettings() const;
    /** The delivered database built by the build (share/lumora/draft.dat). */
    static QString deliveredDatabase();

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    bool m_hadHome = false;
};

} // namespace lumora::test
