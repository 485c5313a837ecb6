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

-- The scheduled playout: what is played (a draft by id, a text file or the time announcement), when (times of
-- day "hh:mm:ss" separated by commas, or every everymin minutes from opens to closes), on which weekdays (bit 0
-- Monday ... bit 6 Sunday), from and until a date (ISO, both optional), and how (voice description, reading
-- role 1-6, rate, repeats with the pause between in seconds, mode 'interrupt' or 'wait'). changed: when the
-- row was added or last changed (ISO date and time), so that times before it are not reported as missed.
CREATE TABLE schedule (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    name         TEXT NOT NULL DEFAULT '',
    what         TEXT NOT NULL DEFAULT 'draft',
    draftid      INTEGER,
    filepath     TEXT,
    times        TEXT NOT NULL DEFAULT '',
    everymin     INTEGER NOT NULL DEFAULT 0,
    opens        TEXT,
    closes       TEXT,
    weekdays     INTEGER NOT NULL DEFAULT 127,
    fromdate     TEXT,
    untildate    TEXT,
    enabled      INTEGER NOT NULL DEFAULT 1,
    voice        TEXT,
    role         INTEGER NOT NULL DEFAULT 0,
    rate         INTEGER,
    repeats      INTEGER NOT NULL DEFAULT 1,
    repeatpause  INTEGER NOT NULL DEFAULT 0,
    mode         TEXT NOT NULL DEFAULT 'interrupt',
    changed      TEXT NOT NULL DEFAULT ''
);

-- What the scheduled playout did at each planned time: result 'played', 'missed' or 'failed' with the reason.
-- Kept for 90 days.
CREATE TABLE schedulelog (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    item     INTEGER NOT NULL,
    what     TEXT NOT NULL DEFAULT '',
    planned  TEXT NOT NULL,
    started  TEXT,
    ended    TEXT,
    result   TEXT NOT NULL,
    reason   TEXT
);
CREATE INDEX schedulelog_planned ON schedulelog (planned);
