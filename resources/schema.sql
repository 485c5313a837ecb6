-- The tables of draft.dat. Booleans are INTEGER 0/1; opendate is ISO text "yyyy-MM-ddTHH:mm:ss", so
-- that it sorts as text.

PRAGMA user_version = 1;

-- One row per file that was opened; rows with an empty filename are not listed.
CREATE TABLE history (
    filename  TEXT NOT NULL DEFAULT '',
    opendate  TEXT NOT NULL DEFAULT ''
);

-- The pause symbols, in the table's own order (rowid); reading uses the first 30.
CREATE TABLE delaytime (
    name       TEXT DEFAULT '',
    descript   TEXT DEFAULT '',
    delaytime  INTEGER DEFAULT 0,
    candelete  INTEGER DEFAULT 1
);

-- The times of the time announcement; the ids follow the stime order from 1 without gaps.
CREATE TABLE telltime (
    id       INTEGER PRIMARY KEY,
    stime    TEXT NOT NULL DEFAULT '',
    text     TEXT DEFAULT '',
    speaker  TEXT,
    isplay   INTEGER DEFAULT 0
);

-- The drafts; the database numbers them.
CREATE TABLE draft (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    name     TEXT DEFAULT '',
    memory   TEXT,
    orderno  INTEGER DEFAULT 0
);

-- The orders the lists are read in, so that a large library is listed without sorting it first.
CREATE INDEX history_opendate ON history (opendate);
CREATE INDEX draft_orderno ON draft (orderno);
