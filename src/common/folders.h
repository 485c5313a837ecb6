#pragma once

#include <QString>

namespace lumora::folders {

// Every folder helper returns an absolute path that ends with a path separator ('/').

/** The folder of the running program file. */
QString programFolder();

/**
 * The data folder, where setinfo.ini, draft.dat, "Temp.wav" and "mp3files" live:
 * LUMORA_HOME when set (created if missing); else the program folder when it holds draft.dat and is
 * writable (portable use); else $XDG_DATA_HOME/lumora (~/.local/share/lumora), created on demand.
 */
QString dataFolder();

/**
 * The share folder of delivered read-only files (the template draft.dat, help, samples):
 * LUMORA_SHARE when set; else <program folder>/share/lumora when it exists (a build tree);
 * else <program folder>/../share/lumora (an installed program).
 */
QString shareFolder();

/**
 * The folder for Lumora's own temporary files (spoken voice samples, the recorder's help page), private
 * to this user: $XDG_RUNTIME_DIR/lumora, else $XDG_CACHE_HOME/lumora (~/.cache/lumora), made with mode
 * 0700 on demand; a name there that is a link or belongs to someone else is not used.
 */
QString tempFolder();

/** path with a trailing '/' added when it has none. */
QString withSeparator(const QString& path);

/** The settings file of the data folder. */
QString settingsPath();
/** The database file of the data folder. */
QString databasePath();

/**
 * Makes sure the data folder exists and holds draft.dat: when it is missing and the share folder
 * holds the delivered one, copies it (readable by its owner only). Never replaces an existing file.
 * Returns false when the folder cannot be created or the copy fails.
 */
bool prepareDataFolder();

} // namespace lumora::folders
