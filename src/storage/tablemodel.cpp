/*
 * Extends Qt's table model with check-box columns and with a second way of addressing records, by
 * rowid. In rowid mode select() loads the rows and then a parallel list of their rowids; rowidAt()
 * looks a model row up in that list, and the update and delete overrides put the result in their
 * WHERE clause. This works only while both queries use the same filter and order, so
 * orderByClause() and select() must change together. Without rowid mode, those overrides hand over
 * to the base class.
 */
#include "storage/tablemodel.h"

#include "storage/texts.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace lumora {

LumoraTableModel::LumoraTableModel(QObject* parent, const QSqlDatabase& db) : QSqlTableModel(parent, db)
{
    setEditStrategy(QSqlTableModel::OnRowChange);
}

void LumoraTableModel::setCheckColumn(int column) { m_checkColumns.insert(column); }

qint64 LumoraTableModel::rowidAt(int row) const
{
    if (!m_rowidKeyed || row < 0 || row >= m_rowids.size())
        return -1;
    return m_rowids.at(row);
}

QString LumoraTableModel::orderByClause() const
{
    // Takes the place of any sort set on the model, because another row order would pair rows with
    // the wrong entries of m_rowids.
    if (m_rowidKeyed)
        return QStringLiteral("ORDER BY rowid");
    return QSqlTableModel::orderByClause();
}

bool LumoraTableModel::select()
{
    if (!QSqlTableModel::select())
        return false;
    // Read to the end: a statement left open holds the file's read lock, and another program writing
    // to the database waits for it or gives up as busy.
    while (canFetchMore())
        fetchMore();
    if (!m_rowidKeyed)
        return true;
    // The rowids in the order of the model's own query, fetched whole: row i of the model is record i.
    m_rowids.clear();
    QString sql = QStringLiteral("SELECT rowid FROM ") + database().driver()->escapeIdentifier(
                                                             tableName(), QSqlDriver::TableName);
    // The filter must match the base query's: one record more or less here would shift the rowids
    // of all rows after it.
    if (!filter().isEmpty())
        sql += QStringLiteral(" WHERE ") + filter();
    sql += QStringLiteral(" ORDER BY rowid");
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // On failure m_rowids is already empty, so rowidAt() gives -1 and later updates and deletes
    // are refused instead of using old rowids.
    if (!query.exec(sql)) {
        setLastError(query.lastError());
        return false;
    }
    while (query.next())
        m_rowids.append(query.value(0).toLongLong());
    return true;
}

bool LumoraTableModel::selectRow(int row)
{
    // The base re-reads a row through its primary key, which a rowid-keyed table does not have; the
    // row already holds the values that were written, and select() reads everything anew.
    if (m_rowidKeyed)
        return row >= 0 && row < rowCount();
    return QSqlTableModel::selectRow(row);
}

QVariant LumoraTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && m_checkColumns.contains(index.column())) {
        // Reads the edit value because the display value of these columns is blanked below; a null
        // field counts as unchecked.
        if (role == Qt::CheckStateRole)
            return QSqlTableModel::data(index, Qt::EditRole).toBool() ? Qt::Checked : Qt::Unchecked;
        // An empty text keeps the stored 0 or 1 from being drawn beside the box.
        if (role == Qt::DisplayRole)
            return {};
    }
    return QSqlTableModel::data(index, role);
}

bool LumoraTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.isValid() && m_checkColumns.contains(index.column()) && role == Qt::CheckStateRole) {
        // Qt::Checked is 2, so the state cannot be stored as it comes: 2 is written as 1, while 0
        // and the partial state 1 are written as 0.
        const bool on = value.toInt() == Qt::Checked;
        return QSqlTableModel::setData(index, on ? 1 : 0, Qt::EditRole);
    }
    // Values set directly are reduced to 0 or 1 too, so 5 is stored as 1.
    if (index.isValid() && m_checkColumns.contains(index.column()) && role == Qt::EditRole)
        return QSqlTableModel::setData(index, value.toBool() ? 1 : 0, Qt::EditRole);
    return QSqlTableModel::setData(index, value, role);
}

Qt::ItemFlags LumoraTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QSqlTableModel::flags(index);
    // setData refuses a cell without ItemIsEditable, so a check-box cell keeps it.
    if (index.isValid() && m_checkColumns.contains(index.column()))
        f |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    return f;
}

bool LumoraTableModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // A new row would have no entry in m_rowids.
    if (m_rowidKeyed)
        return false;
    return QSqlTableModel::insertRows(row, count, parent);
}

bool LumoraTableModel::updateRowInTable(int row, const QSqlRecord& values)
{
    if (!m_rowidKeyed)
        return QSqlTableModel::updateRowInTable(row, values);
    const qint64 rowid = rowidAt(row);
    if (rowid < 0) {
        setLastError(QSqlError(QString(), storagetexts::noSuchRow(), QSqlError::StatementError));
        return false;
    }
    QSqlDriver* driver = database().driver();
    QStringList assignments;
    QVariantList bound;
    for (int i = 0; i < values.count(); ++i) {
        // Only fields flagged as generated go into the statement; the others keep their stored
        // values.
        if (!values.isGenerated(i))
            continue;
        assignments << driver->escapeIdentifier(values.fieldName(i), QSqlDriver::FieldName) + QStringLiteral("=?");
        bound << values.value(i);
    }
    // With nothing to set, the SET list would be empty and the SQL invalid, so this counts as
    // success.
    if (assignments.isEmpty())
        return true;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE ") + driver->escapeIdentifier(tableName(), QSqlDriver::TableName) +
                  QStringLiteral(" SET ") + assignments.join(QLatin1Char(',')) + QStringLiteral(" WHERE rowid=?"));
    // Placeholders are filled by position: with two changed fields the statement has three, and
    // the rowid must be bound last.
    for (const QVariant& v : std::as_const(bound))
        query.addBindValue(v);
    query.addBindValue(rowid);
    if (!query.exec()) {
        setLastError(query.lastError());
        return false;
    }
    return true;
}

bool LumoraTableModel::deleteRowFromTable(int row)
{
    if (!m_rowidKeyed)
        return QSqlTableModel::deleteRowFromTable(row);
    const qint64 rowid = rowidAt(row);
    // Setting an error here gives the caller a reason, as no SQL has run that could supply one.
    if (rowid < 0) {
        setLastError(QSqlError(QString(), storagetexts::noSuchRow(), QSqlError::StatementError));
        return false;
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM ") +
                  database().driver()->escapeIdentifier(tableName(), QSqlDriver::TableName) +
                  QStringLiteral(" WHERE rowid=?"));
    // The list m_rowids keeps the deleted record's entry until the next select() rebuilds it.
    query.addBindValue(rowid);
    if (!query.exec()) {
        setLastError(query.lastError());
        return false;
    }
    return true;
}

} // namespace lumora
