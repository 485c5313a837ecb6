#include "storage/datamodule.h"
#include "storage/tablemodel.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/testfiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using lumora::test::fileBytes;
using lumora::test::writeFile;

namespace {

// Runs statements on the file through a connection of its own, outside the data module.
void runSql(const QString& path, const QStringList& statements)
{
    {
        // The inner block ends the life of db and q before removeDatabase is called; Qt requires
        // that no object still uses a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Returns the values of one field for all rows of the model, in the model's order.
QStringList column(QSqlQueryModel* model, const QString& field)
{
    // The model loads its rows in batches and rowCount() counts only the loaded ones, so a long
    // table would be cut off without this loop.
    while (model->canFetchMore())
        model->fetchMore();
    QStringList values;
    const int c = model->record().indexOf(field);
    // The edit role gives the value for editing, independent of how the model shows it in a grid.
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->data(model->index(r, c), Qt::EditRole).toString();
    return values;
}

// The folder is declared before the module, so the module is destroyed first and has closed the
// file by the time the folder goes. A failed open in SetUp keeps the test body from running.
class DataModule : public ::testing::Test {
protected:
    test::TempDataFolder home;
    TDM dm;
    void SetUp() override { ASSERT_TRUE(dm.open(home.databasePath())) << dm.lastError().toStdString(); }
};

} // namespace

TEST_F(DataModule, DeliveredPauseSymbolsAreThePunctuation)
{
    const QList<PauseRow> rows = dm.delaytimeRows();
    QHash<QString, PauseRow> bySymbol;
    for (const PauseRow& row : rows) {
        EXPECT_FALSE(row.name.isEmpty()) << row.descript.toStdString();
        EXPECT_TRUE(row.candelete) << row.descript.toStdString();
        EXPECT_GT(row.delaytime, 0) << row.descript.toStdString();
        // The symbol is the key: a second row for the same symbol would leave it open which pause
        // counts.
        EXPECT_FALSE(bySymbol.contains(row.descript)) << "twice: " << row.descript.toStdString();
        bySymbol.insert(row.descript, row);
    }
    EXPECT_LE(rows.size(), 30); // every delivered symbol takes part in reading
    for (const char* s : {"。", "！", "？", "；", "，", "、", "：", "……", ".", "!", "?", ";", ",", ":"})
        EXPECT_TRUE(bySymbol.contains(QString::fromUtf8(s))) << s;
    // The pauses are compared with each other and not with fixed numbers: a full stop waits longer
    // than a comma, and a comma longer than the mark between list items.
    EXPECT_GT(bySymbol[QStringLiteral("。")].delaytime, bySymbol[QStringLiteral("，")].delaytime);
    EXPECT_GT(bySymbol[QStringLiteral("，")].delaytime, bySymbol[QStringLiteral("、")].delaytime);
    EXPECT_GT(bySymbol[QStringLiteral(".")].delaytime, bySymbol[QStringLiteral(",")].delaytime);
}

TEST_F(DataModule, DeliveredTimesHaveIdsInTimeOrderFromOne)
{
    const QList<TellTimeRow> rows = dm.telltimeRows();
    ASSERT_FALSE(rows.isEmpty());
    QStringList times;
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, i + 1) << rows[i].stime.toStdString();
        // With eight characters, as in 08:00:00, every time has the same width, so comparing the
        // strings below compares the times.
        EXPECT_EQ(rows[i].stime.size(), 8);
        EXPECT_FALSE(rows[i].text.isEmpty());
        if (i > 0) {
            EXPECT_LT(rows[i - 1].stime, rows[i].stime);
        }
        times << rows[i].stime;
    }
    EXPECT_TRUE(times.contains(QStringLiteral("00:00:00")));
    EXPECT_TRUE(times.contains(QStringLiteral("00:30:00")));
    // The full hours from 8 to 22 are switched on as delivered, while midnight is in the list but
    // switched off. The hour is padded with a zero, so 8 becomes 08:00:00.
    for (int h = 8; h <= 22; ++h) {
        const QString t = QStringLiteral("%1:00:00").arg(h, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(times.contains(t)) << t.toStdString();
        EXPECT_TRUE(rows[times.indexOf(t)].isplay) << t.toStdString();
    }
    EXPECT_FALSE(rows[times.indexOf(QStringLiteral("00:00:00"))].isplay);
}

TEST_F(DataModule, DeliveredDraftsAreChineseSamplesInOrder)
{
    const QList<DraftRow> rows = dm.draftRows();
    ASSERT_GE(rows.size(), 2);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].memory.isEmpty());
        EXPECT_GT(rows[i].orderno, 0);
        if (i > 0) {
            // Equal order numbers are allowed, so only a step backwards is wrong.
            EXPECT_LE(rows[i - 1].orderno, rows[i].orderno);
        }
    }
    QStringList names;
    for (const DraftRow& r : rows)
        names << r.name;
    EXPECT_TRUE(names.contains(QStringLiteral("欢迎光临")));
    EXPECT_TRUE(names.contains(QStringLiteral("闭店通知")));
}

TEST_F(DataModule, ModelsShowTheDataSetsInTheirOrders)
{
    // The grids and the plain accessors agree on rows and orders.
    QStringList symbols;
    for (const PauseRow& r : dm.delaytimeRows())
        symbols << r.descript;
    EXPECT_EQ(column(dm.delaytimeModel(), QStringLiteral("descript")), symbols);

    QStringList times;
    for (const TellTimeRow& r : dm.telltimeRows())
        times << r.stime;
    EXPECT_EQ(column(dm.telltimeModel(), QStringLiteral("stime")), times);

    QStringList draftIds;
    for (const DraftRow& r : dm.draftRows())
        draftIds << QString::number(r.id);
    // The two draft models have different partners: draft1Model follows the order of draftRows,
    // and draftModel, the editable grid, that of draftTableRows.
    EXPECT_EQ(column(dm.draft1Model(), QStringLiteral("id")), draftIds);
    QStringList tableIds;
    for (const DraftRow& r : dm.draftTableRows())
        tableIds << QString::number(r.id);
    EXPECT_EQ(column(dm.draftModel(), QStringLiteral("id")), tableIds);
    // With this strategy an edit is held until the row is left or submit() is called, which the
    // grid tests below rely on.
    EXPECT_EQ(dm.draftModel()->editStrategy(), QSqlTableModel::OnRowChange);
    EXPECT_EQ(dm.database().connectionName(), QStringLiteral("Conn1"));
}

TEST(DataModuleIndexes, AnOlderFileGainsThemAndTheListsKeepTheirOrder)
{
    // A file made before the order indexes and the schedule's tables, with equal dates and equal order
    // numbers, whose table order differs from the lists' order.
    test::TempDataFolder home;
    runSql(home.databasePath(),
           {QStringLiteral("drop index history_opendate"), QStringLiteral("drop index draft_orderno"),
            QStringLiteral("drop table schedule"), QStringLiteral("drop table schedulelog"),
            QStringLiteral("delete from draft"),
            QStringLiteral("insert into history values ('/1.txt', '2024-01-01T08:00:00')"),
            QStringLiteral("insert into history values ('/2.txt', '2025-01-01T08:00:00')"),
            QStringLiteral("insert into history values ('/3.txt', '2024-01-01T08:00:00')"),
            QStringLiteral("insert into draft (id, name, orderno) values (7, 'a', 5)"),
            QStringLiteral("insert into draft (id, name, orderno) values (3, 'b', 5)"),
            QStringLiteral("insert into draft (id, name, orderno) values (9, 'c', null)"),
            QStringLiteral("insert into draft (id, name, orderno) values (4, 'd', -2)")});
    const QStringList history = {QStringLiteral("/2.txt"), QStringLiteral("/3.txt"), QStringLiteral("/1.txt")};
    const QList<qint64> drafts = {9, 4, 3, 7};
    auto draftIds = [](TDM& dm, qint64 offset, qint64 limit) {
        QList<qint64> ids;
        for (const DraftRow& r : dm.draftRows(offset, limit))
            ids << r.id;
        return ids;
    };
    for (int start = 0; start < 2; ++start) {
        TDM dm;
        ASSERT_TRUE(dm.open(home.databasePath())) << dm.lastError().toStdString();
        EXPECT_EQ(dm.historyFiles(), history) << "start " << start;
        EXPECT_EQ(draftIds(dm, 0, -1), drafts) << "start " << start;
        EXPECT_EQ(draftIds(dm, 1, 2), drafts.mid(1, 2)) << "start " << start;
        QSqlQuery q(dm.database());
        ASSERT_TRUE(q.exec(QStringLiteral("select name from sqlite_master where type='index' order by name")));
        QStringList indexes;
        while (q.next())
            indexes << q.value(0).toString();
        EXPECT_EQ(indexes, QStringList({QStringLiteral("draft_orderno"), QStringLiteral("history_opendate"),
                                        QStringLiteral("schedulelog_planned")}));
        q.finish();
        ASSERT_TRUE(q.exec(QStringLiteral("select name from sqlite_master where type='table' and name like "
                                          "'schedule%' order by name")));
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        EXPECT_EQ(tables, QStringList({QStringLiteral("schedule"), QStringLiteral("schedulelog")}));
        q.finish();
        ASSERT_TRUE(q.exec(QStringLiteral("explain query plan select filename from history where filename<>'' "
                                          "order by opendate desc, rowid desc")));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(3).toString().contains(QStringLiteral("history_opendate"))) << "read without a sort";
    }
}

TEST_F(DataModule, HistoryListsNamedFilesNewestFirst)
{
    // The entry without a name has the latest date of all, so it would stand first if the list did
    // not leave it out.
    runSql(home.databasePath(),
           {QStringLiteral("insert into history values ('', '2030-01-01T00:00:00')"),
            QStringLiteral("insert into history values ('/old.txt', '2020-05-01T10:00:00')")});
    ASSERT_TRUE(dm.addHistory(QStringLiteral("/b.txt"), QDateTime(QDate(2024, 3, 1), QTime(9, 0))));
    ASSERT_TRUE(dm.addHistory(QStringLiteral("/a.txt"), QDateTime(QDate(2024, 3, 2), QTime(9, 0))));
    EXPECT_EQ(dm.historyFiles(), QStringList({QStringLiteral("/a.txt"), QStringLiteral("/b.txt"),
                                              QStringLiteral("/old.txt")}));

    // Opening a listed file again moves its date, and adds no second record.
    ASSERT_TRUE(dm.addHistory(QStringLiteral("/old.txt"), QDateTime(QDate(2025, 1, 1), QTime(8, 30, 15))));
    const QList<HistoryRow> rows = dm.historyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].filename, QStringLiteral("/old.txt"));
    EXPECT_EQ(rows[0].opendate, QDateTime(QDate(2025, 1, 1), QTime(8, 30, 15)));
    // The model holds the result of its last run, so its query is run again to show the records
    // written since.
    dm.historyModel()->setQuery(dm.historyModel()->query().lastQuery(), dm.database());
    EXPECT_EQ(column(dm.historyModel(), QStringLiteral("filename")), dm.historyFiles());

    EXPECT_TRUE(dm.touchHistory(QStringLiteral("/b.txt"), QDateTime(QDate(2026, 1, 1), QTime(0, 0))));
    // touchHistory changes only a file that is already listed and reports false for others, where
    // addHistory would add a record.
    EXPECT_FALSE(dm.touchHistory(QStringLiteral("/none.txt"), QDateTime::currentDateTime()));
    EXPECT_EQ(dm.historyFiles().first(), QStringLiteral("/b.txt"));

    ASSERT_TRUE(dm.removeHistory(QStringLiteral("/b.txt")));
    // Removing a file that is not listed counts as success, unlike touching one.
    ASSERT_TRUE(dm.removeHistory(QStringLiteral("/none.txt")));
    EXPECT_EQ(dm.historyFiles(), QStringList({QStringLiteral("/old.txt"), QStringLiteral("/a.txt")}));

    // A history entry without a name is stored, and not listed.
    ASSERT_TRUE(dm.addHistory(QString(), QDateTime(QDate(2031, 1, 1), QTime(0, 0))));
    // The date in 2031 is later than the others, so the nameless entry would come first if it were
    // listed.
    EXPECT_NE(dm.historyFiles().first(), QString());

    // Two files opened within the same second: the one opened last comes first.
    const QDateTime same(QDate(2027, 1, 1), QTime(12, 0));
    ASSERT_TRUE(dm.addHistory(QStringLiteral("/first.txt"), same));
    ASSERT_TRUE(dm.addHistory(QStringLiteral("/second.txt"), same));
    EXPECT_EQ(dm.historyFiles().mid(0, 2), QStringList({QStringLiteral("/second.txt"), QStringLiteral("/first.txt")}));
}

TEST(DataModuleStart, TheHistoryReadDuringTheStartIsTheTablesAndAWriteBeforeItIsTakenIsSeen)
{
    // The program's start reads the history's names on a thread of its own while the window is built.
    test::TempDataFolder home;
    runSql(home.databasePath(),
           {QStringLiteral("insert into history values ('/old.txt', '2020-05-01T10:00:00')"),
            QStringLiteral("insert into history values ('/new.txt', '2024-05-01T10:00:00')")});
    test::ScriptedPrompter prompter;
    {
        TDM dm;
        ASSERT_TRUE(dm.DataModuleCreate(prompter));
        // This first call must give the same order as a plain read of the table, although the
        // names were read on the other thread.
        EXPECT_EQ(dm.historyFiles(), QStringList({QStringLiteral("/new.txt"), QStringLiteral("/old.txt")}));
        ASSERT_TRUE(dm.addHistory(QStringLiteral("/newest.txt"), QDateTime(QDate(2025, 1, 1), QTime(9, 0))));
        // The names read at the start serve only once: after a write the list has to come from the
        // table again.
        EXPECT_EQ(dm.historyFiles().first(), QStringLiteral("/newest.txt")) << "read again after the start";
    }
    {
        // A file opened before the list is filled (a name on the command line) is in it.
        TDM dm;
        ASSERT_TRUE(dm.DataModuleCreate(prompter));
        // This write comes after the read has been started and before its result is asked for, so
        // a result without the new file must not be used. The three other names are still in the
        // database from the setup and the block above.
        ASSERT_TRUE(dm.addHistory(QStringLiteral("/argument.txt"), QDateTime(QDate(2026, 1, 1), QTime(9, 0))));
        EXPECT_EQ(dm.historyFiles(), QStringList({QStringLiteral("/argument.txt"), QStringLiteral("/newest.txt"),
                                                  QStringLiteral("/new.txt"), QStringLiteral("/old.txt")}));
    }
    {
        // Closed without asking: nothing is left running.
        TDM dm;
        // The module is destroyed while its result has not been fetched; the destructor has to
        // deal with the reading thread and its connection without hanging.
        ASSERT_TRUE(dm.DataModuleCreate(prompter));
    }
    // A start with a good database shows no message at all.
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(DataModule, DraftsOfEqualNumberKeepTableOrderAndNewOnesComeFirst)
{
    runSql(home.databasePath(), {QStringLiteral("delete from draft")});
    // The id 0 in the row is only a placeholder: the number the database gives comes back in the
    // optional, which is empty on failure.
    const auto five1 = dm.addDraft(DraftRow{0, QStringLiteral("五甲"), QStringLiteral("x"), false, 5});
    const auto two = dm.addDraft(DraftRow{0, QStringLiteral("二"), QStringLiteral("x"), false, 2});
    const auto five2 = dm.addDraft(DraftRow{0, QStringLiteral("五乙"), QStringLiteral("x"), false, 5});
    // A draft added by name alone gets order number 0 and no text, which puts it before the
    // numbered ones.
    const auto fresh = dm.addDraft(QStringLiteral("新稿"));
    ASSERT_TRUE(five1 && two && five2 && fresh);

    QList<qint64> ids;
    for (const DraftRow& r : dm.draftRows())
        ids << r.id;
    // By order number this is 0, 2, 5, 5, and the two fives stay in the order they were added.
    EXPECT_EQ(ids, QList<qint64>({*fresh, *two, *five1, *five2}));

    const auto added = dm.draft(*fresh);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->orderno, 0);
    // Null differs from an empty text: it marks a draft whose text has never been set.
    EXPECT_TRUE(added->memoryIsNull);

    ASSERT_TRUE(dm.setDraftMemory(*fresh, QStringLiteral("正文")));
    // The number 9 is above the others, so the draft moves from the first place to the last.
    ASSERT_TRUE(dm.setDraftOrderno(*fresh, 9));
    ASSERT_TRUE(dm.setDraftName(*fresh, QStringLiteral("改名")));
    ids.clear();
    for (const DraftRow& r : dm.draftRows())
        ids << r.id;
    EXPECT_EQ(ids.last(), *fresh);
    EXPECT_EQ(dm.draft(*fresh)->memory, QStringLiteral("正文"));

    ASSERT_TRUE(dm.removeDraft(*two));
    // A second removal finds no row and says so, and the setters report false for a missing draft
    // in the same way.
    EXPECT_FALSE(dm.removeDraft(*two));
    EXPECT_FALSE(dm.draft(*two).has_value());
    EXPECT_FALSE(dm.setDraftMemory(*two, QStringLiteral("gone")));
}

TEST_F(DataModule, TextsAreStoredExactlyAsTyped)
{
    // The quotes, the semicolon and the comment sign would end or change a statement that had the
    // text pasted into it, so the text must come back character for character.
    const QString tricky = QStringLiteral("it's \"quoted\"'); drop table draft; --");
    ASSERT_TRUE(dm.addDelaytime({tricky, QStringLiteral("'"), 120, true}));
    const auto id = dm.addDraft(tricky);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(dm.setDraftMemory(*id, tricky));
    ASSERT_TRUE(dm.addHistory(QStringLiteral("/tmp/o'neil \"x\".txt"), QDateTime::currentDateTime()));

    // Read the file anew.
    TDM& again = dm;
    // Opening the module again while it is open is allowed; what the accessors return from here on
    // has been read from the file.
    ASSERT_TRUE(again.open(home.databasePath()));
    const PauseRow last = again.delaytimeRows().last();
    EXPECT_EQ(last.name, tricky);
    EXPECT_EQ(last.descript, QStringLiteral("'"));
    EXPECT_EQ(again.draft(*id)->name, tricky);
    EXPECT_EQ(again.draft(*id)->memory, tricky);
    EXPECT_TRUE(again.historyFiles().contains(QStringLiteral("/tmp/o'neil \"x\".txt")));
    // The table must still be there and hold its drafts, whatever the stored text says.
    EXPECT_FALSE(again.draftRows().isEmpty());
}

TEST_F(DataModule, AThirtyFirstPauseSymbolIsStored)
{
    int count = dm.delaytimeRows().size();
    // Fills the table up to 30 rows from whatever number was delivered, so the next symbol is the
    // 31st. Each filler has its own symbol, such as #14, while the name repeats.
    while (count < 30) {
        ASSERT_TRUE(dm.addDelaytime({QStringLiteral("填充"), QStringLiteral("#%1").arg(count), 100, true}));
        ++count;
    }
    ASSERT_TRUE(dm.addDelaytime({QStringLiteral("第31个"), QStringLiteral("~"), 900, false}));
    const QList<PauseRow> rows = dm.delaytimeRows();
    ASSERT_EQ(rows.size(), 31);
    // Positions count from zero and a new symbol goes to the end, so the 31st is at 30.
    EXPECT_EQ(rows[30].descript, QStringLiteral("~"));
    EXPECT_EQ(rows[30].delaytime, 900);
    EXPECT_FALSE(rows[30].candelete);

    ASSERT_TRUE(dm.removeDelaytimeAt(30));
    EXPECT_EQ(dm.delaytimeRows().size(), 30);
    // Rows are removed by position: with 30 rows left the last position is 29, so 30 no longer
    // names a row.
    EXPECT_FALSE(dm.removeDelaytimeAt(30));
}

TEST_F(DataModule, PauseGridEditsTouchOnlyTheirOwnRecord)
{
    // Two records with the same values: the grid's edit of the second must leave the first alone.
    runSql(home.databasePath(), {QStringLiteral("delete from delaytime"),
                                 QStringLiteral("insert into delaytime values ('逗号', '，', 400, 1)"),
                                 QStringLiteral("insert into delaytime values ('逗号', '，', 400, 1)"),
                                 QStringLiteral("insert into delaytime values ('句号', '。', 800, 1)")});
    // An update that looked for its record by the old values would match both commas, so the grid
    // has to identify the record itself.
    QSqlTableModel* model = dm.delaytimeModel();
    // The rows were replaced through another connection, so the model has to read the table again
    // before it is edited.
    ASSERT_TRUE(model->select());
    ASSERT_EQ(model->rowCount(), 3);
    const int delay = model->fieldIndex(QStringLiteral("delaytime"));
    const int pause = model->fieldIndex(QStringLiteral("candelete"));
    // The field is stored as a number and offered as a check box: the model has to translate
    // between 1 or 0 and checked or unchecked.
    EXPECT_TRUE(model->flags(model->index(1, pause)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model->data(model->index(1, pause), Qt::CheckStateRole).toInt(), Qt::Checked);

    // Both edits belong to row 1 and are posted together by the one submit() below.
    ASSERT_TRUE(model->setData(model->index(1, delay), 650));
    ASSERT_TRUE(model->setData(model->index(1, pause), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->submit()) << model->lastError().text().toStdString(); // leaving the row posts it
    // No submit() follows, and the accessor must still find the record gone.
    ASSERT_TRUE(model->removeRow(2));

    const QList<PauseRow> rows = dm.delaytimeRows();
    ASSERT_EQ(rows.size(), 2);
    // The first comma keeps its 400 ms and its check mark, while its twin now has 650 and is
    // switched off.
    EXPECT_EQ(rows[0].delaytime, 400);
    EXPECT_TRUE(rows[0].candelete);
    EXPECT_EQ(rows[1].delaytime, 650);
    EXPECT_FALSE(rows[1].candelete);
}

TEST_F(DataModule, AnnouncementSwitchOfARowWithoutSpeakerIsStored)
{
    // speaker is null in the delivered rows; the switch must reach the file all the same.
    QSqlTableModel* model = dm.telltimeModel();
    const int isplay = model->fieldIndex(QStringLiteral("isplay"));
    // The row is looked up by its time, as its position depends on the delivered list; indexOf
    // gives -1 when the time is missing.
    const int row = column(model, QStringLiteral("stime")).indexOf(QStringLiteral("09:00:00"));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(model->setData(model->index(row, isplay), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->submit());

    ASSERT_TRUE(dm.open(home.databasePath())); // read the file anew
    bool found = false;
    for (const TellTimeRow& r : dm.telltimeRows()) {
        if (r.stime == QStringLiteral("09:00:00")) {
            // Without this flag the test would pass if the row had vanished, because the checks
            // inside the loop would not run.
            found = true;
            EXPECT_FALSE(r.isplay);
            // A null speaker is read as an empty string.
            EXPECT_TRUE(r.speaker.isEmpty());
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(dm.setTelltimePlay(4, true));
    // An id that no row has makes the setter report false instead of passing as a change of
    // nothing.
    EXPECT_FALSE(dm.setTelltimePlay(999, true));
}

TEST_F(DataModule, DraftGridEditsRaiseTheChangeNotification)
{
    // The spy has to be connected before the edit, as it records only signals sent after its
    // creation.
    QSignalSpy spy(&dm, &TDM::draftsEdited);
    QSqlTableModel* model = dm.draftModel();
    const int name = model->fieldIndex(QStringLiteral("name"));
    // The id is taken before the edit, so that the changed draft can be found by it whatever the
    // order of the rows is afterwards.
    const qint64 id = model->data(model->index(0, model->fieldIndex(QStringLiteral("id")))).toLongLong();
    ASSERT_TRUE(model->setData(model->index(0, name), QStringLiteral("新主题")));
    ASSERT_TRUE(model->submit());
    // At least one signal is enough, since a single edit may raise more than one.
    EXPECT_GE(spy.count(), 1);
    EXPECT_EQ(dm.draft(id)->name, QStringLiteral("新主题"));

    // A row appended through the grid is numbered by the database.
    const int before = dm.draftTableRows().size();
    // Inserting at the row count appends the row after the last loaded one.
    const int row = model->rowCount();
    ASSERT_TRUE(model->insertRow(row));
    ASSERT_TRUE(model->setData(model->index(row, name), QStringLiteral("表格新增")));
    // The id was left unset, so the post succeeds only if the database fills it in.
    ASSERT_TRUE(model->submit()) << model->lastError().text().toStdString();
    const QList<DraftRow> rows = dm.draftTableRows();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.last().name, QStringLiteral("表格新增"));
    // The new id must be greater than that of the grid's first draft, which shows that a real
    // number was assigned.
    EXPECT_GT(rows.last().id, id);
}

// --- files that are not Lumora databases ---

namespace {

// One file that must be refused, with the problem the module has to report. make is a plain
// function pointer, so named functions and lambdas without captures fit, and the bytes are built
// only when the test runs.
struct BadFile {
    const char* name;
    DatabaseProblem problem;
    QByteArray (*make)(const QString& folder);
};

QByteArray delivered() { return fileBytes(test::TempDataFolder::deliveredDatabase()); }

// A proper SQLite database of some other program. It has a table called history too, so one
// matching table name must not be enough to accept it. The file name is appended to the folder as
// it is, so the folder has to end with a separator.
QByteArray foreignSqlite(const QString& folder)
{
    const QString path = folder + QStringLiteral("foreign.db");
    runSql(path, {QStringLiteral("create table history (filename text)"),
                  QStringLiteral("create table notes (body text)")});
    return fileBytes(path);
}

QByteArray lumoraWithoutField(const QString& folder)
{
    const QString path = folder + QStringLiteral("old.db");
    QFile::copy(test::TempDataFolder::deliveredDatabase(), path);
    // The copy takes over the permissions of the delivered file, which may be read-only; without
    // write access the statements below would fail.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The new telltime has every field the module uses except isplay, so the check has to look at
    // fields and not only at tables.
    runSql(path, {QStringLiteral("drop table telltime"),
                  QStringLiteral("create table telltime (id integer, stime text, text text, speaker text)")});
    return fileBytes(path);
}

// The rows tell apart four reasons: no SQLite file, a damaged one, one with the wrong tables or
// fields, and a Jet or ACE file. The problem is compared exactly, so a file refused for another
// reason fails its test.
const BadFile kBadFiles[] = {
    {"RandomBytes", DatabaseProblem::NotSqlite,
     [](const QString&) {
         QByteArray b(4096, '\0');
         // The fixed seed gives the same bytes on every run, so a failure can be repeated.
         QRandomGenerator gen(7);
         for (char& c : b)
             c = char(gen.bounded(256));
         return b;
     }},
    {"EmptyFile", DatabaseProblem::NotSqlite, [](const QString&) { return QByteArray(); }},
    {"TruncatedSqlite", DatabaseProblem::Damaged, [](const QString&) { return delivered().left(delivered().size() / 2); }},
    {"HeaderOnlySqlite", DatabaseProblem::Damaged, [](const QString&) { return delivered().left(100); }},
    {"CorruptedPages", DatabaseProblem::Damaged,
     [](const QString&) {
         QByteArray b = delivered();
         // The first 4096 bytes stay intact, so the file still begins like a good SQLite database.
         // The damage starts after them, in every seventh byte, and has to be found by looking
         // further than the header.
         for (qsizetype i = 4096; i < b.size(); i += 7)
             b[i] = char(0xA5);
         return b;
     }},
    {"ForeignSqlite", DatabaseProblem::NotLumora, foreignSqlite},
    {"TableWithoutAField", DatabaseProblem::NotLumora, lumoraWithoutField},
    {"JetDatabase", DatabaseProblem::JetFormat,
     [](const QString&) {
         // The length is given because the text contains zero bytes and would otherwise end at the
         // first: 4 bytes, 15 letters and blanks, and 1 zero make 20. The filler brings the file
         // to 2048 bytes.
         QByteArray b("\x00\x01\x00\x00Standard Jet DB\x00", 20);
         b.append(QByteArray(2028, '\x17'));
         return b;
     }},
    {"AceDatabase", DatabaseProblem::JetFormat,
     [](const QString&) {
         // Also 20 bytes, filled up to 4096.
         QByteArray b("\x00\x01\x00\x00Standard ACE DB\x00", 20);
         b.append(QByteArray(4076, '\x00'));
         return b;
     }},
};

class BadDatabase : public ::testing::TestWithParam<BadFile> {};

} // namespace

TEST_P(BadDatabase, FailsWithTheMessageAndLeavesTheFileAsItWas)
{
    test::TempDataFolder home(false);
    const QByteArray bytes = GetParam().make(home.path());
    ASSERT_TRUE(writeFile(home.databasePath(), bytes));
    const QDateTime modified = QFileInfo(home.databasePath()).lastModified();

    TDM dm;
    test::ScriptedPrompter prompter;
    EXPECT_FALSE(dm.DataModuleCreate(prompter));
    EXPECT_EQ(dm.problem(), GetParam().problem) << dm.lastError().toStdString();
    if (GetParam().problem == DatabaseProblem::JetFormat) {
        EXPECT_EQ(dm.lastError(), home.databasePath() + QStringLiteral(": an older draft.dat in the Access/Jet format,"
                                                                       " which this version cannot open"));
    }
    EXPECT_FALSE(dm.isOpen());
    EXPECT_EQ(prompter.texts(test::Box::Warning), QStringList{QStringLiteral("数据连接失败!")});
    EXPECT_EQ(prompter.shown().size(), 1u);

    EXPECT_EQ(fileBytes(home.databasePath()), bytes);
    EXPECT_EQ(QFileInfo(home.databasePath()).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(home.databasePath() + QStringLiteral("-journal")));
    EXPECT_FALSE(QFileInfo::exists(home.databasePath() + QStringLiteral("-wal")));
    EXPECT_TRUE(dm.historyFiles().isEmpty());
    EXPECT_FALSE(dm.addHistory(QStringLiteral("/x.txt"), QDateTime::currentDateTime()));
}

INSTANTIATE_TEST_SUITE_P(Files, BadDatabase, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MissingDatabase, FailsAndIsNotCreated)
{
    test::TempDataFolder home(false);
    TDM dm;
    test::ScriptedPrompter prompter;
    EXPECT_FALSE(dm.DataModuleCreate(prompter));
    EXPECT_EQ(dm.problem(), DatabaseProblem::Missing);
    EXPECT_EQ(prompter.texts(test::Box::Warning), QStringList{QStringLiteral("数据连接失败!")});
    EXPECT_FALSE(QFileInfo::exists(home.databasePath()));
    EXPECT_FALSE(QSqlDatabase::contains(TDM::connectionName()));
}

TEST(DeliveredDatabase, OpensAfterAFailedOneInTheSameProcess)
{
    // A failure leaves no connection behind that would stand in the way of the next open.
    test::TempDataFolder bad(false);
    ASSERT_TRUE(writeFile(bad.databasePath(), QByteArray("not a database")));
    TDM dm;
    // The same module object fails first and is then used for the good file, so open() must also
    // clear the earlier problem.
    EXPECT_FALSE(dm.open(bad.databasePath()));
    test::TempDataFolder good;
    ASSERT_TRUE(dm.open(good.databasePath())) << dm.lastError().toStdString();
    EXPECT_EQ(dm.problem(), DatabaseProblem::None);
    EXPECT_FALSE(dm.delaytimeRows().isEmpty());
}

TEST(InterruptedWrite, IsRolledBackAndTheDatabaseOpens)
{
    // A copy of the file and its journal taken in the middle of a write transaction is what a power
    // cut leaves behind: the next start must open it with the write undone, not refuse it.
    test::TempDataFolder live;
    test::TempDataFolder left(false);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(live.databasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // A cache of two pages is far too small for the changes below, so SQLite has to write
        // changed pages to the file before the commit. With the normal cache the copy could still
        // be the untouched database.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA cache_size=2")));
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(q.prepare(QStringLiteral("insert into draft (name, memory, orderno) values ('半截', ?, 1)")));
        // 200,000 characters fill many pages and force that early write.
        q.addBindValue(QString(200000, QLatin1Char('x')));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.exec(QStringLiteral("update delaytime set delaytime = 1")));
        // Both copies are made while the transaction is open: the rollback afterwards ends the
        // journal, and the database without its journal could not be restored.
        ASSERT_TRUE(QFile::copy(live.databasePath(), left.databasePath()));
        ASSERT_TRUE(QFile::copy(live.databasePath() + QStringLiteral("-journal"),
                                left.databasePath() + QStringLiteral("-journal")));
        db.rollback();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    // Guards the setup: if no page had been written early, the test would pass without any
    // recovery.
    ASSERT_NE(fileBytes(left.databasePath()), delivered()); // the half-written file really differs

    TDM dm;
    ASSERT_TRUE(dm.open(left.databasePath())) << dm.lastError().toStdString();
    // The three delivered drafts are back, without the half-written one.
    EXPECT_EQ(dm.draftRows().size(), 3);
    // The interrupted update had set every pause to 1, so a larger value shows that it was undone.
    for (const PauseRow& row : dm.delaytimeRows())
        EXPECT_GT(row.delaytime, 1) << row.descript.toStdString();
}

namespace {

// Appends rows drafts and rows history records in one transaction.
void fillLarge(const QString& path, int rows)
{
    // One transaction for all inserts: with a commit after each statement SQLite would have to
    // sync the file for every row.
    QStringList sql{QStringLiteral("begin")};
    for (int i = 0; i < rows; ++i) {
        // The order numbers run from 0 to 96 and start again, so with 10,000 rows many drafts
        // share a number.
        sql << QStringLiteral("insert into draft (name, memory, orderno) values ('d%1', '欢迎光临本店，今日全场八折。', %2)")
                   .arg(i)
                   .arg(i % 97);
        sql << QStringLiteral("insert into history values ('/texts/%1.txt', '2024-01-01T00:00:00')").arg(i);
    }
    sql << QStringLiteral("commit");
    runSql(path, sql);
}

// Whether another connection can write a draft and commit within busyMs while dm stays open.
bool otherWriterCommits(const QString& path, int busyMs, QString* error)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(path);
        // SQLite keeps trying for a lock for this many milliseconds before it reports the database
        // as busy, so a short lock does no harm and a lasting one fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        if (db.open()) {
            QSqlQuery q(db);
            // "begin immediate" asks for the write lock at once. With a rollback journal a reader
            // does not stop that step, but it does stop the commit, so the result counts only when
            // all three statements have run.
            ok = q.exec(QStringLiteral("begin immediate")) &&
                 q.exec(QStringLiteral("insert into draft (name, orderno) values ('from outside', 1)")) &&
                 q.exec(QStringLiteral("commit"));
            // Read while the query still holds the error of the statement that failed; the &&
            // chain runs nothing after it.
            if (!ok)
                *error = q.lastError().text();
            q.finish();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    return ok;
}

} // namespace

// With more rows than a model fetches at once, no statement of the module may stay open while the
// program idles: its read lock would keep every other writer of the file (the command line) busy.
TEST(DataModuleLocks, AnotherWriterCommitsWhileTheModuleIsOpen)
{
    // use brings the module into the state in which it would then sit idle while the other writer
    // tries.
    struct Case {
        const char* name;
        std::function<void(TDM&)> use;
    };
    const QList<Case> cases{
        {"just opened", [](TDM&) {}},
        {"history model shown", [](TDM& dm) { dm.historyModel()->rowCount(); }},
        {"draft1 model shown", [](TDM& dm) { dm.draft1Model()->rowCount(); }},
        {"draft grid shown", [](TDM& dm) { dm.draftModel()->rowCount(); }},
        {"settings grids shown",
         [](TDM& dm) {
             dm.delaytimeModel()->rowCount();
             dm.telltimeModel()->rowCount();
         }},
        {"data sets reopened", [](TDM& dm) { dm.reopenAll(); }},
        {"lists read", [](TDM& dm) {
             // Both lists are read here, and of the drafts only the first 256 out of more than
             // 10,000; the statement must be finished even though rows remain.
             dm.historyFiles();
             dm.draftRows(0, 256);
         }}};
    test::TempDataFolder home;
    // Far more rows than a model loads in one batch, so a query that is not read to its end or
    // closed would keep its read lock.
    fillLarge(home.databasePath(), 10000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new module, but the file is shared, so the drafts written from outside
        // add up from case to case.
        TDM dm;
        ASSERT_TRUE(dm.open(home.databasePath())) << dm.lastError().toStdString();
        c.use(dm);
        QString error;
        EXPECT_TRUE(otherWriterCommits(home.databasePath(), 1000, &error)) << error.toStdString();
        // The module still sees the whole table, the outside draft included.
        const int drafts = static_cast<int>(dm.draftRows().size());
        QSqlQueryModel* grid = dm.draft1Model();
        // Runs the model's own query again to take in the outside draft; column() then loads all
        // batches, so the count can be compared with that of the accessor.
        grid->setQuery(grid->query().lastQuery(), dm.database());
        EXPECT_EQ(column(grid, QStringLiteral("id")).size(), drafts);
        // Tried once more after the full reads, as these must not leave a statement open either.
        EXPECT_EQ(otherWriterCommits(home.databasePath(), 1000, &error), true) << error.toStdString();
    }
}

namespace {

// The ids 1..n in stime order, as the announcement's lookup needs them.
void expectIdsFollowTheTimes(TDM& dm)
{
    const QList<TellTimeRow> rows = dm.telltimeRows();
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, i + 1) << rows[i].stime.toStdString();
        if (i > 0) {
            EXPECT_LE(rows[i - 1].stime, rows[i].stime);
        }
    }
}

} // namespace

TEST_F(DataModule, AnnouncementTimesAddedChangedAndDeletedKeepTheirIdsInTimeOrder)
{
    const int before = int(dm.telltimeRows().size());
    ASSERT_GT(before, 3);
    const std::optional<int> added =
        dm.addTelltime(TellTimeRow{0, QStringLiteral("08:15:00"), QStringLiteral("早班提醒"), QString(), true});
    ASSERT_TRUE(added) << dm.lastError().toStdString();
    QList<TellTimeRow> rows = dm.telltimeRows();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows[*added - 1].stime, QStringLiteral("08:15:00"));
    EXPECT_EQ(rows[*added - 1].text, QStringLiteral("早班提醒"));
    EXPECT_TRUE(rows[*added - 1].isplay);
    expectIdsFollowTheTimes(dm);

    // Moved to the end of the day: it takes the last id, the rows after its old place move up.
    const std::optional<int> moved =
        dm.updateTelltime(TellTimeRow{*added, QStringLiteral("23:59:00"), QStringLiteral("闭店"), QString(), false});
    ASSERT_TRUE(moved) << dm.lastError().toStdString();
    EXPECT_EQ(*moved, before + 1);
    rows = dm.telltimeRows();
    EXPECT_EQ(rows.last().text, QStringLiteral("闭店"));
    EXPECT_FALSE(rows.last().isplay);
    expectIdsFollowTheTimes(dm);

    ASSERT_TRUE(dm.removeTelltime(1));
    EXPECT_EQ(dm.telltimeRows().size(), before);
    expectIdsFollowTheTimes(dm);
    EXPECT_FALSE(dm.removeTelltime(999));
    EXPECT_FALSE(dm.updateTelltime(TellTimeRow{999, QStringLiteral("10:00:00"), QString(), QString(), true}));
    EXPECT_EQ(dm.telltimeRows().size(), before) << "a failed change leaves the rows as they were";
    expectIdsFollowTheTimes(dm);
    ASSERT_NE(dm.telltimeModel(), nullptr);
    EXPECT_EQ(dm.telltimeModel()->rowCount(), before) << "the grid's model shows the rows as they are";
}
