#pragma once

#include "storage/texts.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <future>
#include <memory>
#include <optional>

class QSqlQueryModel;
class QSqlTableModel;

namespace lumora {

class Prompter;

/** A record of table history. */
struct HistoryRow {
    QString filename;
    QDateTime opendate;
};

/** A record of table delaytime: a pause symbol. */
struct PauseRow {
    QString name;
    QString descript;
    int delaytime = 0;
    bool candelete = false;
};

/** A record of table telltime: a time of the time announcement. */
struct TellTimeRow {
    int id = 0;
    QString stime;
    QString text;
    QString speaker; // empty when the field is null
    bool isplay = false;
};

/** A record of table draft. */
struct DraftRow {
    qint64 id = 0;
    QString name;
    QString memory; // empty when the field is null
    bool memoryIsNull = false;
    int orderno = 0;
};

/** Why a database file could not be opened as Lumora's. */
enum class DatabaseProblem {
    None,
    Missing,    // no such file (nothing is created)
    Unreadable, // cannot be read (permissions, a folder)
    JetFormat,  // an older draft.dat in the Access/Jet format
    NotSqlite,  // some other kind of file, or random bytes
    Damaged,    // an SQLite file that fails its integrity check or cannot be read through
    NotLumora,  // a sound SQLite file without Lumora's four tables and their fields
};

/**
 * The data module: the database connection "Conn1" to draft.dat and its five data sets.
 *
 *  - Q_history:   "select * from history where filename<>'' order by opendate desc" (equal dates: the
 *                 record appended last first)
 *  - q_delaytime: the table delaytime in its own order (rowid)
 *  - Q_telltime:  "select * from telltime order by stime"
 *  - Q_draft:     the table draft in its own order, editable (OnRowChange)
 *  - Q_draft1:    "select * from draft order by orderno ASC" (drafts of equal orderno in table order)
 *
 * The program never creates the file or a table. Every statement binds its values. Only the window
 * thread uses the module. Errors of later operations are returned as false with lastError() set.
 */
class TDM : public QObject {
    Q_OBJECT
public:
    /** The name of the connection in QSqlDatabase's registry. */
    static QString connectionName() { return QStringLiteral("Conn1"); }
    /** The message shown when the database cannot be opened. */
    static QString connectionFailedText() { return storagetexts::connectionFailed(); }

    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    /**
     * Opens path as the database and creates the five data sets. Returns false, with problem() and
     * lastError() set, when the file is missing (it is not created), unreadable, a Jet file, not an
     * SQLite file, damaged or lacks Lumora's tables; a failing file is left exactly as it was.
     */
    [[nodiscard]] bool open(const QString& path);

    /**
     * DataModuleCreate: opens the data folder's draft.dat. On failure shows the warning
     * "数据连接失败!" through prompter and returns false; the caller then ends the program.
     */
    [[nodiscard]] bool DataModuleCreate(Prompter& prompter);

    /**
     * Looks at the file without opening it as a database: Missing, Unreadable, JetFormat, NotSqlite,
     * or None when it starts with the SQLite header (the tables are checked by open()).
     */
    static DatabaseProblem inspectFile(const QString& path);

    bool isOpen() const;
    DatabaseProblem problem() const { return m_problem; }
    /** The text of the last failure (opening, or a later statement), for an error box. */
    QString lastError() const { return m_lastError; }
    /** The path opened last. */
    QString path() const { return m_path; }
    /** The connection Conn1 (invalid before open()). */
    QSqlDatabase database() const;

    // --- history (Q_history) ---
    /** The history rows with a non-empty filename, newest opendate first. */
    QList<HistoryRow> historyRows();
    /** The filenames of historyRows(), in the same order. */
    QStringList historyFiles();
    /**
     * addhistory: sets opendate of the records whose filename equals path to when, or appends a
     * record when there is none. Returns false on a database error.
     */
    [[nodiscard]] bool addHistory(const QString& path, const QDateTime& when);
    /** Sets opendate of the records whose filename equals path; returns false when none or on error. */
    bool touchHistory(const QString& path, const QDateTime& when);
    /** Deletes the records whose filename equals path (none is fine); returns false on a database error. */
    [[nodiscard]] bool removeHistory(const QString& path);

    // --- delaytime (q_delaytime / DS_delaytime) ---
    /** All pause symbols in the table's order (reading uses the first 30). */
    QList<PauseRow> delaytimeRows();
    /** Appends a pause symbol with its texts exactly as given; returns false on a database error. */
    [[nodiscard]] bool addDelaytime(const PauseRow& row);
    /** Deletes the pause symbol at position index (0-based, table order); false when none or on error. */
    [[nodiscard]] bool removeDelaytimeAt(int index);

    // --- telltime (Q_telltime / DS_telltime) ---
    /** The announcement times ordered by stime. */
    QList<TellTimeRow> telltimeRows();
    /** Sets isplay of the row with this id; returns false when none or on error. */
    [[nodiscard]] bool setTelltimePlay(int id, bool isplay);
    /**
     * Adds an announcement time (stime "hh:mm:ss"; id ignored) and numbers the rows again so that the ids
     * follow the stime order from 1 without gaps, as the announcement's lookup needs. Returns the new row's
     * id, or nothing on error (then nothing changed).
     */
    [[nodiscard]] std::optional<int> addTelltime(const TellTimeRow& row);
    /** Replaces stime, text and isplay of the row with row.id and numbers the rows again; its new id. */
    [[nodiscard]] std::optional<int> updateTelltime(const TellTimeRow& row);
    /** Deletes the row with this id and numbers the rest again; false when none or on error. */
    [[nodiscard]] bool removeTelltime(int id);

    // --- draft (Q_draft, Q_draft1) ---
    /**
     * Q_draft1: drafts ordered by orderno ascending, equal numbers in table order. ok, when given, tells
     * whether they could be read (false on a database error, lastError() then says why).
     */
    QList<DraftRow> draftRows(bool* ok = nullptr);
    /** At most limit rows of draftRows() (all when negative) from the one at offset on. */
    QList<DraftRow> draftRows(qint64 offset, qint64 limit, bool* ok = nullptr);
    /** Q_draft: drafts in the table's own order. */
    QList<DraftRow> draftTableRows();
    /** The draft with this id, or nothing. */
    std::optional<DraftRow> draft(qint64 id);
    /** Appends a draft with this name, orderno 0 and a null text; returns its id, or nothing on error. */
    [[nodiscard]] std::optional<qint64> addDraft(const QString& name);
    /** Appends a whole draft (id ignored); returns its id, or nothing on error. */
    [[nodiscard]] std::optional<qint64> addDraft(const DraftRow& row);
    /** Sets memory of the draft; returns false when there is none or on error. */
    [[nodiscard]] bool setDraftMemory(qint64 id, const QString& memory);
    /** Sets name of the draft; returns false when there is none or on error. */
    [[nodiscard]] bool setDraftName(qint64 id, const QString& name);
    /** Sets orderno of the draft; returns false when there is none or on error. */
    [[nodiscard]] bool setDraftOrderno(qint64 id, int orderno);
    /** Deletes the draft; returns false when there is none or on error. */
    [[nodiscard]] bool removeDraft(qint64 id);

    // --- the data sets as models for grids (valid after open(), owned by the module) ---
    // Each is read whole, the history and the drafts when first asked for, so that no statement stays
    // open (and no read lock is held on the file) while the program idles.
    /** Q_history, read-only. */
    QSqlQueryModel* historyModel() const;
    /** q_delaytime (DS_delaytime): editable, rows in table order, edits posted on leaving the row. */
    QSqlTableModel* delaytimeModel() const;
    /** Q_telltime (DS_telltime): editable, ordered by stime, edits posted on leaving the row. */
    QSqlTableModel* telltimeModel() const;
    /** Q_draft (DS_draft): editable, table order, edits posted on leaving the row. */
    QSqlTableModel* draftModel() const;
    /** Q_draft1, read-only, ordered by orderno. */
    QSqlQueryModel* draft1Model() const;
    /** Re-runs the queries of every data set (the models). */
    void reopenAll();

Q_SIGNALS:
    /**
     * A draft was added, changed or deleted, through draftModel() or the draft accessors (the change
     * notification of DS_draft; moving in a grid is the grid's own signal).
     */
    void draftsEdited();

private:
    bool fail(DatabaseProblem problem, const QString& text);
    bool exec(const QString& sql, const QVariantList& values, int* rowsAffected = nullptr);
    std::optional<int> renumberTelltime(qint64 keepRowid);
    void createModels();
    void close();
    void readHistoryAhead();
    void dropHistoryAhead();

    QString m_path;
    DatabaseProblem m_problem = DatabaseProblem::Missing;
    QString m_lastError;
    struct Models;
    std::unique_ptr<Models> m_models;
    // The history's file names, read on a thread of their own while the window is built; taken by the
    // first historyFiles() and dropped by any write before it.
    std::future<std::optional<QStringList>> m_historyAhead;
};

/** The Lumora tables and the fields each must have. */
struct TableSpec {
    QString table;
    QStringList fields;
};
QList<TableSpec> lumoraTables();

} // namespace lumora
