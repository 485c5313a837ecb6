#include "editor/ui/tfadddraft.h"

#include "common/prompter.h"
#include "common/text.h"
#include "common/ui/memotext.h"
#include "editor/documentcontroller.h"
#include "editor/marktexts.h"
#include "editor/texts.h"
#include "editor/ui/editcommands.h"
#include "editor/ui/tfinsertrate.h"
#include "storage/datamodule.h"

#include "ui_tfadddraft.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>

namespace lumora {

namespace {

// The database numbers the drafts: the ID column is shown, never edited.
class ReadOnlyDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

} // namespace

TFadddraft::TFadddraft(TDM& data, Prompter& prompter, SettingsFile& settings, QStringList voiceRows,
                       TFinsertrate* rateDialog, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TFadddraft>()),
      m_data(data),
      m_prompter(prompter),
      m_settings(settings),
      m_voiceRows(std::move(voiceRows)),
      m_rateDialog(rateDialog)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(819, 597);
    QFont memoFont = m_ui->Memo1->font();
    memoFont.setPointSize(12);
    m_ui->Memo1->setFont(memoFont);
    // The editor holds a long line in pieces, as the main window's does: a draft of one line of megabytes
    // would otherwise stop the dialog while it is laid out.
    memotext::keepLinesWhole(m_ui->Memo1);

    // The grid gets its model when the dialog is first shown: the table is read then, not at the start of
    // the window that owns the dialog.
    setupMenus();

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TFadddraft::BitBtn1Click);
    connect(m_ui->btn_save, &QPushButton::clicked, this, &TFadddraft::btn_saveClick);
    connect(m_ui->btn_open1, &QPushButton::clicked, this, &TFadddraft::btn_open1Click);
    connect(m_ui->Btn_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Memo1, &QPlainTextEdit::textChanged, this, [this] { m_ui->btn_save->setEnabled(true); });
    // Every change of a draft, through the grid or the data module, is a change of the list.
    connect(&m_data, &TDM::draftsEdited, this, [this] { m_draftsChanged = true; });
}

TFadddraft::~TFadddraft() = default;

void TFadddraft::fitOnScreen()
{
    // On a small or highly scaled screen the window is only as large as the screen's free area.
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The window manager's frame: its own once it is on the screen; before that, at least a title bar and
    // borders' worth of the screen (a twentieth of its height), as the frame is known only after mapping.
    const QRect area = screen->availableGeometry();
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(area.width() / 50, area.height() / 20));
    const QSize room = area.size() - frame;
    const QSize fitted = size().boundedTo(room).expandedTo(minimumSizeHint());
    if (fitted != size())
        resize(fitted);
}

QSqlTableModel* TFadddraft::model() const { return m_data.draftModel(); }

void TFadddraft::setupGrid()
{
    if (m_gridReady)
        return;
    QSqlTableModel* m = model();
    if (!m)
        return;
    m_gridReady = true;
    QTableView* grid = m_ui->DBGrid1;
    const int id = m->fieldIndex(QStringLiteral("id"));
    const int name = m->fieldIndex(QStringLiteral("name"));
    const int memory = m->fieldIndex(QStringLiteral("memory"));
    const int orderno = m->fieldIndex(QStringLiteral("orderno"));
    m->setHeaderData(id, Qt::Horizontal, editortexts::idColumn());
    m->setHeaderData(name, Qt::Horizontal, editortexts::subjectColumn());
    m->setHeaderData(orderno, Qt::Horizontal, editortexts::orderColumn());
    grid->setModel(m);
    grid->setColumnHidden(memory, true);
    // The number columns as wide as their captions and values; the subject takes what is left.
    grid->resizeColumnToContents(id);
    grid->resizeColumnToContents(orderno);
    grid->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    grid->setItemDelegateForColumn(id, new ReadOnlyDelegate(grid));
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);

    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // The draft's text typed in the editor is asked about before the editor shows the next one.
                std::optional<qint64> next;
                if (current.isValid())
                    next = model()->record(current.row()).value(QStringLiteral("id")).toLongLong();
                const bool stored = !m_moving && previous.isValid() && keepUnsavedText(previous.row());
                // Leaving a row posts what was typed in it.
                if (previous.isValid())
                    model()->submit();
                if (stored)
                    reselect(next, current.row());
                if (m_moving || !current.isValid())
                    return;
                m_draftsChanged = true;
                loadCurrentText();
            });
    // A click in the current row shows the draft's text again, unless it was edited and not saved.
    connect(grid, &QAbstractItemView::clicked, this, [this] {
        if (!m_ui->btn_save->isEnabled())
            loadCurrentText();
    });
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_gridMenu->popup(m_ui->DBGrid1->viewport()->mapToGlobal(at)); });
}

void TFadddraft::setupMenus()
{
    Ui::TFadddraft& ui = *m_ui;
    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_gridMenu->addAction(ui.N1);
    connect(ui.N1, &QAction::triggered, this, &TFadddraft::N1Click);

    m_editorMenu = new QMenu(this);
    m_editorMenu->setObjectName(QStringLiteral("PopupMenu2"));
    m_editorMenu->addAction(ui.MenuItem1);
    m_editorMenu->addAction(ui.VCTRLV1);
    m_editorMenu->addAction(ui.ACTRLA1);
    m_editorMenu->addSeparator();
    m_editorMenu->addAction(ui.N3);
    QMenu* roles = m_editorMenu->addMenu(editortexts::insertRoleMenu());
    roles->setObjectName(QStringLiteral("N4"));
    QAction* roleItems[] = {ui.nreader1, ui.nreader2, ui.nreader3, ui.nreader4, ui.nreader5, ui.nreader6};
    for (int i = 0; i < kRoleCount; ++i) {
        roles->addAction(roleItems[i]);
        connect(roleItems[i], &QAction::triggered, this, [this, i] { insertpos(marktexts::roleMark(i + 1)); });
    }
    m_editorMenu->addAction(ui.N5);

    QPlainTextEdit* memo = ui.Memo1;
    connect(ui.MenuItem1, &QAction::triggered, memo, [memo] { memotext::copy(memo); });
    connect(ui.VCTRLV1, &QAction::triggered, memo, [memo] { memotext::paste(memo); });
    connect(ui.ACTRLA1, &QAction::triggered, memo, &QPlainTextEdit::selectAll);
    connect(ui.N3, &QAction::triggered, this, [this] { insertpos(marktexts::pauseMark()); });
    connect(ui.N5, &QAction::triggered, this, &TFadddraft::N5Click);
    connect(memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_editorMenu->popup(m_ui->Memo1->mapToGlobal(at)); });
}

int TFadddraft::currentRow() const
{
    const QModelIndex current = m_ui->DBGrid1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::optional<qint64> TFadddraft::currentDraftId() const
{
    const int row = currentRow();
    if (!model() || row < 0 || row >= model()->rowCount())
        return std::nullopt;
    return model()->record(row).value(QStringLiteral("id")).toLongLong();
}

QString TFadddraft::textOfRow(int row) const
{
    const QVariant memory = model()->record(row).value(QStringLiteral("memory"));
    return memory.isNull() ? QString() : memory.toString();
}

void TFadddraft::setCurrentRow(int row)
{
    QSqlTableModel* m = model();
    if (!m || row < 0 || row >= m->rowCount())
        return;
    m_moving = true;
    m_ui->DBGrid1->setCurrentIndex(m->index(row, m->fieldIndex(QStringLiteral("name"))));
    m_moving = false;
}

void TFadddraft::reselect(std::optional<qint64> id, int fallbackRow)
{
    QSqlTableModel* m = model();
    if (!m)
        return;
    m_moving = true;
    m->select();
    int row = -1;
    if (id) {
        const int idColumn = m->fieldIndex(QStringLiteral("id"));
        for (int r = 0; row < 0; ++r) {
            if (r >= m->rowCount()) {
                if (!m->canFetchMore())
                    break;
                m->fetchMore();
                --r;
                continue;
            }
            if (m->index(r, idColumn).data().toLongLong() == *id)
                row = r;
        }
    }
    if (row < 0)
        row = std::min(fallbackRow, m->rowCount() - 1);
    m_moving = false;
    setCurrentRow(row);
}

bool TFadddraft::keepUnsavedText(int row)
{
    QSqlTableModel* m = model();
    if (!m || row < 0 || row >= m->rowCount() || !m_ui->btn_save->isEnabled())
        return false;
    const QString text = memotext::plainText(m_ui->Memo1->document());
    if (text::isBlank(text) || text == textOfRow(row))
        return false;
    const QSqlRecord record = m->record(row);
    if (!m_prompter.confirm(unsavedQuestionText(record.value(QStringLiteral("name")).toString())))
        return false;
    if (!m_data.setDraftMemory(record.value(QStringLiteral("id")).toLongLong(), text)) {
        m_prompter.error(m_data.lastError());
        return false;
    }
    m_ui->btn_save->setEnabled(false);
    m_draftsChanged = true;
    return true;
}

void TFadddraft::centreOnScreen()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner && owner->screen() ? owner->screen() : this->screen();
    if (!screen)
        return;
    // The same place at every opening: the window manager or the user may have moved it last time.
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void TFadddraft::loadCurrentText()
{
    const int row = currentRow();
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    memotext::setText(m_ui->Memo1, textOfRow(row));
    m_ui->btn_save->setEnabled(false);
}

void TFadddraft::showEvent(QShowEvent* event)
{
    const RoleSet roles = getreader(m_settings, m_voiceRows);
    QAction* items[] = {m_ui->nreader1, m_ui->nreader2, m_ui->nreader3,
                        m_ui->nreader4, m_ui->nreader5, m_ui->nreader6};
    for (int i = 0; i < kRoleCount; ++i)
        items[i]->setText(roles.captions[i]);
    Q_EMIT rolesLoaded(roles.voices);

    setupGrid();
    // The table as it is now (another program, lumora-cli, may have changed it), the current draft kept.
    reselect(currentDraftId(), std::max(currentRow(), 0));
    loadCurrentText();
    QDialog::showEvent(event);
    fitOnScreen();
    centreOnScreen();
    m_ui->Edit1->setFocus(Qt::OtherFocusReason);
}

void TFadddraft::done(int result)
{
    // A value typed in a cell of the grid, and a text typed in the editor (when the user says so), are kept
    // when the dialog closes.
    keepUnsavedText(currentRow());
    if (QSqlTableModel* m = model())
        m->submit();
    QDialog::done(result);
}

void TFadddraft::BitBtn1Click()
{
    const QString subject = m_ui->Edit1->text().trimmed();
    if (subject.isEmpty()) {
        m_prompter.information(subjectMissingText());
        m_ui->Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QSqlTableModel* m = model())
        m->submit();
    const std::optional<qint64> id = m_data.addDraft(subject);
    if (!id) {
        m_prompter.error(m_data.lastError());
        return;
    }
    reselect(id);
    m_ui->Memo1->clear();
    m_ui->btn_save->setEnabled(true);
    m_draftsChanged = true;
}

void TFadddraft::btn_saveClick()
{
    const QString text = memotext::plainText(m_ui->Memo1->document());
    if (text::isBlank(text)) {
        m_prompter.warning(textMissingText());
        return;
    }
    if (QSqlTableModel* m = model())
        m->submit();
    const std::optional<qint64> current = currentDraftId();
    if (current) {
        if (!m_data.setDraftMemory(*current, text)) {
            m_prompter.error(m_data.lastError());
            return;
        }
        reselect(current);
    } else {
        // An empty table: the text becomes a draft of its own, without a subject.
        DraftRow row;
        row.memory = text;
        const std::optional<qint64> id = m_data.addDraft(row);
        if (!id) {
            m_prompter.error(m_data.lastError());
            return;
        }
        reselect(id);
    }
    m_ui->btn_save->setEnabled(false);
    m_draftsChanged = true;
}

void TFadddraft::N1Click()
{
    const std::optional<qint64> id = currentDraftId();
    const int row = currentRow();
    if (!id)
        return;
    if (!m_prompter.confirm(deleteQuestionText(model()->record(row).value(QStringLiteral("name")).toString())))
        return;
    if (QSqlTableModel* m = model())
        m->submit();
    if (!m_data.removeDraft(*id)) {
        m_prompter.error(m_data.lastError());
        return;
    }
    reselect(std::nullopt, row);
    loadCurrentText();
}

void TFadddraft::btn_open1Click()
{
    const QString path = m_prompter.openFileName(QString(), documentsFolder(m_lastImportFolder), importFilter());
    if (path.isEmpty())
        return;
    m_lastImportFolder = QFileInfo(path).absolutePath();
    m_ui->Memo1->clear();
    const DocumentText document = readDocument(DocumentImporter(), path);
    if (!document.ok) {
        m_prompter.error(document.error);
        return;
    }
    memotext::setText(m_ui->Memo1, document.text);
}

void TFadddraft::insertpos(const QString& mark) { editcommands::insertpos(m_ui->Memo1, mark); }

void TFadddraft::N5Click()
{
    if (!m_rateDialog)
        return;
    if (const std::optional<int> rate = m_rateDialog->chooseRate())
        insertpos(marktexts::rateMark(*rate));
}

} // namespace lumora
