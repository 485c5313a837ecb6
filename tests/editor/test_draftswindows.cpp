// The drafts grid, the drafts dialog and the mark insertion on real editors, a real draft.dat in a
// temporary data folder, a scripted prompter and a clock that stands still.
#include "common/ui/memotext.h"
#include "editor/documentcontroller.h"
#include "editor/draftsgridmodel.h"
#include "editor/ui/draftsgrid.h"
#include "editor/ui/editcommands.h"
#include "editor/ui/markcommands.h"
#include "editor/ui/memoview.h"
#include "editor/ui/tfadddraft.h"
#include "editor/ui/tfdateformat.h"
#include "editor/ui/tfinsertrate.h"
#include "editor/wordfixtures.h"
#include "settings/settingsfile.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include "ui_tfadddraft.h"
#include "ui_tfdateformat.h"
#include "ui_tfinsertrate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

// Drives the drafts grid, the drafts dialog and the mark commands by keys, clicks and triggered
// actions, then checks the editor's text, the stored rows and the prompts shown. In DraftsWindows
// the grid, the dialog and the document controller share one TDM, so what one of them stores
// reaches the others through the table, and the main grid shows it after a reload.
// MarkCommandsTest has no database and wires the mark actions to a bare editor. Where an action
// blocks in a dialog, the steps inside it are queued on a timer before the action is triggered.
void select(QPlainTextEdit& memo, int start, int length)
{
    // The anchor ends up at start and the caret at start + length; a length of 0 gives a bare
    // caret. The cursor is a copy, so nothing changes in the editor until setTextCursor.
    QTextCursor c = memo.textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
}

class DraftsWindows : public ::testing::Test {
protected:
    // The order matters: the grid takes the document controller by reference and the dialog takes
    // the rate dialog's pointer, so each is built after what it uses. The dialog is handed to the
    // grid last.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.open(m_home.databasePath())) << m_data.lastError().toStdString();
        sql(QStringLiteral("delete from draft"));
        // The first hook counts its calls in m_stops, so a test can tell whether opening a draft
        // really went through the controller; the second one always answers false.
        m_documents = std::make_unique<DocumentController>(m_view, m_prompter, m_data, m_clock,
                                                           DocumentHooks{[this] { ++m_stops; }, [] { return false; }});
        m_grid = std::make_unique<DraftsGrid>(&m_table, &m_gridMenu, &m_editList, &m_openDraft, m_data, m_prompter,
                                              *m_documents, nullptr);
        m_rate = std::make_unique<TFinsertrate>();
        m_dialog = std::make_unique<TFadddraft>(m_data, m_prompter, m_settings, QStringList{}, m_rate.get());
        m_grid->setDialog(m_dialog.get());
    }

    void sql(const QString& statement)
    {
        QSqlQuery q(QSqlDatabase::database(TDM::connectionName()));
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    qint64 add(const QString& name, const QString& memory, int orderno)
    {
        // A null memory is marked in the row's own flag, so add(name, QString(), n) makes a draft
        // with no text at all. A failed insert is reported and gives -1.
        const auto id = m_data.addDraft(DraftRow{0, name, memory, memory.isNull(), orderno});
        EXPECT_TRUE(id.has_value());
        return id.value_or(-1);
    }
    void selectGridRow(int row) { m_table.selectRow(row); }
    Ui::TFadddraft& dialog() { return *m_dialog->ui(); }
    QSqlTableModel* table() { return m_data.draftModel(); }
    // Finds a row of the dialog's table model by id, as row numbers depend on the order and change
    // with inserts and deletes. It looks only at rows the model has fetched so far and gives -1
    // when the id is not among them.
    int dialogRowOf(qint64 id)
    {
        for (int r = 0; r < table()->rowCount(); ++r) {
            if (table()->record(r).value(QStringLiteral("id")).toLongLong() == id)
                return r;
        }
        return -1;
    }
    // Makes the row current in the dialog's own grid, as a click on its name cell would. The
    // dialog reacts to this change by loading the text or posting edits. Row -1 gives an invalid
    // index and so no current row.
    void moveDialogTo(int row)
    {
        dialog().DBGrid1->setCurrentIndex(table()->index(row, table()->fieldIndex(QStringLiteral("name"))));
    }

    // The declaration order carries meaning: m_settings is initialized from m_home and m_view from
    // m_memo. The owned objects at the end are destroyed first, while the widgets, actions and
    // data they were given still exist.
    TempDataFolder m_home;
    TDM m_data;
    SettingsFile m_settings{m_home.settingsPath()};
    ScriptedPrompter m_prompter;
    FakeClock m_clock;
    QPlainTextEdit m_memo;
    MemoView m_view{&m_memo};
    QTableView m_table;
    QMenu m_gridMenu;
    QAction m_editList;
    QAction m_openDraft;
    int m_stops = 0;
    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<DraftsGrid> m_grid;
    std::unique_ptr<TFinsertrate> m_rate;
    std::unique_ptr<TFadddraft> m_dialog;
};

TEST_F(DraftsWindows, EmptyLibraryShowsTheHeaderAndOpeningDoesNothing)
{
    m_grid->loaddrafts();
    m_memo.setPlainText(QStringLiteral("正在编辑"));
    EXPECT_EQ(m_table.model()->rowCount(), 0);
    EXPECT_EQ(m_table.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("主题"));
    // Column 3 holds the draft's id, which the model needs but the user does not see.
    EXPECT_TRUE(m_table.isColumnHidden(3));
    // With no row to open, both ways of opening must leave the text alone, call no stop hook and
    // ask nothing.
    m_openDraft.trigger();
    QTest::keyClick(&m_table, Qt::Key_Return);
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("正在编辑"));
    EXPECT_EQ(m_stops, 0);
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(DraftsWindows, TheLastOfALargeLibraryIsReachedAndOpened)
{
    // More drafts than the grid reads at start: moving to the end reads the rest, and the last one opens.
    constexpr int kDrafts = 3 * DraftsGridModel::kPageSize + 7;
    {
        QSqlDatabase db = QSqlDatabase::database(TDM::connectionName());
        // A single transaction spares SQLite a commit for each of the many rows.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into draft (name, memory, orderno) values (?, ?, ?)"));
        for (int i = 0; i < kDrafts; ++i) {
            q.addBindValue(QStringLiteral("稿%1").arg(i));
            q.addBindValue(QStringLiteral("第%1条").arg(i));
            // The order number equals i, so draft i stands in row i and shows No i + 1. The last
            // one is row kDrafts - 1, and its text carries that same number.
            q.addBindValue(i);
            ASSERT_TRUE(q.exec());
        }
        db.commit();
    }
    // The table here is a bare QTableView, so whole-row single selection is set by the test.
    m_table.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table.setSelectionMode(QAbstractItemView::SingleSelection);
    m_table.resize(600, 300);
    m_table.show();
    m_grid->loaddrafts();
    QApplication::processEvents();
    // Only less than the total is required, not exactly one page: a shown view may fetch further
    // pages by itself while it is laid out.
    EXPECT_LT(m_table.model()->rowCount(), kDrafts);
    m_table.setFocus();
    m_table.setCurrentIndex(m_table.model()->index(0, 1));
    // Ctrl+End goes to the last row fetched so far, and reaching the bottom makes the view fetch
    // more. The limit of 10 rounds turns a grid that stops fetching into a failed assertion
    // instead of an endless loop.
    for (int i = 0; i < 10 && m_table.model()->rowCount() < kDrafts; ++i) {
        QTest::keyClick(&m_table, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
    }
    ASSERT_EQ(m_table.model()->rowCount(), kDrafts);
    // The last fetch may have added rows below the current one, so one more Ctrl+End is needed to
    // stand on the true last row.
    QTest::keyClick(&m_table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(m_table.currentIndex().row(), kDrafts - 1);
    EXPECT_EQ(m_table.model()->index(kDrafts - 1, 0).data().toString(), QString::number(kDrafts));
    QTest::keyClick(&m_table, Qt::Key_Return);
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("第%1条").arg(kDrafts - 1));
}

TEST_F(DraftsWindows, EnterSpaceDoubleClickAndMenuOpenTheSelectedDraft)
{
    add(QStringLiteral("五号"), QStringLiteral("第五条"), 5);
    add(QStringLiteral("零号"), QString(), 0);
    add(QStringLiteral("七号"), QStringLiteral("第七条\n第二行"), 7);
    m_grid->loaddrafts();
    ASSERT_EQ(m_table.model()->rowCount(), 3);
    EXPECT_EQ(m_table.model()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(m_table.model()->index(0, 1).data().toString(), QStringLiteral("零号"));

    struct Case {
        const char* name;
        int row;
        std::function<void()> open;
        QString text;
    };
    const Case cases[] = {
        {"Enter", 1, [this] { QTest::keyClick(&m_table, Qt::Key_Return); }, QStringLiteral("第五条")},
        {"Space", 2, [this] { QTest::keyClick(&m_table, Qt::Key_Space); }, QStringLiteral("第七条\n第二行")},
        {"N43", 1, [this] { m_openDraft.trigger(); }, QStringLiteral("第五条")},
        {"double click, a null text empties the editor", 0,
         [this] { Q_EMIT m_table.doubleClicked(m_table.model()->index(0, 1)); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_memo.setPlainText(QStringLiteral("旧文本"));
        m_memo.document()->setModified(false);
        m_stops = 0;
        selectGridRow(c.row);
        c.open();
        EXPECT_EQ(m_memo.toPlainText(), c.text);
        EXPECT_FALSE(m_memo.document()->isModified());
        EXPECT_EQ(m_stops, 1);
    }
    EXPECT_TRUE(m_prompter.shown().empty()) << "an unchanged document is replaced without a question";

    m_memo.setPlainText(QStringLiteral("改过的"));
    m_memo.document()->setModified(true);
    m_prompter.answerNext(false);
    selectGridRow(1);
    QTest::keyClick(&m_table, Qt::Key_Enter);
    EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{DocumentController::savePromptText()});
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("第五条")) << "No discards the edits";
}

TEST_F(DraftsWindows, TextColumnTakesTheWidthTheOtherColumnsLeave)
{
    // A text of 300 wide characters would need far more room than any of the widths tried, so a
    // column sized by its content would show up as a sideways scroll range.
    add(QStringLiteral("长稿"), QString(300, QChar(u'长')), 1);
    m_grid->loaddrafts();
    QHeaderView* header = m_table.horizontalHeader();
    const int no = m_table.columnWidth(DraftsGridModel::NoColumn);
    EXPECT_GE(no, 30);
    EXPECT_EQ(m_table.columnWidth(DraftsGridModel::SubjectColumn), 200);
    // The width the header needs for the caption, kept as the lower limit for the narrow grid
    // further down.
    const int caption = header->sectionSizeHint(DraftsGridModel::SummaryColumn);
    m_table.show();
    struct Case {
        const char* name;
        int width;
    };
    const Case cases[] = {{"the designed window's grid", 990}, {"a wide window", 1800}, {"a narrow window", 420}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.resize(c.width, 200);
        // The view adjusts its geometry through events, so they must be handled before the widths
        // are read.
        QApplication::processEvents();
        EXPECT_EQ(m_table.columnWidth(DraftsGridModel::NoColumn), no) << "the number column keeps its width";
        EXPECT_EQ(m_table.columnWidth(DraftsGridModel::SubjectColumn), 200) << "the subject column keeps its width";
        // The header's length is the sum of its visible sections. Equal to the viewport's width
        // means neither a gap at the right nor an overhang.
        EXPECT_EQ(header->length(), m_table.viewport()->width()) << "the text column fills the rest, and no more";
        EXPECT_EQ(m_table.horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
    }

    // Narrower than the number and subject columns: the text column keeps its caption, the grid scrolls.
    m_table.resize(150, 200);
    QApplication::processEvents();
    EXPECT_GE(m_table.columnWidth(DraftsGridModel::SummaryColumn), caption);
    EXPECT_GT(m_table.horizontalScrollBar()->maximum(), 0);

    // The user widens the subject column: the text column gives the width up.
    m_table.resize(990, 200);
    // Has the effect of dragging the section's edge: the 150 pixels the subject column gains, from
    // 200 to 350, must come off the text column.
    header->resizeSection(DraftsGridModel::SubjectColumn, 350);
    QApplication::processEvents();
    EXPECT_EQ(m_table.columnWidth(DraftsGridModel::SubjectColumn), 350);
    EXPECT_EQ(header->length(), m_table.viewport()->width());
}

TEST_F(DraftsWindows, DialogAddsSavesDeletesAndImports)
{
    m_dialog->show();
    EXPECT_FALSE(dialog().btn_save->isEnabled());

    dialog().Edit1->setText(QStringLiteral("   "));
    dialog().BitBtn1->click();
    EXPECT_EQ(m_prompter.texts(test::Box::Information), QStringList{TFadddraft::subjectMissingText()});
    EXPECT_TRUE(m_data.draftRows().isEmpty());

    dialog().Edit1->setText(QStringLiteral("  欢迎光临 "));
    dialog().Memo1->setPlainText(QStringLiteral("上一次的文字"));
    dialog().BitBtn1->click();
    ASSERT_EQ(m_data.draftRows().size(), 1);
    const DraftRow added = m_data.draftRows().first();
    EXPECT_EQ(added.name, QStringLiteral("欢迎光临"));
    EXPECT_EQ(added.orderno, 0);
    EXPECT_TRUE(added.memoryIsNull);
    EXPECT_EQ(dialog().Memo1->toPlainText(), QString());
    EXPECT_TRUE(dialog().btn_save->isEnabled());
    EXPECT_TRUE(m_dialog->draftsChanged());
    EXPECT_EQ(m_dialog->currentDraftId(), added.id);

    dialog().Memo1->setPlainText(QStringLiteral(" \n\t"));
    dialog().btn_save->click();
    EXPECT_EQ(m_prompter.texts(test::Box::Warning), QStringList{TFadddraft::textMissingText()});
    EXPECT_TRUE(m_data.draft(added.id)->memoryIsNull) << "a blank text is not stored";

    dialog().Memo1->setPlainText(QStringLiteral("欢迎光临本店。"));
    dialog().btn_save->click();
    EXPECT_EQ(m_data.draft(added.id)->memory, QStringLiteral("欢迎光临本店。"));
    EXPECT_FALSE(dialog().btn_save->isEnabled());

    // Import: a GBK text file by the documents' rules; nothing is stored until Save.
    const QString path = m_home.path() + QStringLiteral("notice.txt");
    ASSERT_TRUE(writeFile(path, QStringEncoder("GB18030").encode(QStringLiteral("闭店通知\r\n明天见"))));
    m_prompter.chooseNext(path);
    dialog().btn_open1->click();
    EXPECT_EQ(m_prompter.lastFilter(), TFadddraft::importFilter());
    EXPECT_NE(QDir(m_prompter.lastFolder()), QDir(m_home.path())) << "the user's documents, not the data folder";
    EXPECT_EQ(dialog().Memo1->toPlainText(), QStringLiteral("闭店通知\n明天见"));
    EXPECT_EQ(m_data.draft(added.id)->memory, QStringLiteral("欢迎光临本店。"));
    m_prompter.chooseNext(m_home.path() + QStringLiteral("missing.txt"));
    dialog().btn_open1->click();
    EXPECT_EQ(QDir(m_prompter.lastFolder()), QDir(m_home.path())) << "then the folder of the file imported last";
    EXPECT_EQ(m_prompter.texts(test::Box::Error).size(), 1) << "an unreadable file is told";

    m_prompter.answerNext(false);
    m_dialog->N1Click();
    EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{QStringLiteral("真的要删除该记录吗？\n\n主题：“欢迎光临”")})
        << "the question names the draft";
    EXPECT_TRUE(m_data.draft(added.id).has_value()) << "No keeps the draft";
    m_prompter.answerNext(true);
    m_dialog->N1Click();
    EXPECT_FALSE(m_data.draft(added.id).has_value());
    EXPECT_EQ(m_prompter.texts(test::Box::Error).size(), 1);
}

TEST_F(DraftsWindows, SaveIntoAnEmptyTableMakesADraftOfTheTextAlone)
{
    m_dialog->show();
    // With an empty table there is no current row to save into, so Save has to insert a draft
    // instead of updating one.
    dialog().Memo1->setPlainText(QStringLiteral("只有正文"));
    dialog().btn_save->click();
    const QList<DraftRow> rows = m_data.draftRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].memory, QStringLiteral("只有正文"));
    // QString() compares equal to an empty string too, so this does not tell a null name from an
    // empty one.
    EXPECT_EQ(rows[0].name, QString());
}

TEST_F(DraftsWindows, LeavingADraftWithAnUnsavedTextAsksAndDownOnTheLastRowAddsNothing)
{
    const qint64 first = add(QStringLiteral("甲"), QStringLiteral("甲的正文"), 1);
    const qint64 second = add(QStringLiteral("乙"), QStringLiteral("乙的正文"), 2);
    m_dialog->show();
    struct Case {
        const char* name;
        std::function<void()> leave; // moves to the other draft, clicks in the same row, or closes the dialog
        std::optional<bool> answer;  // the question's answer; none: no question is asked
        QString storedAfter;         // 甲's text in the database afterwards
    };
    auto toSecond = [this, second] { moveDialogTo(dialogRowOf(second)); };
    auto clickSameRow = [this, first] {
        const QModelIndex order = table()->index(dialogRowOf(first), table()->fieldIndex(QStringLiteral("orderno")));
        QTest::mouseClick(dialog().DBGrid1->viewport(), Qt::LeftButton, {}, dialog().DBGrid1->visualRect(order).center());
    };
    auto close = [this] { dialog().Btn_close->click(); };
    const Case cases[] = {
        {"moved away, No drops the text", toSecond, false, QStringLiteral("甲的正文")},
        {"moved away, Yes stores it", toSecond, true, QStringLiteral("没有保存")},
        {"closed, Yes stores it", close, true, QStringLiteral("没有保存")},
        {"another cell of the same row keeps it unasked", clickSameRow, std::nullopt, QStringLiteral("甲的正文")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_data.setDraftMemory(first, QStringLiteral("甲的正文")));
        table()->select();
        m_prompter.clear();
        if (!m_dialog->isVisible())
            m_dialog->show();
        moveDialogTo(dialogRowOf(first));
        m_dialog->loadCurrentText();
        EXPECT_EQ(dialog().Memo1->toPlainText(), QStringLiteral("甲的正文"));
        dialog().Memo1->setPlainText(QStringLiteral("没有保存"));
        EXPECT_TRUE(dialog().btn_save->isEnabled());
        if (c.answer)
            m_prompter.answerNext(*c.answer);
        c.leave();
        EXPECT_EQ(m_prompter.texts(test::Box::Confirm),
                  c.answer ? QStringList{QStringLiteral("稿件“甲”的内容已被修改，要保存吗？")} : QStringList{});
        EXPECT_EQ(m_data.draft(first)->memory, c.storedAfter);
        if (!c.answer) {
            EXPECT_EQ(dialog().Memo1->toPlainText(), QStringLiteral("没有保存"));
        } else if (m_dialog->isVisible()) {
            EXPECT_EQ(dialog().Memo1->toPlainText(), QStringLiteral("乙的正文")) << "the editor shows the next draft";
        }
        EXPECT_EQ(m_data.draft(second)->memory, QStringLiteral("乙的正文"));
    }

    // Moving without an edit asks nothing.
    m_dialog->show();
    moveDialogTo(dialogRowOf(first));
    m_dialog->loadCurrentText();
    m_prompter.clear();
    toSecond();
    EXPECT_TRUE(m_prompter.shown().empty());
    EXPECT_FALSE(dialog().btn_save->isEnabled());

    dialog().DBGrid1->setFocus();
    QTest::keyClick(dialog().DBGrid1, Qt::Key_Down);
    QTest::keyClick(dialog().DBGrid1, Qt::Key_Down);
    EXPECT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(m_data.draftRows().size(), 2);
}

TEST_F(DraftsWindows, AOneLineDraftOfAMegabyteIsHeldInPiecesAndSavedBackWhole)
{
    // One line without a break, with a no-break space that a plain-text round trip would turn into a blank.
    QString line;
    // The running number makes each stretch of the line differ, so a piece lost, doubled or put
    // out of order would show in the comparison.
    for (int i = 0; line.size() < 1'000'000; ++i)
        line += QStringLiteral("尊敬的顾客朋友们，欢迎光临本店，今日特价商品第%1号").arg(i);
    line += QChar(0x00A0) + QStringLiteral("完");
    const qint64 id = add(QStringLiteral("长稿"), line, 1);
    m_dialog->show();
    moveDialogTo(dialogRowOf(id));
    // Long lines are split into several text blocks for layout, so the document's own block breaks
    // are not all line breaks of the draft. memotext::plainText gives the text without the added
    // ones.
    QTextDocument* doc = dialog().Memo1->document();
    EXPECT_GT(doc->blockCount(), 100) << "the line is laid out in pieces, not as one paragraph";
    EXPECT_EQ(memotext::plainText(doc), line);

    // Edited at its end and saved: the draft is the one line, the pieces not in it.
    QTextCursor end(doc);
    // The insertion lands in the last piece only, yet Save must write all pieces joined, with the
    // new full stop at the very end.
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("。"));
    dialog().btn_save->click();
    EXPECT_EQ(m_data.draft(id)->memory, line + QStringLiteral("。"));

    // Copied whole from the context menu, it is one line on the clipboard (which, as every copy from an
    // editor, has the no-break space as a blank).
    dialog().Memo1->selectAll();
    dialog().MenuItem1->trigger();
    QString copied = line + QStringLiteral("。");
    // Only the expected text is changed here: the no-break space is stored in the draft but comes
    // out of the copy as an ordinary blank.
    copied.replace(QChar(0x00A0), QLatin1Char(' '));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
}

TEST_F(DraftsWindows, SubjectAndOrderNumberEditedInPlaceArePostedOnLeavingTheRow)
{
    const qint64 first = add(QStringLiteral("甲"), QStringLiteral("x"), 1);
    const qint64 second = add(QStringLiteral("乙"), QStringLiteral("y"), 2);
    m_dialog->show();
    const int row = dialogRowOf(first);
    moveDialogTo(row);
    // Sets the cells through the model, as the grid's cell editors do. Both values wait in the
    // model until the current row changes.
    ASSERT_TRUE(table()->setData(table()->index(row, table()->fieldIndex(QStringLiteral("orderno"))), 9));
    ASSERT_TRUE(table()->setData(table()->index(row, table()->fieldIndex(QStringLiteral("name"))),
                                 QStringLiteral("甲'); drop table draft; --")));
    // Leaving the row is what posts it; the checks that follow read the draft from the table
    // again, not from the model.
    moveDialogTo(dialogRowOf(second));
    EXPECT_EQ(m_data.draft(first)->orderno, 9);
    // The quote and the SQL behind it must arrive as plain characters of the name, so the value
    // may not become part of the statement.
    EXPECT_EQ(m_data.draft(first)->name, QStringLiteral("甲'); drop table draft; --"));
    m_grid->loaddrafts();
    // The first draft now has order number 9 and the second has 2, so the edited one has moved to
    // row 1 of the main grid.
    EXPECT_EQ(m_table.model()->index(1, 1).data().toString(), QStringLiteral("甲'); drop table draft; --"));
}

TEST_F(DraftsWindows, ACellEditStillOpenWhenAnotherRowIsClickedIsPosted)
{
    // The user types in a cell and, without Enter or Tab, clicks another row: the typed value is stored,
    // whichever column was edited and whether the click lands on a row above or below.
    struct Case {
        const char* name;
        const char* column;
        QString typed;
        int clickedRow;
    };
    const Case cases[] = {
        {"subject, click below", "name", QStringLiteral("Sale today"), 2},
        {"order number, click above", "orderno", QStringLiteral("7"), 0},
        {"subject, click above", "name", QStringLiteral("Sale"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("delete from draft"));
        add(QStringLiteral("甲"), QStringLiteral("x"), 1);
        const qint64 middle = add(QStringLiteral("乙"), QStringLiteral("y"), 2);
        add(QStringLiteral("丙"), QStringLiteral("z"), 3);
        m_dialog->show();
        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        QTableView* grid = dialog().DBGrid1;
        const int row = dialogRowOf(middle);
        ASSERT_EQ(row, 1);
        const QModelIndex cell = table()->index(row, table()->fieldIndex(QString::fromLatin1(c.column)));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QWidget* open = grid->indexWidget(cell);
        ASSERT_NE(open, nullptr) << "the cell's editor is open";
        auto* editor = qobject_cast<QLineEdit*>(open);
        if (!editor) // a spin box holds its line edit
            editor = open->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        open->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);

        const QModelIndex other = table()->index(c.clickedRow, table()->fieldIndex(QStringLiteral("name")));
        const QRect at = grid->visualRect(other);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at.center());
        EXPECT_EQ(grid->currentIndex().row(), c.clickedRow);
        const std::optional<DraftRow> stored = m_data.draft(middle);
        ASSERT_TRUE(stored.has_value());
        if (QByteArray(c.column) == "name")
            EXPECT_EQ(stored->name, c.typed);
        else
            EXPECT_EQ(stored->orderno, c.typed.toInt());
        m_dialog->hide();
    }
}

TEST_F(DraftsWindows, DialogOpensCentredAtTheSamePlaceEveryTime)
{
    QMainWindow owner;
    owner.setGeometry(40, 30, 1200, 800);
    owner.show();
    TFadddraft dialog(m_data, m_prompter, m_settings, QStringList{}, m_rate.get(), &owner);
    QList<QRect> opened;
    for (int i = 0; i < 3; ++i) {
        QTimer::singleShot(0, &dialog, [&] {
            opened.append(dialog.frameGeometry());
            dialog.move(dialog.pos() + QPoint(57, 33)); // dragged away before it is closed
            dialog.ui()->Btn_close->click();
        });
        dialog.exec();
    }
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(opened[2], opened[0]);
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_LE(std::abs(opened[0].center().x() - area.center().x()), 1) << "centred on the screen";
    EXPECT_LE(std::abs(opened[0].center().y() - area.center().y()), 1);
}

TEST_F(DraftsWindows, HeaderTextContrastsWithItsGreenUnderADarkDesktopTheme)
{
    // A dark desktop theme: light grey window text. The header keeps its fixed light green, so its text
    // must not take the theme's colour.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xDD, 0xDD, 0xDD));
    QApplication::setPalette(dark);
    QTableView table;
    table.setObjectName(QStringLiteral("SGrid1"));
    QMenu menu;
    QAction edit;
    QAction open;
    DraftsGrid grid(&table, &menu, &edit, &open, m_data, m_prompter, *m_documents, nullptr);
    grid.loaddrafts();
    table.resize(600, 200);
    const QImage header = table.horizontalHeader()->grab().toImage();
    QApplication::setPalette(before);
    ASSERT_FALSE(header.isNull());

    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    // The header's own background, and of its pixels the one that differs from it most: the text.
    const QRgb background = header.pixel(header.width() / 2, 2);
    EXPECT_EQ(QColor(background), QColor(0xC0, 0xDC, 0xC0));
    double ratio = 1;
    for (int y = 0; y < header.height(); ++y) {
        for (int x = 0; x < header.width(); ++x) {
            const double a = luminance(header.pixel(x, y)) + 0.05;
            const double b = luminance(background) + 0.05;
            ratio = std::max(ratio, std::max(a, b) / std::min(a, b));
        }
    }
    EXPECT_GE(ratio, 7.0) << "the header text against its background";
}

TEST_F(DraftsWindows, EditListReloadsTheGridWhenTheDialogChangedIt)
{
    add(QStringLiteral("甲"), QStringLiteral("x"), 1);
    add(QStringLiteral("乙"), QStringLiteral("y"), 2);
    m_grid->loaddrafts();
    // Another program adds a draft: the grid shows it only after a reload.
    sql(QStringLiteral("insert into draft (name, orderno) values ('丙', 3)"));

    // rowsAfter is the main grid's count once the dialog is closed: 2 means the foreign row is
    // still unseen, 3 means the grid was reloaded.
    struct Case {
        const char* name;
        std::function<void()> inDialog;
        int rowsAfter;
    };
    const Case cases[] = {
        {"closed at once: no reload", [] {}, 2},
        {"only scrolled the grid: reloads", [this] { moveDialogTo(1); }, 3},
    };
    // The cases depend on their order: the first must leave the grid at two rows, so that the
    // third row in the second case can only come from its own reload.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued before the trigger, because the trigger returns only after the dialog is closed.
        // The timer fires inside the dialog's event loop, does the case's step and presses Close;
        // without it the test would hang. Captures by reference hold, as the loop's step is not
        // over by then.
        QTimer::singleShot(0, m_dialog.get(), [&] {
            c.inDialog();
            dialog().Btn_close->click();
        });
        m_editList.trigger();
        EXPECT_EQ(m_table.model()->rowCount(), c.rowsAfter);
    }
}

TEST_F(DraftsWindows, DialogShowLoadsTheRoleCaptions)
{
    // Only the second role has a name, so the first one shows its bare caption. The & in the
    // captions marks the digit as the menu's shortcut key.
    m_home.writeSettings("[character]\r\nreader2=VW Lily\r\n");
    // The spy must exist before show(), which is when the roles are loaded and the signal is sent.
    QSignalSpy roles(m_dialog.get(), &TFadddraft::rolesLoaded);
    m_dialog->show();
    EXPECT_EQ(dialog().nreader1->text(), QStringLiteral("[角色&1]"));
    EXPECT_EQ(dialog().nreader2->text(), QStringLiteral("[角色&2]VW Lily"));
    ASSERT_EQ(roles.count(), 1);
    // The role texts count from 0, so reader2 is element 1.
    EXPECT_EQ(roles.first().first().value<RoleTexts>()[1], QStringLiteral("VW Lily"));
    // Each mark goes in at the caret, which then stands behind it, so the pause mark follows the
    // role mark. The inserted text has the role's number, not its name.
    dialog().nreader2->trigger();
    dialog().N3->trigger();
    EXPECT_EQ(dialog().Memo1->toPlainText(), QStringLiteral("【角色2】※"));
}

TEST(MarkInsertion, GoesInFrontOfTheSelectionAsOneUndoStepAndKeepsTheView)
{
    struct Case {
        const char* name;
        QString text;
        int start;
        int length;
        QString after;
    };
    const Case cases[] = {
        {"empty editor", QString(), 0, 0, QStringLiteral("※")},
        {"at the caret", QStringLiteral("欢迎光临"), 2, 0, QStringLiteral("欢迎※光临")},
        {"in front of a selection, which stays", QStringLiteral("欢迎光临"), 1, 2, QStringLiteral("欢※迎光临")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPlainTextEdit memo;
        memo.setPlainText(c.text);
        // Starts from an unmodified document, so the modified flag checked below can only come
        // from the insertion.
        memo.document()->setModified(false);
        select(memo, c.start, c.length);
        editcommands::insertpos(&memo, QStringLiteral("※"));
        EXPECT_EQ(memo.toPlainText(), c.after);
        // The mark is one character, so the caret moves from start to start + 1 even when the
        // selection ended further on. With start 1 and length 2 it is at 2, not at 4.
        EXPECT_EQ(memo.textCursor().position(), c.start + 1) << "the caret behind the mark";
        EXPECT_TRUE(memo.document()->isModified());
        memo.undo();
        EXPECT_EQ(memo.toPlainText(), c.text) << "one undo step removes the mark";
    }

    QPlainTextEdit memo;
    // The editor is low and holds 200 lines, so it has to scroll. It must be shown for the scroll
    // bar to have a real range.
    memo.resize(300, 120);
    memo.show();
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("第%1行").arg(i);
    memo.setPlainText(lines.join(u'\n'));
    memo.verticalScrollBar()->setValue(100);
    // Read back instead of assumed, as the scroll bar limits the value to its range.
    const int top = memo.verticalScrollBar()->value();
    // QPlainTextEdit scrolls by lines, and none of these short lines wraps, so block top + 1 is
    // the second visible line. Selecting there does not scroll the view, so a shift could only
    // come from the insertion.
    const int at = int(memo.document()->findBlockByNumber(top + 1).position());
    select(memo, at, 2);
    editcommands::insertpos(&memo, QStringLiteral("【角色1】"));
    EXPECT_EQ(memo.verticalScrollBar()->value(), top) << "the view stays where it was";
    EXPECT_TRUE(memo.document()->findBlockByNumber(top + 1).text().startsWith(QStringLiteral("【角色1】第")));
}

class MarkCommandsTest : public ::testing::Test {
protected:
    MarkCommandsTest()
    {
        // The date action is on the toolbar before the commands are built, as they are given both.
        m_toolbar.addAction(&m_date);
        m_commands = std::make_unique<MarkCommands>(
            MarkControls{&m_memo, &m_pause, {&m_roles[0], &m_roles[1], &m_roles[2], &m_roles[3], &m_roles[4], &m_roles[5]},
                         &m_rate, &m_date, &m_toolbar},
            m_settings, m_clock, m_prompter, 1, &m_window);
    }
    TFinsertrate* rateDialog() { return m_commands->rateDialog(); }
    Tfdateformat* dateDialog() { return m_commands->dateDialog(); }

    // m_commands is declared last and so destroyed first, while the editor, the actions and the
    // window whose pointers it was given are still alive. m_settings needs m_home's path and
    // therefore follows it.
    TempDataFolder m_home{false};
    SettingsFile m_settings{m_home.settingsPath()};
    FakeClock m_clock{QDateTime(QDate(2014, 4, 7), QTime(9, 5, 3))};
    ScriptedPrompter m_prompter;
    QWidget m_window;
    QPlainTextEdit m_memo;
    QToolBar m_toolbar;
    QAction m_pause, m_rate, m_date;
    QAction m_roles[6];
    std::unique_ptr<MarkCommands> m_commands;
};

TEST_F(MarkCommandsTest, RoleAndRateMarks)
{
    // The actions count from 0 and the roles from 1, so the sixth action inserts role 6.
    m_roles[5].trigger();
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("【角色6】"));

    struct Case {
        const char* name;
        int value;
        bool ok; // OK pressed; else closed by the title bar
        QString inserted;
    };
    const Case cases[] = {
        {"lowest", -10, true, QStringLiteral("【语速-10】")},
        {"highest", 15, true, QStringLiteral("【语速15】")},
        {"zero", 0, true, QStringLiteral("【语速0】")},
        {"closed by the title bar", 5, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_memo.clear();
        // The rate dialog holds up the trigger below until it is closed, so the slider and the
        // button are worked from a timer queued beforehand.
        QTimer::singleShot(0, rateDialog(), [&] {
            rateDialog()->ui()->TrackBar2->setValue(c.value);
            if (c.ok)
                rateDialog()->ui()->BitBtn1->click();
            else
                rateDialog()->close();
        });
        m_rate.trigger();
        EXPECT_EQ(m_memo.toPlainText(), c.inserted);
        // The label follows the slider, also when the dialog is closed without OK.
        EXPECT_EQ(rateDialog()->ui()->Label2->text(), QString::number(c.value));
    }
    // The last case set 5 and inserted nothing: closing without OK drops the mark but not the
    // slider's position.
    EXPECT_EQ(rateDialog()->ui()->TrackBar2->value(), 5) << "the slider keeps its last position";
}

TEST_F(MarkCommandsTest, DateDialogCaptionsTypeDefaultAndInsertion)
{
    QSignalSpy changed(m_commands.get(), &MarkCommands::dateTypeChanged);
    m_memo.setPlainText(QStringLiteral("今天是"));
    m_memo.moveCursor(QTextCursor::End);
    // This dialog is not modal, so the trigger returns while it is still open and the test can
    // work it directly, with no timer.
    m_date.trigger();
    Ui::Tfdateformat& ui = *dateDialog()->ui();
    ASSERT_TRUE(dateDialog()->isVisible());
    EXPECT_FALSE(dateDialog()->isModal());
    EXPECT_EQ(ui.RadioButton1->text(), QStringLiteral("2014-04-07"));
    EXPECT_EQ(ui.RadioButton5->text(), QStringLiteral("2014-04-07 09:05"));
    EXPECT_TRUE(ui.RadioButton1->isChecked());
    EXPECT_EQ(ui.Label2->text(), QStringLiteral("默认格式是：2014-04-07"));

    // What goes in is the placeholder, not a date in the chosen format. Each click inserts at the
    // caret behind the previous one, so two clicks give two in a row.
    ui.BitBtn1->click();
    ui.BitBtn1->click();
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("今天是%Date%%Date%"));
    EXPECT_TRUE(dateDialog()->isVisible()) << "the dialog stays open";

    // Choosing a type announces it at once through the signal, but neither the label nor the
    // settings file changes.
    ui.RadioButton4->click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().first().toInt(), 4);
    EXPECT_EQ(ui.Label2->text(), QStringLiteral("默认格式是：2014-04-07")) << "the saved default, not the run's";
    EXPECT_EQ(m_home.readSettings(), QByteArray()) << "choosing is for this run only";

    // This button makes the chosen type the default: it is written to the file, and the label
    // changes from type 1's caption to type 4's.
    ui.SpeedButton2->click();
    // A fresh SettingsFile is built on the path, so the value is read from the file as it was
    // written.
    EXPECT_EQ(SettingsFile(m_home.settingsPath()).readInt(keys::Datetimetype), 4);
    EXPECT_EQ(ui.Label2->text(), QStringLiteral("默认格式是：04月07日"));

    // setChecked sends no clicked signal, unlike the click on the fourth button above; it is the
    // closing that has to take type 2 over for this run.
    ui.RadioButton2->setChecked(true);
    ui.BitBtn2->click();
    EXPECT_FALSE(dateDialog()->isVisible());
    EXPECT_EQ(changed.last().first().toInt(), 2) << "closing takes the selected radio button";

    // A restart: the saved default holds again.
    Tfdateformat restarted(m_settings, m_clock, m_prompter, m_settings.readInt(keys::Datetimetype));
    restarted.show();
    // The new dialog starts from the saved type 4, not from type 2, which was chosen last but
    // never saved.
    EXPECT_TRUE(restarted.radio(4)->isChecked());
    EXPECT_EQ(restarted.dateType(), 4);
}

} // namespace
