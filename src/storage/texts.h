#pragma once

#include <QString>

/** The texts of the database the user is shown, word for word. */
namespace lumora::storagetexts {

/** The warning when the database cannot be opened (the program then ends). */
inline QString connectionFailed() { return QStringLiteral("数据连接失败!"); }

/** Why the database file could not be opened, after its path. */
inline QString noSuchFile(const QString& path) { return path + QStringLiteral(": no such file"); }
inline QString cannotBeRead(const QString& path) { return path + QStringLiteral(": cannot be read"); }
inline QString jetDatabase(const QString& path)
{
    return path + QStringLiteral(": an older draft.dat in the Access/Jet format, which this version cannot open");
}
inline QString notSqlite(const QString& path) { return path + QStringLiteral(": not an SQLite database"); }
/** The file is an SQLite database without one of Lumora's fields. */
inline QString missingField(const QString& field, const QString& table)
{
    return QStringLiteral("no field %1 in table %2").arg(field, table);
}

/** Why a later operation failed. */
inline QString notOpen() { return QStringLiteral("the database is not open"); }
inline QString noSuchPauseSymbol() { return QStringLiteral("no such pause symbol"); }
inline QString noSuchRow() { return QStringLiteral("no such row"); }

} // namespace lumora::storagetexts
