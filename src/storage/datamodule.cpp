#include "storage/datamodule.h"

#include "storage/scheduletables.h"

#include "common/folders.h"
#include "common/prompter.h"
#include "storage/tablemodel.h"
#include "storage/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>

namespace lumora {

namespace {

// The fields run from year to second at fixed width, so sorting opendate as text also sorts it by
// time. Qt::ISODate reads the same form back in historyRows().
const QString kDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
// Differs from connectionName() so that the read-only check can be added and removed without
// touching the main connection.
const QString kCheckConnection = QStringLiteral("Conn1-check");

// Files opened within the same second: the record written last comes first.
const QString kHistorySql =
    QStringLiteral("select * from history where filename<>'' order by opendate desc, rowid desc");
// Drafts of equal order number keep the table's order.
const QString kDraft1Sql = QStringLiteral("select * from draft order by orderno ASC, id ASC");

QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A null QString would be bound as SQL NULL; a text field gets an empty text instead.
QVariant textValue(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// Whether the open database is sound and holds Lumora's tables with their fields.
DatabaseProblem checkTables(const QSqlDatabase& db, QString& problemText)
{
    {
        // The block ends the query, and with it its statement, before the tables are looked at.
        // quick_check answers a single "ok" for a sound file and otherwise describes the faults;
        // the first of these becomes the text unless the query itself failed.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
            q.value(0).toString() != QStringLiteral("ok")) {
            problemText = q.lastError().isValid() ? q.lastError().text() : q.value(0).toString();
            return DatabaseProblem::Damaged;
        }
    }
    for (const TableSpec& table : lumoraTables()) {
        // A missing table gives an empty record, so it is reported through its first field. Extra
        // tables and fields are accepted.
        const QSqlRecord record = db.record(table.table);
        for (const QString& field : table.fields) {
            if (record.indexOf(field) < 0) {
                problemText = storagetexts::missingField(field, table.table);
                return DatabaseProblem::NotLumora;
            }
        }
    }
    return DatabaseProblem::None;
}

// The indexes of the delivered database, added to a file made before them: the history and the drafts
// are then read in their order without sorting the whole table at every start. A file that cannot be
// written (read-only, busy) goes on without them; nothing else in it changes.
void addOrderIndexes(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("create index if not exists history_opendate on history (opendate)"));
    q.exec(QStringLiteral("create index if not exists draft_orderno on draft (orderno)"));
}

} // namespace

// The fields a file must have to count as Lumora's, as checked by checkTables(). A field newly
// used in a query of this module belongs here too, otherwise a file without it passes the check
// and fails later.
QList<TableSpec> lumoraTables()
{
    return {
        {QStringLiteral("history"), {QStringLiteral("filename"), QStringLiteral("opendate")}},
        {QStringLiteral("delaytime"),
         {QStringLiteral("name"), QStringLiteral("descript"), QStringLiteral("delaytime"), QStringLiteral("candelete")}},
        {QStringLiteral("telltime"),
         {QStringLiteral("id"), QStringLiteral("stime"), QStringLiteral("text"), QStringLiteral("speaker"),
          QStringLiteral("isplay")}},
        {QStringLiteral("draft"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("memory"), QStringLiteral("orderno")}},
    };
}

// The large data sets (history, drafts) are read only when a grid asks for them; every model is read
// to its end when it is read, so that no statement stays open, holding the file's read lock and keeping
// other programs from writing to it, while the program idles.
struct TDM::Models {
    QSqlQueryModel history;
    std::unique_ptr<LumoraTableModel> delaytime;
    std::unique_ptr<LumoraTableModel> telltime;
    // draft is the editable table in id order; draft1 below shows the same table as a read-only
    // query in orderno order.
    std::unique_ptr<LumoraTableModel> draft;
    QSqlQueryModel draft1;
    // The three flags record which large sets have been asked for, so that reopenAll() rereads
    // those and leaves the others unread.
    bool historyRead = false;
    bool draftSelected = false;
    bool draft1Read = false;
};

namespace {

// Runs sql in model and reads every row, which ends the statement.
void readWhole(QSqlQueryModel& model, const QString& sql, const QSqlDatabase& db)
{
    model.setQuery(sql, db);
    // The model loads rows in blocks when the driver cannot tell their number in advance, as with
    // SQLite; without this loop a long result would keep its statement open.
    while (model.canFetchMore())
        model.fetchMore();
}

// model, read whole the first time it is asked for (read records that it has been).
QSqlQueryModel* readWhenAsked(QSqlQueryModel& model, bool& read, const QString& sql, const QSqlDatabase& db)
{
    if (!read) {
        // Set before reading, so a query that fails is not repeated at every request; reopenAll()
        // runs it again.
        read = true;
        readWhole(model, sql, db);
    }
    return &model;
}

} // namespace

TDM::TDM(QObject* parent) : QObject(parent) {}

TDM::~TDM() { close(); }

void TDM::close()
{
    // The order matters: the reading thread ends, then the models let go of their queries, and
    // only then is the connection closed and removed.
    dropHistoryAhead();
    m_models.reset();
    if (QSqlDatabase::contains(connectionName())) {
        {
            // The inner block destroys db before removeDatabase(), which requires that no handle
            // to the connection is left. The false keeps a closed connection from being opened
            // just to be closed.
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName());
    }
}

// The models are made as the last step of open(), so a connection still being checked does not
// count as open.
bool TDM::isOpen() const { return m_models != nullptr && database().isOpen(); }

QSqlDatabase TDM::database() const
{
    // Without a connection the result is an invalid database whose isOpen() is false, which
    // readRows() turns into an error text instead of a failed query.
    if (!QSqlDatabase::contains(connectionName()))
        return {};
    return QSqlDatabase::database(connectionName(), false);
}

// Always returns false, so that open() can record the problem and leave in one statement.
bool TDM::fail(DatabaseProblem problem, const QString& text)
{
    m_problem = problem;
    m_lastError = text;
    return false;
}

// Looks at the file without SQLite, so that a wrong path creates nothing and a foreign file is
// recognised by its first bytes.
DatabaseProblem TDM::inspectFile(const QString& path)
{
    const QFileInfo info(path);
    // A symbolic link to a missing target has exists() false as well; it is not Missing but falls
    // to the next test and is Unreadable.
    if (!info.exists() && !info.isSymLink())
        return DatabaseProblem::Missing;
    if (!info.exists() || !info.isFile())
        return DatabaseProblem::Unreadable;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return DatabaseProblem::Unreadable;
    // 100 bytes is the length of the SQLite file header. A shorter file, even an empty one, is
    // therefore NotSqlite, although SQLite itself would take an empty file as a new database.
    const QByteArray head = f.read(100);
    // An older draft.dat, from before the database became SQLite: a Jet 4 or ACE (Access) database, its
    // signature at offset 4.
    const QByteArray signature = head.mid(4, 15);
    if (signature == "Standard Jet DB" || signature == "Standard ACE DB")
        return DatabaseProblem::JetFormat;
    // The length 16 is given explicitly because the zero byte at the end belongs to the signature.
    if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return DatabaseProblem::NotSqlite;
    return DatabaseProblem::None;
}

bool TDM::open(const QString& path)
{
    close();
    m_path = path;
    m_problem = DatabaseProblem::None;
    m_lastError.clear();

    switch (inspectFile(path)) {
    case DatabaseProblem::Missing:
        return fail(DatabaseProblem::Missing, storagetexts::noSuchFile(path));
    case DatabaseProblem::Unreadable:
        return fail(DatabaseProblem::Unreadable, storagetexts::cannotBeRead(path));
    case DatabaseProblem::JetFormat:
        return fail(DatabaseProblem::JetFormat, storagetexts::jetDatabase(path));
    case DatabaseProblem::NotSqlite:
        return fail(DatabaseProblem::NotSqlite, storagetexts::notSqlite(path));
    default:
        break;
    }

    // A journal beside the file is what an interrupted write leaves: SQLite rolls it back when the file
    // is opened for writing, which a read-only connection cannot do. Otherwise the file is checked
    // through a read-only connection first, so that a damaged or foreign file is never written to.
    const bool interrupted = QFileInfo::exists(path + QStringLiteral("-journal")) ||
                             QFileInfo::exists(path + QStringLiteral("-wal"));
    if (!interrupted) {
        DatabaseProblem problem = DatabaseProblem::None;
        QString problemText;
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCheckConnection);
            check.setDatabaseName(path);
            check.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (!check.open()) {
                problem = DatabaseProblem::Damaged;
                problemText = check.lastError().text();
            } else {
                problem = checkTables(check, problemText);
                check.close();
            }
        }
        QSqlDatabase::removeDatabase(kCheckConnection);
        if (problem != DatabaseProblem::None)
            return fail(problem, path + QStringLiteral(": ") + problemText);
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        db.setDatabaseName(path);
        DatabaseProblem problem = DatabaseProblem::None;
        QString problemText;
        if (!db.open()) {
            problem = DatabaseProblem::Damaged;
            problemText = db.lastError().text();
        } else if (interrupted) {
            problem = checkTables(db, problemText);
        }
        if (problem != DatabaseProblem::None) {
            db = QSqlDatabase();
            close();
            return fail(problem, path + QStringLiteral(": ") + problemText);
        }
        addOrderIndexes(db);
        addScheduleTables(db);
    }
    createModels();
    return true;
}

bool TDM::DataModuleCreate(Prompter& prompter)
{
    // The warning is shown only by this function; open() itself reports through its result,
    // m_problem and m_lastError.
    if (open(folders::databasePath())) {
        // The window fills its history list from it at start-up; read while the window is built.
        readHistoryAhead();
        return true;
    }
    prompter.warning(connectionFailedText());
    return false;
}

void TDM::createModels()
{
    const QSqlDatabase db = database();
    m_models = std::make_unique<Models>();
    Models& m = *m_models;

    m.delaytime = std::make_unique<LumoraTableModel>(nullptr, db);
    m.delaytime->setTable(QStringLiteral("delaytime"));
    // delaytime has no id among its required fields, so its rows are told apart by rowid, as in
    // removeDelaytimeAt().
    m.delaytime->setRowidKeyed(true);
    // fieldIndex() finds the column by name, so the order of the columns in the file does not
    // matter. It knows the fields only after setTable().
    m.delaytime->setCheckColumn(m.delaytime->fieldIndex(QStringLiteral("candelete")));

    m.telltime = std::make_unique<LumoraTableModel>(nullptr, db);
    m.telltime->setTable(QStringLiteral("telltime"));
    m.telltime->setSort(m.telltime->fieldIndex(QStringLiteral("stime")), Qt::AscendingOrder);
    m.telltime->setCheckColumn(m.telltime->fieldIndex(QStringLiteral("isplay")));

    m.draft = std::make_unique<LumoraTableModel>(nullptr, db);
    m.draft->setTable(QStringLiteral("draft"));
    m.draft->setSort(m.draft->fieldIndex(QStringLiteral("id")), Qt::AscendingOrder);
    // dataChanged reports edits in the grid, and the three before signals report rows on their way
    // to the file. Those come ahead of the write, so a receiver that reads the drafts at once
    // still gets the old rows, unlike after addDraft() or setDraftName(), which signal afterwards.
    connect(m.draft.get(), &QAbstractItemModel::dataChanged, this, &TDM::draftsEdited);
    connect(m.draft.get(), &QSqlTableModel::beforeInsert, this, &TDM::draftsEdited);
    connect(m.draft.get(), &QSqlTableModel::beforeUpdate, this, &TDM::draftsEdited);
    connect(m.draft.get(), &QSqlTableModel::beforeDelete, this, &TDM::draftsEdited);

    // These two tables are read at once; draft waits for draftModel(), and the two query models
    // for their own first request.
    m.delaytime->select();
    m.telltime->select();
}

// Brings the models up to date with rows changed behind them, for instance through exec(), which
// writes to the file without telling any model.
void TDM::reopenAll()
{
    if (!m_models)
        return;
    const QSqlDatabase db = database();
    Models& m = *m_models;
    if (m.historyRead)
        readWhole(m.history, kHistorySql, db);
    m.delaytime->select();
    m.telltime->select();
    if (m.draftSelected)
        m.draft->select();
    if (m.draft1Read)
        readWhole(m.draft1, kDraft1Sql, db);
}

// Null while no database is open. The first call may read the whole table, even though the method
// is const: constness does not extend to what m_models points to.
QSqlQueryModel* TDM::historyModel() const
{
    return m_models ? readWhenAsked(m_models->history, m_models->historyRead, kHistorySql, database()) : nullptr;
}

QSqlTableModel* TDM::delaytimeModel() const { return m_models ? m_models->delaytime.get() : nullptr; }
QSqlTableModel* TDM::telltimeModel() const { return m_models ? m_models->telltime.get() : nullptr; }

QSqlTableModel* TDM::draftModel() const
{
    if (!m_models)
        return nullptr;
    // Same rule as readWhenAsked(), written out because a table model is read with select()
    // instead of a query text.
    if (!m_models->draftSelected) {
        m_models->draftSelected = true;
        m_models->draft->select();
    }
    return m_models->draft.get();
}

QSqlQueryModel* TDM::draft1Model() const
{
    return m_models ? readWhenAsked(m_models->draft1, m_models->draft1Read, kDraft1Sql, database()) : nullptr;
}

// The common path of the writes that need no new id. values fill the question marks in order. On
// failure rowsAffected keeps its old value and m_lastError has the reason; a success does not
// clear m_lastError, so it means something only after a false result.
bool TDM::exec(const QString& sql, const QVariantList& values, int* rowsAffected)
{
    // A write makes what was read ahead stale.
    dropHistoryAhead();
    if (!isOpen()) {
        m_lastError = storagetexts::notOpen();
        return false;
    }
    QSqlQuery query(database());
    if (!query.prepare(sql)) {
        m_lastError = query.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    // SQLite counts the rows that matched, so an update that stores the value already there still
    // reports 1. Callers can thus take 0 to mean that no such row exists.
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return true;
}

namespace {

// Runs a bound select and calls read for every record; returns false on error.
template <typename Read>
bool readRows(const QSqlDatabase& db, const QString& sql, QString& error, Read read, const QVariantList& values = {})
{
    // Runs on whichever connection it is given, with the error text going to a variable of the
    // caller. This lets the reading thread use it without touching m_lastError.
    if (!db.isOpen()) {
        error = storagetexts::notOpen();
        return false;
    }
    QSqlQuery query(db);
    // Rows are passed to read once and in order, so the query need not keep earlier ones in
    // memory.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        error = query.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    while (query.next())
        read(query);
    return true;
}

// Fields are taken by position: the select must name id, name, memory, orderno in just this order,
// as the selects of draftRows(), draftTableRows() and draft() do.
DraftRow draftOf(const QSqlQuery& q)
{
    DraftRow row;
    row.id = q.value(0).toLongLong();
    row.name = textOf(q.value(1));
    // textOf() makes NULL look like an empty text, so the difference is kept here; addDraft(const
    // DraftRow&) uses it to store NULL again.
    row.memoryIsNull = q.value(2).isNull();
    row.memory = textOf(q.value(2));
    row.orderno = q.value(3).toInt();
    return row;
}

} // namespace

// --- history ---

QList<HistoryRow> TDM::historyRows()
{
    QList<HistoryRow> rows;
    readRows(database(),
             QStringLiteral("select filename, opendate from history where filename<>'' "
                            "order by opendate desc, rowid desc"),
             m_lastError, [&](const QSqlQuery& q) {
                 // An opendate that is not in ISO form gives an invalid date, but its row stays in
                 // the list. If the query fails, the list is empty and m_lastError has the reason.
                 rows.append({q.value(0).toString(), QDateTime::fromString(q.value(1).toString(), Qt::ISODate)});
             });
    return rows;
}

namespace {

// Only the names, in the order of historyRows(): the list is filled at start-up, and turning every
// opendate into a date costs more than reading the rows.
const QString kHistoryFilesSql =
    QStringLiteral("select filename from history where filename<>'' order by opendate desc, rowid desc");

} // namespace

void TDM::readHistoryAhead()
{
    // One read at a time: an earlier one is awaited and its result dropped.
    dropHistoryAhead();
    // Only the path goes to the thread, because a Qt database connection may be used only in the
    // thread that created it.
    const QString path = database().databaseName();
    // Connection names are shared by the whole program; the counter gives each read its own, even
    // with several TDM objects.
    static std::atomic<int> reads{0};
    const QString name = QStringLiteral("lumora-history-ahead-%1").arg(++reads);
    // The lambda copies path and name and does not use this, so the thread shares no member with
    // the object.
    m_historyAhead = std::async(std::launch::async, [path, name]() -> std::optional<QStringList> {
        // A connection of this thread's own, read-only, gone before the thread ends.
        std::optional<QStringList> files;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QString error;
            QStringList read;
            // files is filled only when the connection opened and the query ran; otherwise it
            // stays empty and historyFiles() reads the names itself.
            if (db.open() && readRows(db, kHistoryFilesSql, error,
                                      [&](const QSqlQuery& q) { read.append(q.value(0).toString()); }))
                files = std::move(read);
            db.close();
        }
        // Comes after the block that held db, since the connection must have no handle left when
        // it is removed.
        QSqlDatabase::removeDatabase(name);
        return files;
    });
}

void TDM::dropHistoryAhead()
{
    // get() waits for the thread to end and leaves the future invalid, so its connection and read
    // lock are gone before a write or a close goes on. Without a read under way nothing happens.
    if (m_historyAhead.valid())
        m_historyAhead.get();
}

QStringList TDM::historyFiles()
{
    // The names read ahead serve one call, since get() empties the future; later calls query the
    // table. If the read ahead failed, the query below tries again and puts any error in
    // m_lastError.
    if (m_historyAhead.valid()) {
        std::optional<QStringList> ahead = m_historyAhead.get();
        if (ahead)
            return *std::move(ahead);
    }
    QStringList files;
    readRows(database(), kHistoryFilesSql, m_lastError, [&](const QSqlQuery& q) { files.append(q.value(0).toString()); });
    return files;
}

bool TDM::touchHistory(const QString& path, const QDateTime& when)
{
    int affected = 0;
    if (!exec(QStringLiteral("update history set opendate=? where filename=?"), {when.toString(kDateFormat), textValue(path)},
              &affected))
        return false;
    // False here means that the path is not in the history, in which case m_lastError is not set;
    // a failed statement sets it.
    return affected > 0;
}

// Updates first and inserts only when no row matched, so opening a file a second time moves its
// record to the top instead of adding another. No unique index on filename is needed for this.
bool TDM::addHistory(const QString& path, const QDateTime& when)
{
    int affected = 0;
    if (!exec(QStringLiteral("update history set opendate=? where filename=?"), {when.toString(kDateFormat), textValue(path)},
              &affected))
        return false;
    if (affected > 0)
        return true;
    return exec(QStringLiteral("insert into history (filename, opendate) values (?, ?)"),
                {textValue(path), when.toString(kDateFormat)});
}

bool TDM::removeHistory(const QString& path)
{
    // True also when the path was not in the history, since a delete that matches nothing is no
    // error.
    return exec(QStringLiteral("delete from history where filename=?"), {textValue(path)});
}

// --- delaytime ---

QList<PauseRow> TDM::delaytimeRows()
{
    QList<PauseRow> rows;
    // The rowid order is what gives a row its index for removeDelaytimeAt(); the two must stay the
    // same.
    readRows(database(), QStringLiteral("select name, descript, delaytime, candelete from delaytime order by rowid"),
             m_lastError, [&](const QSqlQuery& q) {
                 rows.append({textOf(q.value(0)), textOf(q.value(1)), q.value(2).toInt(), q.value(3).toBool()});
             });
    return rows;
}

bool TDM::addDelaytime(const PauseRow& row)
{
    // candelete is stored as 1 or 0, which toBool() in delaytimeRows() reads back.
    return exec(QStringLiteral("insert into delaytime (name, descript, delaytime, candelete) values (?, ?, ?, ?)"),
                {textValue(row.name), textValue(row.descript), row.delaytime, row.candelete ? 1 : 0});
}

bool TDM::removeDelaytimeAt(int index)
{
    // SQLite takes a negative offset as 0, so without this test an index of -1 would delete the
    // first row.
    if (index < 0) {
        m_lastError = storagetexts::noSuchPauseSymbol();
        return false;
    }
    int affected = 0;
    // Index 2 skips two rows and deletes the third in rowid order. Past the end the inner select
    // finds nothing, the comparison matches no row, and affected stays 0.
    if (!exec(QStringLiteral("delete from delaytime where rowid = (select rowid from delaytime order by rowid "
                             "limit 1 offset ?)"),
              {index}, &affected))
        return false;
    if (affected == 0) {
        m_lastError = storagetexts::noSuchPauseSymbol();
        return false;
    }
    return true;
}

// --- telltime ---

QList<TellTimeRow> TDM::telltimeRows()
{
    QList<TellTimeRow> rows;
    // Sorted by stime like the telltime model, so both list the entries by the same key.
    readRows(database(), QStringLiteral("select id, stime, text, speaker, isplay from telltime order by stime"),
             m_lastError, [&](const QSqlQuery& q) {
                 rows.append({q.value(0).toInt(), textOf(q.value(1)), textOf(q.value(2)), textOf(q.value(3)),
                              q.value(4).toBool()});
             });
    return rows;
}

bool TDM::setTelltimePlay(int id, bool isplay)
{
    int affected = 0;
    if (!exec(QStringLiteral("update telltime set isplay=? where id=?"), {isplay ? 1 : 0, id}, &affected))
        return false;
    // False without a new m_lastError means that no entry has this id.
    return affected > 0;
}

// The ids follow the stime order from 1 without gaps: every change of the times ends by numbering them
// again, inside the change's transaction. Ties of stime keep their order by the old id. keepRowid names the
// row (by its id before, which is its rowid) whose new id is returned.
std::optional<int> TDM::renumberTelltime(qint64 keepRowid)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select id from telltime order by stime, id"))) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    QList<qint64> rowids;
    while (q.next())
        rowids << q.value(0).toLongLong();
    q.finish();
    // Through negative ids first, so that no two rows ever hold the same id on the way.
    if (!exec(QStringLiteral("update telltime set id = -id - 1"), {}))
        return std::nullopt;
    std::optional<int> kept;
    for (int i = 0; i < rowids.size(); ++i) {
        if (!exec(QStringLiteral("update telltime set id = ? where id = ?"), {i + 1, -rowids[i] - 1}))
            return std::nullopt;
        if (rowids[i] == keepRowid)
            kept = i + 1;
    }
    return kept ? kept : std::optional<int>(0);
}

std::optional<int> TDM::addTelltime(const TellTimeRow& row)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into telltime (id, stime, text, speaker, isplay) values "
                             "((select coalesce(max(id), 0) + 1 from telltime), ?, ?, ?, ?)"));
    q.addBindValue(row.stime);
    q.addBindValue(textValue(row.text));
    q.addBindValue(row.speaker.isEmpty() ? QVariant() : QVariant(row.speaker));
    q.addBindValue(row.isplay ? 1 : 0);
    std::optional<int> id;
    if (q.exec())
        id = renumberTelltime(q.lastInsertId().toLongLong());
    else
        m_lastError = q.lastError().text();
    if (!id || !db.commit()) {
        if (id)
            m_lastError = db.lastError().text();
        db.rollback();
        return std::nullopt;
    }
    if (m_models)
        m_models->telltime->select();
    return id;
}

std::optional<int> TDM::updateTelltime(const TellTimeRow& row)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return std::nullopt;
    }
    std::optional<int> id;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select id from telltime where id = ?"));
    q.addBindValue(row.id);
    if (q.exec() && q.next()) {
        const qint64 rowid = q.value(0).toLongLong();
        q.finish();
        int affected = 0;
        if (exec(QStringLiteral("update telltime set stime = ?, text = ?, isplay = ? where id = ?"),
                 {row.stime, textValue(row.text), row.isplay ? 1 : 0, rowid}, &affected)
            && affected > 0)
            id = renumberTelltime(rowid);
    } else {
        m_lastError = q.lastError().isValid() ? q.lastError().text() : storagetexts::noSuchRow();
    }
    if (!id || !db.commit()) {
        db.rollback();
        return std::nullopt;
    }
    if (m_models)
        m_models->telltime->select();
    return id;
}

bool TDM::removeTelltime(int id)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return false;
    }
    int affected = 0;
    const bool done = exec(QStringLiteral("delete from telltime where id = ?"), {id}, &affected) && affected > 0
                      && renumberTelltime(-1).has_value();
    if (!done || !db.commit()) {
        if (done)
            m_lastError = db.lastError().text();
        db.rollback();
        return false;
    }
    if (m_models)
        m_models->telltime->select();
    return true;
}

// --- draft ---

QList<DraftRow> TDM::draftRows(bool* ok) { return draftRows(0, -1, ok); }

QList<DraftRow> TDM::draftRows(qint64 offset, qint64 limit, bool* ok)
{
    // id breaks the ties of orderno, so that the pages of one order fit together.
    QList<DraftRow> rows;
    // limit is bound before offset, as the statement names them: offset 20 and limit 10 give the
    // 21st to the 30th draft. A negative limit means no limit to SQLite, which the overload
    // without a range uses to get every draft. A negative offset counts as 0.
    const bool read = readRows(
        database(), QStringLiteral("select id, name, memory, orderno from draft order by orderno ASC, id ASC limit ? offset ?"),
        m_lastError, [&](const QSqlQuery& q) { rows.append(draftOf(q)); }, {limit, std::max<qint64>(offset, 0)});
    // Lets the caller tell an empty page from a failed read, as both return an empty list.
    if (ok)
        *ok = read;
    return rows;
}

QList<DraftRow> TDM::draftTableRows()
{
    QList<DraftRow> rows;
    // In id order, the order draftModel() uses, whereas draftRows() follows orderno.
    readRows(database(), QStringLiteral("select id, name, memory, orderno from draft order by id"), m_lastError,
             [&](const QSqlQuery& q) { rows.append(draftOf(q)); });
    return rows;
}

// Empty both when no draft has this id and when the read failed; only a failure sets m_lastError.
std::optional<DraftRow> TDM::draft(qint64 id)
{
    std::optional<DraftRow> found;
    readRows(database(), QStringLiteral("select id, name, memory, orderno from draft where id=?"), m_lastError,
             [&](const QSqlQuery& q) { found = draftOf(q); }, {id});
    return found;
}

// Runs its own query instead of exec(), because the new id has to be asked from the query that
// inserted the row. memory is not named and so gets the column's default; orderno 0 places the
// draft ahead of those with a higher number.
std::optional<qint64> TDM::addDraft(const QString& name)
{
    if (!isOpen()) {
        m_lastError = storagetexts::notOpen();
        return std::nullopt;
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("insert into draft (name, orderno) values (?, 0)"));
    query.addBindValue(textValue(name));
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    Q_EMIT draftsEdited();
    return query.lastInsertId().toLongLong();
}

std::optional<qint64> TDM::addDraft(const DraftRow& row)
{
    if (!isOpen()) {
        m_lastError = storagetexts::notOpen();
        return std::nullopt;
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("insert into draft (name, memory, orderno) values (?, ?, ?)"));
    query.addBindValue(textValue(row.name));
    // A QVariant that has a type but no value is bound as SQL NULL, so a draft whose memory was
    // NULL is copied as NULL and not as an empty text.
    query.addBindValue(row.memoryIsNull ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.memory));
    query.addBindValue(row.orderno);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    Q_EMIT draftsEdited();
    return query.lastInsertId().toLongLong();
}

bool TDM::setDraftMemory(qint64 id, const QString& memory)
{
    int affected = 0;
    if (!exec(QStringLiteral("update draft set memory=? where id=?"), {textValue(memory), id}, &affected))
        return false;
    // The signal follows the write and is sent only if a row was hit, so receivers do not reload
    // for an unknown id.
    if (affected > 0)
        Q_EMIT draftsEdited();
    return affected > 0;
}

// Like setDraftMemory(): false stands for a failed statement or an unknown id, and a null name is
// stored as an empty text.
bool TDM::setDraftName(qint64 id, const QString& name)
{
    int affected = 0;
    if (!exec(QStringLiteral("update draft set name=? where id=?"), {textValue(name), id}, &affected))
        return false;
    if (affected > 0)
        Q_EMIT draftsEdited();
    return affected > 0;
}

bool TDM::setDraftOrderno(qint64 id, int orderno)
{
    // Other drafts keep their numbers, so two may share one; the reads by orderno then put the
    // lower id first.
    int affected = 0;
    if (!exec(QStringLiteral("update draft set orderno=? where id=?"), {orderno, id}, &affected))
        return false;
    if (affected > 0)
        Q_EMIT draftsEdited();
    return affected > 0;
}

bool TDM::removeDraft(qint64 id)
{
    int affected = 0;
    if (!exec(QStringLiteral("delete from draft where id=?"), {id}, &affected))
        return false;
    // Deleting a draft that is already gone returns false and sends no signal.
    if (affected > 0)
        Q_EMIT draftsEdited();
    return affected > 0;
}

} // namespace lumora
