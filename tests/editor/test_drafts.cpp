// The drafts grid's rows over a real draft.dat, and the texts the mark commands insert.
#include "editor/draftsgridmodel.h"
#include "editor/marktexts.h"
#include "settings/settingsfile.h"
#include "storage/datamodule.h"
#include "support/tempdatafolder.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Loads a DraftsGridModel from a real draft table and compares its cells, row counts and paging
// with what the table holds. Each DraftsGridRows test starts with the table emptied by SetUp,
// writes rows through TDM or through sql() on the same connection, and sees them in the model only
// after load() or fetchMore(). The OneLine and MarkTexts tests use no database: they check the
// line flattening, the exact mark texts and the date captions for a fixed moment and locale.
class DraftsGridRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so no
        // test runs on a database that did not open.
        ASSERT_TRUE(dm.open(home.databasePath())) << dm.lastError().toStdString();
        sql(QStringLiteral("delete from draft"));
    }

    void sql(const QString& statement)
    {
        // Runs on the connection dm itself uses. ASSERT_TRUE returns only from this helper, so a
        // failed statement marks the test as failed but the caller carries on.
        QSqlQuery q(QSqlDatabase::database(dm.connectionName()));
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }

    QString cell(int row, int column) const { return model.index(row, column).data().toString(); }

    // Members are destroyed in reverse order: the model and dm go before home, in whose folder the
    // database lies.
    test::TempDataFolder home;
    TDM dm;
    DraftsGridModel model;
};

TEST_F(DraftsGridRows, EmptyLibraryHasTheHeaderAlone)
{
    ASSERT_TRUE(model.load(dm));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
    // A row outside the list gives a null pointer, so callers must test the result before using
    // it.
    EXPECT_EQ(model.draftAt(0), nullptr);
    // The fourth column, the id, has an empty caption.
    const QStringList header = {QStringLiteral("No"), QStringLiteral("主题"), QStringLiteral("简述"), QString()};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), header[c]);
}

TEST_F(DraftsGridRows, OrderNumberSortsAndNoCountsPositions)
{
    // The draft numbered 5 is made first, so its id is the smaller one.
    const auto five = dm.addDraft(DraftRow{0, QStringLiteral("五"), QStringLiteral("第一行\r\n第二行\t末"), false, 5});
    const auto zero = dm.addDraft(DraftRow{0, QStringLiteral("零"), QString(), true, 0});
    // Both ids are optionals; stopping here keeps *zero below from being read when an insert
    // failed.
    ASSERT_TRUE(five && zero);
    ASSERT_TRUE(model.load(dm));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(0, DraftsGridModel::NoColumn), QStringLiteral("1"));
    EXPECT_EQ(cell(0, DraftsGridModel::SubjectColumn), QStringLiteral("零"));
    EXPECT_EQ(cell(0, DraftsGridModel::SummaryColumn), QString()) << "a null text is an empty cell";
    EXPECT_EQ(cell(0, DraftsGridModel::IdColumn), QString::number(*zero));
    EXPECT_EQ(cell(1, DraftsGridModel::NoColumn), QStringLiteral("2"));
    // The CR LF pair gives one blank and the tab gives one, so the two lines and the tail are
    // joined by single blanks.
    EXPECT_EQ(cell(1, DraftsGridModel::SummaryColumn), QStringLiteral("第一行 第二行 末")) << "the whole text on one line";
    EXPECT_EQ(model.draftAt(1)->memory, QStringLiteral("第一行\r\n第二行\t末")) << "opening takes the text unchanged";
    EXPECT_TRUE(model.draftAt(0)->memoryIsNull);
    EXPECT_FALSE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
}

TEST_F(DraftsGridRows, ReloadShowsTheTableAsItIsNow)
{
    ASSERT_TRUE(dm.addDraft(QStringLiteral("甲")));
    ASSERT_TRUE(model.load(dm));
    ASSERT_EQ(model.rowCount(), 1);
    // Another program (lumora-cli) changes the table: the grid shows it after its next reload.
    sql(QStringLiteral("insert into draft (name, orderno) values ('乙', -1)"));
    // The model keeps the rows of its last load, so the insert alone changes nothing here.
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(model.load(dm));
    ASSERT_EQ(model.rowCount(), 2);
    // Order number -1 sorts ahead of the first draft, so the newer row is on top.
    EXPECT_EQ(cell(0, DraftsGridModel::SubjectColumn), QStringLiteral("乙"));
}

TEST_F(DraftsGridRows, DatabaseErrorEmptiesTheGridAndSaysSo)
{
    ASSERT_TRUE(dm.addDraft(QStringLiteral("甲")));
    ASSERT_TRUE(model.load(dm));
    // With the table gone the next load must fail, and it must also drop the one row read before
    // instead of leaving it on show.
    sql(QStringLiteral("drop table draft"));
    EXPECT_FALSE(model.load(dm));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(dm.lastError().isEmpty());
}

TEST_F(DraftsGridRows, LargeLibraryIsReadPageByPageInOneOrder)
{
    // Two and a half pages, every three drafts sharing an order number, so that equal numbers meet at
    // the page boundaries; inserted in reverse, so that the table's own order is not the grid's.
    constexpr int kDrafts = DraftsGridModel::kPageSize * 2 + DraftsGridModel::kPageSize / 2;
    {
        QSqlDatabase db = QSqlDatabase::database(dm.connectionName());
        // One transaction around all inserts, so SQLite does not commit, and sync to disk, once
        // for every row.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into draft (name, orderno) values (?, ?)"));
        for (int i = kDrafts - 1; i >= 0; --i) {
            q.addBindValue(QString::number(i));
            // Names 0, 1 and 2 get order number 0, names 3, 4 and 5 get 1, and so on. As the loop
            // runs downwards, name 2 has a smaller id than name 0 and must come before it in the
            // grid.
            q.addBindValue(i / 3);
            ASSERT_TRUE(q.exec());
        }
        db.commit();
    }
    ASSERT_TRUE(model.load(dm));
    EXPECT_EQ(model.rowCount(), DraftsGridModel::kPageSize) << "the start reads one page";
    EXPECT_TRUE(model.canFetchMore({}));
    // Ends only when the model reports that nothing is left: after the first page a full page and
    // the half page remain to be read.
    while (model.canFetchMore({}))
        model.fetchMore({});
    ASSERT_EQ(model.rowCount(), kDrafts);
    // The same drafts read in one go serve as the reference for the order the pages must add up
    // to.
    const QList<DraftRow> all = dm.draftRows();
    ASSERT_EQ(all.size(), kDrafts);
    for (int r = 0; r < kDrafts; ++r) {
        ASSERT_EQ(model.draftAt(r)->id, all[r].id) << "row " << r;
        ASSERT_EQ(cell(r, DraftsGridModel::NoColumn), QString::number(r + 1)) << "row " << r;
    }
    // Within an order number the smaller id comes first, across the page boundaries too.
    for (int r = 1; r < kDrafts; ++r) {
        const DraftRow* a = model.draftAt(r - 1);
        const DraftRow* b = model.draftAt(r);
        ASSERT_TRUE(a->orderno < b->orderno || (a->orderno == b->orderno && a->id < b->id)) << "row " << r;
    }

    // A reload starts from the first page again; an error while reading more ends the list there.
    ASSERT_TRUE(model.load(dm));
    EXPECT_EQ(model.rowCount(), DraftsGridModel::kPageSize);
    sql(QStringLiteral("drop table draft"));
    // The rows already read stay, and canFetchMore turns false, so a view does not go on asking a
    // table that fails.
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), DraftsGridModel::kPageSize);
    EXPECT_FALSE(model.canFetchMore({}));
}

TEST(OneLine, LineEndsAndTabsBecomeBlanksAndLengthIsCut)
{
    // The length counts the characters of the result. In the last case six characters cut at 4
    // leave the first four, with no ellipsis added.
    const struct {
        const char* name;
        QString in;
        qsizetype length;
        QString out;
    } cases[] = {
        {"crlf is one blank", QStringLiteral("a\r\nb"), 10, QStringLiteral("a b")},
        {"lone cr and lf", QStringLiteral("a\rb\nc"), 10, QStringLiteral("a b c")},
        {"unicode separators", QStringLiteral("a\u2028b\u2029c"), 10, QStringLiteral("a b c")},
        {"cut at length", QStringLiteral("欢迎光临本店"), 4, QStringLiteral("欢迎光临")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oneLine(c.in, c.length), c.out) << c.name;
}

TEST(MarkTexts, InsertedTextsAreExact)
{
    // A negative rate keeps its minus sign, while a positive one gets no plus sign.
    EXPECT_EQ(marktexts::rateMark(-10), QStringLiteral("【语速-10】"));
    EXPECT_EQ(marktexts::rateMark(15), QStringLiteral("【语速15】"));
    EXPECT_EQ(marktexts::rateMark(0), QStringLiteral("【语速0】"));
    EXPECT_EQ(marktexts::roleMark(1), QStringLiteral("【角色1】"));
    EXPECT_EQ(marktexts::roleMark(6), QStringLiteral("【角色6】"));
    EXPECT_EQ(marktexts::pauseMark(), QStringLiteral("※"));
    EXPECT_EQ(marktexts::datePlaceholder(), QStringLiteral("%Date%"));
}

TEST(MarkTexts, DateCaptionsAndSavedDefault)
{
    test::TempDataFolder home(false);
    // The locale is given explicitly, so the weekday name does not depend on the machine's
    // language.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The one-digit hour tells the formats apart: 9:05:03 has no leading zero, 09:05 in the fifth
    // caption has one.
    const QDateTime now(QDate(2014, 4, 7), QTime(9, 5, 3));
    const QStringList captions = marktexts::dateCaptions(now, chinese);
    ASSERT_EQ(captions.size(), 8);
    EXPECT_EQ(captions[0], QStringLiteral("2014-04-07"));
    EXPECT_EQ(captions[1], QStringLiteral("9:05:03"));
    EXPECT_EQ(captions[3], QStringLiteral("04月07日"));
    EXPECT_EQ(captions[4], QStringLiteral("2014-04-07 09:05"));
    EXPECT_EQ(captions[7], QStringLiteral("2014年04月07日 星期一"));

    // The one object is used across both rewrites of the file below, so each call has to reflect
    // the file's present content.
    SettingsFile settings(home.settingsPath());
    EXPECT_EQ(marktexts::defaultDateCaption(settings, now, chinese), QStringLiteral("默认格式是：2014-04-07"))
        << "no Datetimetype: type 1";
    // Types count from 1 and captions from 0: type 8 is captions[7].
    home.writeSettings("[Speaker]\r\nDatetimetype=8\r\n");
    EXPECT_EQ(marktexts::defaultDateCaption(settings, now, chinese),
              QStringLiteral("默认格式是：2014年04月07日 星期一"));
    home.writeSettings("[Speaker]\r\nDatetimetype=9\r\n");
    EXPECT_EQ(marktexts::defaultDateCaption(settings, now, chinese), std::nullopt) << "outside 1 to 8: label kept";
}

} // namespace
