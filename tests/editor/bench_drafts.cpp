// Prints how long the drafts grid takes to load and the drafts dialog to show with 10,000 drafts, against
// an empty library, in one run.
#include "editor/draftsgridmodel.h"
#include "editor/ui/tfadddraft.h"
#include "editor/ui/tfinsertrate.h"
#include "settings/settingsfile.h"
#include "storage/datamodule.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include <QApplication>

#include <algorithm>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <gtest/gtest.h>

#include <cstdio>

using namespace lumora;

namespace {

// The ASSERT macros return from this function only, so after a failure the caller goes on with
// whatever rows are in the table.
void fillDrafts(int rows)
{
    QSqlDatabase db = QSqlDatabase::database(TDM::connectionName());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("delete from draft")));
    // One transaction around the inserts, since SQLite would otherwise commit, and wait for the
    // disk, once for each row.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into draft (name, memory, orderno) values (?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        insert.addBindValue(QStringLiteral("广告%1").arg(i));
        insert.addBindValue(QStringLiteral("尊敬的顾客朋友们，欢迎光临本店，今日特价商品第%1号。").arg(i));
        // Order numbers repeat from 0 to 49, so 10000 drafts hold 200 with each number.
        insert.addBindValue(i % 50);
        ASSERT_TRUE(insert.exec());
    }
    db.commit();
}

struct Figures {
    double gridMs = 0;
    double allRowsMs = 0;
    double dialogMs = 0;
};

// Builds a new library for each call and checks with EXPECT, because the ASSERT macros need a
// function that returns void.
Figures measure(int rows)
{
    Figures out;
    test::TempDataFolder home;
    TDM data;
    EXPECT_TRUE(data.open(home.databasePath()));
    fillDrafts(rows);
    // The rows came in through a separate query, which this model does not notice, so it has to
    // read the table again before the clock starts.
    data.draftModel()->select();
    DraftsGridModel model;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(model.load(data));
    out.gridMs = double(clock.nsecsElapsed()) / 1e6;
    // The load brings in one page at most: 0 rows for the empty library, kPageSize for a larger
    // one.
    EXPECT_EQ(model.rowCount(), std::min(rows, DraftsGridModel::kPageSize));
    clock.restart();
    while (model.canFetchMore({}))
        model.fetchMore({});
    out.allRowsMs = double(clock.nsecsElapsed()) / 1e6;
    EXPECT_EQ(model.rowCount(), rows);

    test::ScriptedPrompter prompter;
    SettingsFile settings(home.settingsPath());
    TFinsertrate rate;
    TFadddraft dialog(data, prompter, settings, {}, &rate);
    clock.restart();
    dialog.show();
    // Painting happens in the event loop, so without this the figure would leave out the drawing.
    QApplication::processEvents();
    out.dialogMs = double(clock.nsecsElapsed()) / 1e6;
    dialog.hide();
    return out;
}

TEST(DraftsBench, GridLoadAndDialogShow)
{
    measure(10); // warm up: fonts, styles, the SQLite driver
    const Figures none = measure(0);
    const Figures many = measure(10000);
    std::printf("[bench] drafts grid load:   %5d drafts %7.2f ms, 10000 drafts %7.2f ms\n", 0, none.gridMs,
                many.gridMs);
    std::printf("[bench] drafts grid, the remaining rows read as if scrolled to the end: 10000 drafts %7.2f ms\n",
                many.allRowsMs);
    std::printf("[bench] drafts dialog show: %5d drafts %7.2f ms, 10000 drafts %7.2f ms\n", 0, none.dialogMs,
                many.dialogMs);
}

} // namespace
