#include "storage/scheduletables.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace lumora {

namespace {

// The same statements as resources/schema.sql, so that an older file ends up as a new one would be.
const char* const kScheduleStatements[] = {
    "create table if not exists schedule ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT '', what TEXT NOT NULL DEFAULT 'draft',"
    " draftid INTEGER, filepath TEXT, times TEXT NOT NULL DEFAULT '', everymin INTEGER NOT NULL DEFAULT 0,"
    " opens TEXT, closes TEXT, weekdays INTEGER NOT NULL DEFAULT 127, fromdate TEXT, untildate TEXT,"
    " enabled INTEGER NOT NULL DEFAULT 1, voice TEXT, role INTEGER NOT NULL DEFAULT 0, rate INTEGER,"
    " repeats INTEGER NOT NULL DEFAULT 1, repeatpause INTEGER NOT NULL DEFAULT 0,"
    " mode TEXT NOT NULL DEFAULT 'interrupt', changed TEXT NOT NULL DEFAULT '')",
    "create table if not exists schedulelog ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, item INTEGER NOT NULL, what TEXT NOT NULL DEFAULT '',"
    " planned TEXT NOT NULL, started TEXT, ended TEXT, result TEXT NOT NULL, reason TEXT)",
    "create index if not exists schedulelog_planned on schedulelog (planned)",
};

bool hasScheduleTables(const QSqlDatabase& db)
{
    const QStringList tables = db.tables();
    return tables.contains(QStringLiteral("schedule")) && tables.contains(QStringLiteral("schedulelog"));
}

} // namespace

bool addScheduleTables(const QSqlDatabase& db)
{
    if (hasScheduleTables(db))
        return true;
    QSqlQuery q(db);
    for (const char* statement : kScheduleStatements)
        q.exec(QString::fromLatin1(statement));
    return hasScheduleTables(db);
}

} // namespace lumora
