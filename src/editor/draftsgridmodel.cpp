/*
 * Serves drafts to a Qt view in pages. load() keeps a pointer to the data module and reads the
 * first page inside a model reset. The view then asks canFetchMore() and calls fetchMore(), which
 * takes the number of rows held as the next offset, until a short page or a failed read sets
 * m_complete. Cells come from m_rows alone, but the TDM must outlive the fetching.
 */
#include "editor/draftsgridmodel.h"

#include "editor/texts.h"

namespace lumora {

QString oneLine(const QString& text, qsizetype length)
{
    QString line = text.left(length);
    // Pairs go first, so that CR LF becomes one blank and not two: "a\r\nb" gives "a b".
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

DraftsGridModel::DraftsGridModel(QObject* parent) : QAbstractTableModel(parent) {}

bool DraftsGridModel::load(TDM& data)
{
    beginResetModel();
    m_data = &data;
    bool ok = false;
    m_rows = data.draftRows(0, kPageSize, &ok);
    if (!ok)
        m_rows.clear();
    // A full page leaves the end open: with exactly 256 drafts, one more read returns no rows and
    // closes the list.
    m_complete = !ok || m_rows.size() < kPageSize;
    endResetModel();
    return ok;
}

bool DraftsGridModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !m_complete; }

void DraftsGridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_complete || !m_data)
        return;
    bool ok = false;
    const QList<DraftRow> page = m_data->draftRows(m_rows.size(), kPageSize, &ok);
    // A database error ends the list where it is; the next loaddrafts starts it again.
    m_complete = !ok || page.size() < kPageSize;
    // An empty page must not reach beginInsertRows(), whose last row would lie before its first.
    if (page.isEmpty())
        return;
    // Both ends are inclusive: 256 rows held and 10 read announce 256 to 265.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    endInsertRows();
}

const DraftRow* DraftsGridModel::draftAt(int row) const
{
    // The pointer goes into m_rows, so use it before the next load() or fetchMore().
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int DraftsGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int DraftsGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant DraftsGridModel::data(const QModelIndex& index, int role) const
{
    const DraftRow* row = draftAt(index.row());
    if (!row || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    if (role == Qt::ToolTipRole)
        return index.column() == SubjectColumn ? QVariant(row->name) : QVariant();
    switch (index.column()) {
    case NoColumn: return QString::number(index.row() + 1);
    case SubjectColumn: return row->name;
    case SummaryColumn: return oneLine(row->memory, kSummaryLength);
    case IdColumn: return QString::number(row->id);
    default: return {};
    }
}

QVariant DraftsGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NoColumn: return editortexts::numberColumn();
    case SubjectColumn: return editortexts::subjectColumn();
    case SummaryColumn: return editortexts::summaryColumn();
    // The id column gets an empty title here.
    default: return QString();
    }
}

Qt::ItemFlags DraftsGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace lumora
