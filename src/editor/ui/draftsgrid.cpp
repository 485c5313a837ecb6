#include "editor/ui/draftsgrid.h"

#include "common/prompter.h"
#include "editor/documentcontroller.h"
#include "editor/ui/tfadddraft.h"
#include "storage/datamodule.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include <algorithm>

namespace lumora {

DraftsGrid::DraftsGrid(QTableView* grid, QMenu* menu, QAction* editList, QAction* openDraft, TDM& data,
                       Prompter& prompter, DocumentController& documents, TFadddraft* dialog, QObject* parent)
    : QObject(parent),
      m_grid(grid),
      m_menu(menu),
      m_data(data),
      m_prompter(prompter),
      m_documents(documents),
      m_dialog(dialog)
{
    m_grid->setModel(&m_model);
    m_grid->setColumnWidth(DraftsGridModel::NoColumn, 30);
    m_grid->setColumnWidth(DraftsGridModel::SubjectColumn, 200);
    m_grid->setColumnWidth(DraftsGridModel::SummaryColumn, 754);
    m_grid->setColumnHidden(DraftsGridModel::IdColumn, true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The text column takes the width the number and subject columns leave, so that a narrow window
    // does not scroll the grid sideways; the user still sizes those two.
    m_grid->horizontalHeader()->setSectionResizeMode(DraftsGridModel::SummaryColumn, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // Teal cells with white text in 宋体 at 14 pixels (a CJK face where that one is missing), a light
    // green header whose texts are centred in black: the green is fixed, so its text colour is too (the
    // desktop's window-text colour is light grey under a dark theme, 1.3:1 on this green).
    QFont font(QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                           QStringLiteral("AR PL UMing CN"), m_grid->font().family()});
    font.setPixelSize(14);
    m_grid->setFont(font);
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    m_grid->setStyleSheet(QStringLiteral("QTableView#SGrid1 { background-color: #008080; color: white; }"
                                         "QTableView#SGrid1 QHeaderView::section { background-color: #C0DCC0;"
                                         " color: black; border: 1px solid #A0BCA0; }"));
    // The number column is as wide as its caption and numbers need when 30 pixels do not hold them.
    m_grid->setColumnWidth(DraftsGridModel::NoColumn,
                           std::max(30, m_grid->horizontalHeader()->sectionSizeHint(DraftsGridModel::NoColumn)));
    // However narrow the grid, the text column keeps room for its caption 简述.
    m_grid->horizontalHeader()->setMinimumSectionSize(
        std::max(m_grid->horizontalHeader()->minimumSectionSize(),
                 m_grid->horizontalHeader()->sectionSizeHint(DraftsGridModel::SummaryColumn)));

    connect(m_grid, &QAbstractItemView::doubleClicked, this, &DraftsGrid::N43Click);
    connect(openDraft, &QAction::triggered, this, &DraftsGrid::N43Click);
    connect(editList, &QAction::triggered, this, &DraftsGrid::N42Click);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_grid->viewport()->mapToGlobal(at)); });
    m_grid->installEventFilter(this);
}

void DraftsGrid::loaddrafts()
{
    if (!m_model.load(m_data))
        m_prompter.error(m_data.lastError());
}

int DraftsGrid::selectedRow() const
{
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void DraftsGrid::N43Click()
{
    const DraftRow* draft = m_model.draftAt(selectedRow());
    if (!draft)
        return;
    m_documents.openDraft(draft->memory);
}

void DraftsGrid::N42Click()
{
    if (!m_dialog)
        return;
    m_dialog->clearDraftsChanged();
    m_dialog->exec();
    if (m_dialog->draftsChanged())
        loaddrafts();
}

bool DraftsGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            N43Click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumora
