#include "app/ui/tfdelaytime.h"

#include "app/ui/tftelltime.h"

#include "app/texts.h"
#include "settings/settingsfile.h"
#include "export/exportformats.h"
#include "common/prompter.h"
#include "storage/datamodule.h"
#include "app/ui/systemsettings.h"
#include "app/ui/tfaddbiaodian.h"
#include "ui_tfdelaytime.h"
#include "voices/readingroles.h"
#include "voices/ui/voicelists.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QSqlTableModel>
#include <QStyle>
#include <QStyledItemDelegate>

namespace lumora {

namespace {

// A grid column the user may look at but not change: no editor, and a check box in it does not toggle.
class ReadOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Without an editor widget the view cannot start editing, whichever edit trigger fires.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }
    // The base delegate toggles check boxes in this handler, so it must be blocked as well as
    // createEditor.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }
};

// The window manager's frame around w: its own once it is on the screen; before that, at least a title bar
// and borders' worth of the screen (a twentieth of its height), as the frame is known only after mapping.
QSize frameAround(const QWidget* w, const QRect& area)
{
    // On a free area of 1920 x 1040 the result is at least 38 x 52 pixels.
    return (w->frameGeometry().size() - w->size()).expandedTo(QSize(area.width() / 50, area.height() / 20));
}

// Shrinks a window that is larger than the free area of its screen (a small or highly scaled screen) to fit
// it, frame included, and centres it there.
void fitAndCentreOnScreen(QWidget* w)
{
    if (const QScreen* screen = w->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = frameAround(w, area);
        // The minimum size hint is applied last and wins, so a window whose contents need more
        // room stays larger than the area. With an area of 1280 x 680 and a frame of 25 x 34 the
        // limit is 1255 x 646, and a 900 x 700 window becomes 900 x 646.
        const QSize fitted = w->size().boundedTo(area.size() - frame).expandedTo(w->minimumSizeHint());
        if (fitted != w->size())
            w->resize(fitted);
        const QSize outer = w->size() + frame;
        // move() places the corner of the frame, not of the contents, so the centring uses the
        // outer size: 925 wide in 1280 leaves 177 on the left.
        w->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
}

} // namespace

TFdelaytime::TFdelaytime(TDM& dm, Prompter& prompter, const QStringList& voiceEntries, const QString& settingsPath,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::TFdelaytime), m_dm(dm), m_prompter(prompter), m_settingsPath(settingsPath)
{
    m_ui->setupUi(this);
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSheet5);

    const QIcon saveIcon = style()->standardIcon(QStyle::SP_DialogSaveButton);
    for (QPushButton* b : {m_ui->BitBtn1, m_ui->BitBtn3, m_ui->BitBtn4, m_ui->BitBtn5, m_ui->BitBtn6})
        b->setIcon(saveIcon);

    m_ui->ComboBox1->addItems(exportformat::dialogEntries());
    for (int n = 1; n <= systemsettings::kRoles; ++n) {
        // In the voice box's order: Chinese and English voices first, the others under their header.
        voicelists::fillRoleList(roleList(n), voiceEntries);
        roleList(n)->setCurrentIndex(-1);
    }

    m_add = new TFaddbiaodian(dm, prompter, this);
    connect(m_add, &TFaddbiaodian::symbolAdded, this, [this] {
        // The grid shows the new symbol at once; reading takes it up only when this tab is saved.
        if (QSqlTableModel* model = m_dm.delaytimeModel()) {
            model->submit();
            model->select();
        }
    });

    m_timeDialog = new TFtelltime(this);
    connect(m_timeDialog, &TFtelltime::rowChosen, this, &TFdelaytime::timeChosen);
    connect(m_ui->addTimeButton, &QPushButton::clicked, this, &TFdelaytime::addTimeClick);
    connect(m_ui->editTimeButton, &QPushButton::clicked, this, &TFdelaytime::editTimeClick);
    connect(m_ui->deleteTimeButton, &QPushButton::clicked, this, &TFdelaytime::deleteTimeClick);

    setupPauseGrid();
    setupAnnouncementGrid();

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TFdelaytime::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TFdelaytime::BitBtn2Click);
    connect(m_ui->BitBtn3, &QPushButton::clicked, this, &TFdelaytime::BitBtn3Click);
    connect(m_ui->BitBtn4, &QPushButton::clicked, this, &TFdelaytime::BitBtn4Click);
    connect(m_ui->BitBtn5, &QPushButton::clicked, this, &TFdelaytime::BitBtn5Click);
    connect(m_ui->BitBtn6, &QPushButton::clicked, this, &TFdelaytime::BitBtn6Click);

    fillAnnouncementList();
}

TFdelaytime::~TFdelaytime() { delete m_ui; }

QComboBox* TFdelaytime::roleList(int n) const
{
    QComboBox* const lists[] = {m_ui->comb_reader1, m_ui->comb_reader2, m_ui->comb_reader3,
                                m_ui->comb_reader4, m_ui->comb_reader5, m_ui->comb_reader6};
    // Roles count from 1 and the array from 0. A number out of range gives the nearest list, so 0
    // returns comb_reader1. kRoles must not exceed the six entries above, or the clamp would let
    // an index past the end through.
    return lists[std::clamp(n, 1, systemsettings::kRoles) - 1];
}

QTableWidget* TFdelaytime::sgrid3() const { return m_ui->sgrid3; }

void TFdelaytime::setupPauseGrid()
{
    QTableView* grid = m_ui->DBGridEh2;
    QSqlTableModel* model = m_dm.delaytimeModel();
    // Without a model the grid also gets no key filter and no add or delete action.
    if (!model)
        return;
    // The model must be set before the column calls below, since the header has no sections to
    // hide, size or stretch until then.
    grid->setModel(model);
    grid->verticalHeader()->hide();
    const int name = model->fieldIndex(QStringLiteral("name"));
    const int descript = model->fieldIndex(QStringLiteral("descript"));
    const int delay = model->fieldIndex(QStringLiteral("delaytime"));
    const int pause = model->fieldIndex(QStringLiteral("candelete"));
    for (int c = 0; c < model->columnCount(); ++c)
        grid->setColumnHidden(c, c != name && c != descript && c != delay && c != pause);
    model->setHeaderData(name, Qt::Horizontal, apptexts::nameColumn());
    model->setHeaderData(descript, Qt::Horizontal, apptexts::symbolColumn());
    model->setHeaderData(delay, Qt::Horizontal, apptexts::delayColumn());
    model->setHeaderData(pause, Qt::Horizontal, apptexts::pauseColumn());
    // Every column as wide as its caption and its values; the symbol's name takes what is left.
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    // A view does not take ownership of its delegate, so the grid is made the parent. The name,
    // delay and candelete columns keep the default delegate and stay open to editing.
    grid->setItemDelegateForColumn(descript, new ReadOnlyDelegate(grid));
    // Editing starts as in a data grid: typing or double-clicking in a cell.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->installEventFilter(this);

    auto* add = new QAction(apptexts::addSymbolAction(), grid);
    add->setObjectName(QStringLiteral("addSymbolAction"));
    auto* remove = new QAction(apptexts::deleteSymbolAction(), grid);
    remove->setObjectName(QStringLiteral("deleteSymbolAction"));
    grid->addAction(add);
    grid->addAction(remove);
    connect(add, &QAction::triggered, this, &TFdelaytime::addSymbolClick);
    connect(remove, &QAction::triggered, this, &TFdelaytime::deleteSymbolClick);
}

void TFdelaytime::setupAnnouncementGrid()
{
    QTableView* grid = m_ui->DBGridEh1;
    QSqlTableModel* model = m_dm.telltimeModel();
    // Comes before the model check so that the helper grid stays hidden even when there is no
    // table to show.
    m_ui->sgrid3->hide();
    if (!model)
        return;
    grid->setModel(model);
    grid->verticalHeader()->hide();
    const int id = model->fieldIndex(QStringLiteral("id"));
    const int stime = model->fieldIndex(QStringLiteral("stime"));
    const int text = model->fieldIndex(QStringLiteral("text"));
    const int isplay = model->fieldIndex(QStringLiteral("isplay"));
    for (int c = 0; c < model->columnCount(); ++c)
        grid->setColumnHidden(c, c != id && c != stime && c != text && c != isplay);
    model->setHeaderData(id, Qt::Horizontal, apptexts::numberColumn());
    model->setHeaderData(stime, Qt::Horizontal, apptexts::timeColumn());
    model->setHeaderData(text, Qt::Horizontal, apptexts::contentColumn());
    model->setHeaderData(isplay, Qt::Horizontal, apptexts::playColumn());
    // Every column as wide as its caption and its values; the text to play takes what is left.
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setSectionResizeMode(text, QHeaderView::Stretch);
    // Leaves isplay as the one visible column that the user can change in this grid.
    for (int c : {id, stime, text})
        grid->setItemDelegateForColumn(c, new ReadOnlyDelegate(grid));
    grid->installEventFilter(this);
}

bool TFdelaytime::eventFilter(QObject* watched, QEvent* event)
{
    // The Down key on the last row stays on that row and never appends an empty record.
    if (event->type() == QEvent::KeyPress && (watched == m_ui->DBGridEh2 || watched == m_ui->DBGridEh1)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* grid = static_cast<QTableView*>(watched);
        // With five rows, Down is swallowed on row 4 and passed on from row 3. In an empty grid
        // the current row is -1 and so is the limit, so the key is swallowed there too.
        if (key->key() == Qt::Key_Down && grid->model() &&
            grid->currentIndex().row() >= grid->model()->rowCount() - 1)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFdelaytime::showEvent(QShowEvent* event)
{
    // Choices that were changed but not saved before closing are replaced by the stored values
    // here.
    loadSettings();
    QDialog::showEvent(event);
    fitAndCentreOnScreen(this);
}

void TFdelaytime::loadSettings()
{
    const systemsettings::Values v = systemsettings::read(SettingsFile(m_settingsPath));
    m_ui->S_delay2->setValue(v.delay2);
    m_ui->ComboBox1->setCurrentIndex(v.yinping);
    m_ui->chkf5->setChecked(v.f5);
    m_ui->uiLanguageComboBox->setCurrentIndex(v.uiLanguage);
    m_ui->chkf7->setChecked(v.f7);
    m_ui->chkf9->setChecked(v.f9);
    m_ui->chkf11->setChecked(v.f11);
    for (int n = 1; n <= systemsettings::kRoles; ++n) {
        QComboBox* list = roleList(n);
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        list->setCurrentIndex(roleEntryIndex(entries, v.readers.value(n - 1)));
    }
}

void TFdelaytime::BitBtn4Click()
{
    // A change still pending in the grid belongs to what is saved.
    if (QSqlTableModel* model = m_dm.delaytimeModel())
        model->submit();
    SettingsFile file(m_settingsPath);
    // Read once, so that the value written to the file and the value sent with the signal are the
    // same.
    const int delay2 = m_ui->S_delay2->value();
    if (!systemsettings::savePauses(file, delay2)) {
        m_prompter.error(file.writeFailureMessage());
        return;
    }
    Q_EMIT pausesSaved(delay2);
    m_prompter.information(systemsettings::savedMessage());
}

void TFdelaytime::BitBtn1Click()
{
    SettingsFile file(m_settingsPath);
    // currentIndex() is -1 when nothing is selected, so the index goes through validIndex before
    // it is stored and emitted.
    const int index = exportformat::validIndex(m_ui->ComboBox1->currentIndex());
    if (!systemsettings::saveFormat(file, index)) {
        m_prompter.error(file.writeFailureMessage());
        return;
    }
    Q_EMIT formatSaved(index);
    m_prompter.information(systemsettings::savedMessage());
}

void TFdelaytime::BitBtn2Click() { m_ui->ComboBox1->setCurrentIndex(exportformat::kNewFileIndex); }

void TFdelaytime::BitBtn3Click()
{
    SettingsFile file(m_settingsPath);
    if (!systemsettings::saveHotkeys(file, m_ui->chkf7->isChecked(), m_ui->chkf9->isChecked(),
                                     m_ui->chkf11->isChecked(), m_ui->chkf5->isChecked())
        || !systemsettings::saveUiLanguage(file, m_ui->uiLanguageComboBox->currentIndex())) {
        m_prompter.error(file.writeFailureMessage());
        return;
    }
    m_prompter.information(systemsettings::hotkeysSavedMessage());
}

void TFdelaytime::BitBtn5Click()
{
    // The order matters: the pending row is submitted, the list is refilled from the table, and
    // then the signal goes out, so a listener calling announcementList() gets the new rows.
    if (QSqlTableModel* model = m_dm.telltimeModel())
        model->submit();
    fillAnnouncementList();
    Q_EMIT announcementListChanged();
    m_prompter.information(systemsettings::savedMessage());
}

void TFdelaytime::BitBtn6Click()
{
    RoleTexts readers;
    // Role n goes to slot n - 1. kRoleCount has to match kRoles, because roleList clamps a higher
    // number and would return the last list again.
    for (int n = 1; n <= kRoleCount; ++n)
        readers[static_cast<std::size_t>(n - 1)] = roleList(n)->currentText();
    SettingsFile file(m_settingsPath);
    if (!saveRoles(file, readers)) {
        m_prompter.error(file.writeFailureMessage());
        return;
    }
    Q_EMIT rolesSaved();
    m_prompter.information(systemsettings::savedMessage());
}

void TFdelaytime::addSymbolClick()
{
    m_add->show();
    m_add->raise();
    // Runs after show(), when the dialog has its laid-out size; before the first show it would be
    // centred by a provisional one.
    fitAndCentreOnScreen(m_add);
}

void TFdelaytime::deleteSymbolClick()
{
    if (!m_prompter.confirm(systemsettings::deleteQuestion()))
        return;
    QSqlTableModel* model = m_dm.delaytimeModel();
    // Remembered before the model is submitted and reloaded, as a reload resets the grid's current
    // cell. Without a current cell, row 0 is taken.
    const int row = m_ui->DBGridEh2->currentIndex().isValid() ? m_ui->DBGridEh2->currentIndex().row() : 0;
    if (model)
        model->submit();
    if (!m_dm.removeDelaytimeAt(row)) {
        m_prompter.error(m_dm.lastError());
        return;
    }
    if (model) {
        model->select();
        // Keeps the selection near the deleted row. After deleting row 4 of five, min(4, 3)
        // selects the new last row; after deleting row 1, the record that moved up into row 1 is
        // selected. An empty table gets no current cell.
        if (model->rowCount() > 0)
            m_ui->DBGridEh2->setCurrentIndex(model->index(std::min(row, model->rowCount() - 1),
                                                          model->fieldIndex(QStringLiteral("name"))));
    }
}

// --- the announcement times ---

namespace {

std::optional<TellTimeRow> currentTelltime(TDM& dm, const QTableView* grid)
{
    QSqlTableModel* model = dm.telltimeModel();
    if (!model || !grid->currentIndex().isValid())
        return std::nullopt;
    const int id = model->data(model->index(grid->currentIndex().row(), model->fieldIndex(QStringLiteral("id"))))
                       .toInt();
    for (const TellTimeRow& row : dm.telltimeRows())
        if (row.id == id)
            return row;
    return std::nullopt;
}

} // namespace

void TFdelaytime::addTimeClick() { m_timeDialog->edit(TellTimeRow{}); }

void TFdelaytime::editTimeClick()
{
    if (QSqlTableModel* model = m_dm.telltimeModel())
        model->submit(); // a play mark just ticked is kept
    if (const std::optional<TellTimeRow> row = currentTelltime(m_dm, m_ui->DBGridEh1))
        m_timeDialog->edit(*row);
}

void TFdelaytime::deleteTimeClick()
{
    if (QSqlTableModel* model = m_dm.telltimeModel())
        model->submit();
    const std::optional<TellTimeRow> row = currentTelltime(m_dm, m_ui->DBGridEh1);
    if (!row || !m_prompter.confirm(systemsettings::deleteQuestion()))
        return;
    if (!m_dm.removeTelltime(row->id)) {
        m_prompter.error(m_dm.lastError());
        return;
    }
    announcementTimesChanged(std::min(row->id, int(m_dm.telltimeRows().size())));
}

void TFdelaytime::timeChosen(const TellTimeRow& row)
{
    if (QSqlTableModel* model = m_dm.telltimeModel())
        model->submit();
    const std::optional<int> id = row.id > 0 ? m_dm.updateTelltime(row) : m_dm.addTelltime(row);
    if (!id) {
        m_prompter.error(m_dm.lastError());
        return;
    }
    announcementTimesChanged(*id);
}

void TFdelaytime::announcementTimesChanged(int currentId)
{
    // A time added, changed or deleted is announced from now on, as after the tab's save.
    fillAnnouncementList();
    Q_EMIT announcementListChanged();
    QSqlTableModel* model = m_dm.telltimeModel();
    if (model && currentId > 0 && currentId <= model->rowCount())
        m_ui->DBGridEh1->setCurrentIndex(model->index(currentId - 1, model->fieldIndex(QStringLiteral("stime"))));
}

void TFdelaytime::fillAnnouncementList()
{
    const QList<QStringList> rows = systemsettings::announcementList(m_dm.telltimeRows());
    QTableWidget* grid = m_ui->sgrid3;
    grid->clear();
    // clear() removes the items but keeps the dimensions, and setItem needs an existing cell, so
    // both counts are set before filling.
    grid->setColumnCount(5);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // value(c) gives an empty text where a row has fewer than five parts. The table takes
        // ownership of the item.
        for (int c = 0; c < 5; ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows.at(r).value(c)));
    }
}

QList<QStringList> TFdelaytime::announcementList() const
{
    QList<QStringList> rows;
    const QTableWidget* grid = m_ui->sgrid3;
    // Reads the copy in sgrid3, not the table, so an edit in the visible grid shows up here after
    // BitBtn5Click has refilled it.
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        // A cell without an item becomes an empty text, so later columns keep their positions.
        for (int c = 0; c < grid->columnCount(); ++c)
            row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

} // namespace lumora
