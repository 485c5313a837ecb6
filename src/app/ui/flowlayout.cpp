/*
 * Flows items into rows and answers Qt's size questions from the same pass: arrange() breaks the
 * rows both for measuring and for placing, so the height reported for a width agrees with what
 * setGeometry() lays out. The layout owns its items until takeAt() hands one out. Empty items,
 * such as hidden widgets, take up neither width nor a gap.
 */
#include "app/ui/flowlayout.h"

#include <QWidget>

#include <algorithm>

namespace lumora {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int FlowLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    // Qt and the destructor take items until they get null, so an index out of range must give
    // nullptr instead of reaching QList::takeAt(), which requires a valid one.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // The narrowest width at which the items fit in two rows (row counts only fall as the width grows).
    constexpr int kMostRows = 2;
    int low = 0;
    for (const QLayoutItem* item : m_items)
        low = std::max(low, item->minimumSize().width());
    const QMargins m = contentsMargins();
    low += m.left() + m.right();
    int high = std::max(low, sizeHint().width());
    // A width that fits becomes the new upper bound and one that fails is excluded by mid + 1, so
    // the search ends with both bounds equal. Between 100 and 300, mid is 200; three rows there
    // move low to 201.
    while (low < high) {
        const int mid = (low + high) / 2;
        int rows = 0;
        arrange(QRect(0, 0, mid, 0), false, &rows);
        if (rows <= kMostRows)
            high = mid;
        else
            low = mid + 1;
    }
    return QSize(low, heightForWidth(low));
}

QSize FlowLayout::sizeHint() const
{
    // All items in one row.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++visible;
    }
    const QMargins m = contentsMargins();
    // Three visible items 50 wide with a spacing of 6 give 150 + 12 plus the margins.
    return QSize(width + std::max(0, visible - 1) * spacing() + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply, int* rows) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    int y = area.y();
    QList<std::pair<QLayoutItem*, QSize>> row;
    int rowWidth = 0;
    int rowHeight = 0;
    int rowCount = 0;
    // Places the items of the row, each centred in the row's height.
    auto finishRow = [&] {
        int x = area.x();
        for (const auto& [item, size] : row) {
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
            x += size.width() + gap;
        }
        if (!row.isEmpty()) {
            y += rowHeight + gap;
            ++rowCount;
        }
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // The minimum is applied last and wins: an item whose minimum exceeds the area sticks out
        // rather than shrinking below it.
        const QSize size = item->sizeHint()
                               .boundedTo(QSize(std::max(area.width(), 0), QWIDGETSIZE_MAX))
                               .expandedTo(item->minimumSize());
        // An exact fit stays on the row: with an area of 100 and a gap of 6, two items of 47 share
        // it.
        if (!row.isEmpty() && rowWidth + gap + size.width() > area.width())
            finishRow();
        rowWidth += (row.isEmpty() ? 0 : gap) + size.width();
        rowHeight = std::max(rowHeight, size.height());
        row.append({item, size});
    }
    // Must be read before finishRow() empties the row. Each finished row leaves a gap below it,
    // and the last one is taken off again: two rows of 20 with a gap of 6 move y by 52, but count
    // as 46.
    const bool any = !row.isEmpty() || y > area.y();
    finishRow();
    if (rows)
        *rows = rowCount;
    return (any ? y - gap : y) - rect.y() + contentsMargins().bottom();
}

} // namespace lumora
