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

/** The names in folder, hidden files included. */
inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace lumora::test
