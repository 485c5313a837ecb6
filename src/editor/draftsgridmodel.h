#pragma once

#include "storage/datamodule.h"

#include <QAbstractTableModel>
#include <QList>

namespace lumora {

/**
 * The rows of the drafts grid SGrid1: the drafts in the order of Q_draft1 (order number ascending).
 * loaddrafts reads the first page of them; the grid reads the next pages as it is scrolled towards its
 * end (canFetchMore/fetchMore), so that a large library does not slow the start. Column No is the
 * position 1 to n (not the order number), 主题 the subject, 简述 the text on one line, and the hidden
 * fourth column the id. Read-only.
 */
class DraftsGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NoColumn, SubjectColumn, SummaryColumn, IdColumn, ColumnCount };
    /** How much of a text the 简述 column shows: more never fits a cell, and painting it costs. */
    static constexpr qsizetype kSummaryLength = 1000;

    explicit DraftsGridModel(QObject* parent = nullptr);

    /** How many drafts one read takes. */
    static constexpr int kPageSize = 256;

    /**
     * loaddrafts: reads the drafts of data again, from the first page. Returns false on a database error
     * (the grid is then empty).
     */
    bool load(TDM& data);

    /** The draft at row, or nothing for a row outside the grid. */
    const DraftRow* draftAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QList<DraftRow> m_rows;
    TDM* m_data = nullptr;
    bool m_complete = true;
};

/** A text on one line: every line end (CR LF, LF, CR) and tab as a blank, at most length characters. */
QString oneLine(const QString& text, qsizetype length);

} // namespace lumora
