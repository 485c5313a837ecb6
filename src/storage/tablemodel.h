#pragma once

#include <QSet>
#include <QSqlTableModel>

namespace lumora {

/**
 * A table model for Lumora's editable grids: edits are posted when the user leaves the row
 * (OnRowChange). Boolean fields stored as 0/1 can be shown as check boxes (setCheckColumn): they
 * answer Qt::CheckStateRole, are checkable and editable, and a check-state change writes 1 or 0.
 *
 * A table without a primary key (delaytime) is keyed by its rowid (setRowidKeyed): the rows come in
 * rowid order, and an update or delete touches exactly the one record of its row, even when two
 * records hold the same values. Such a model does not insert rows: append through the data module
 * and select() again.
 */
class LumoraTableModel : public QSqlTableModel {
    Q_OBJECT
public:
    explicit LumoraTableModel(QObject* parent, const QSqlDatabase& db);

    /** Shows the field column as a check box (0/1 in the database). */
    void setCheckColumn(int column);
    /** Keys the rows by rowid and orders them by it. Call before select(). */
    void setRowidKeyed(bool on) { m_rowidKeyed = on; }
    bool isRowidKeyed() const { return m_rowidKeyed; }
    /** The rowid of a row of a rowid-keyed model, or -1. */
    qint64 rowidAt(int row) const;

    bool select() override;
    bool selectRow(int row) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

protected:
    QString orderByClause() const override;
    bool updateRowInTable(int row, const QSqlRecord& values) override;
    bool deleteRowFromTable(int row) override;

private:
    QSet<int> m_checkColumns;
    bool m_rowidKeyed = false;
    QList<qint64> m_rowids;
};

} // namespace lumora
