#pragma once

#include "support/scriptedprompter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lumora::test {

/** The scripted prompter, answering the save dialog's type as well (the first type unless told). */
class ExportPrompter : public ScriptedPrompter {
public:
    QString saveFileNameAndFilter(const QString& caption, const QString& folder, const QString& filter,
                                  QString* selectedFilter) override
    {
        m_offered = filter;
        m_folder = folder;
        if (selectedFilter)
            *selectedFilter = m_type.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : m_type;
        return saveFileName(caption, folder, filter);
    }
    /** The type the next save dialogs answer with. */
    void chooseType(const QString& type) { m_type = type; }
    QString offeredFilter() const { return m_offered; }
    QString startFolder() const { return m_folder; }

private:
    QString m_type;
    QString m_offered;
    QString m_folder;
};

/**
 * A folder put first on PATH for the life of the object, holding a fake "lame" made of the given
 * shell script body (after "#!/bin/sh"). With an empty body the folder holds no program at all and
 * PATH is that folder alone, so no LAME is found.
 */
class FakeLame {
public:
    explicit FakeLame(const QByteArray& body, bool alone = false)
    {
        m_oldPath = qgetenv("PATH");
        if (!body.isEmpty()) {
            QFile f(m_dir.filePath(QStringLiteral("lame")));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n" + body + "\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray dir = QFile::encodeName(m_dir.path());
        qputenv("PATH", alone ? dir : dir + ':' + m_oldPath);
    }
    ~FakeLame() { qputenv("PATH", m_oldPath); }
    FakeLame(const FakeLame&) = delete;
    FakeLame& operator=(const FakeLame&) = delete;
    /** A file of the fake's folder (where a script may leave what it saw). */
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

/** The names in folder, hidden files included. */
inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace lumora::test
