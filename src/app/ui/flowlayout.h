#pragma once

#include <QLayout>
#include <QList>

namespace lumora {

/**
 * A layout that places its items in a row, left to right, and continues on the next row when the width runs
 * out: a row of controls that stays whole in a narrow window. Its height follows its width; it is at least as
 * wide as it takes to hold its items in two rows, so that its minimum height (two rows) is known to the window.
 */
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    /** Lays the items out in rect (only measures when apply is false); returns the height used. */
    int arrange(const QRect& rect, bool apply, int* rows = nullptr) const;

    QList<QLayoutItem*> m_items;
};

} // namespace lumora
