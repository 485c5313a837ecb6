#pragma once

#include <QString>

namespace lumora {

/** The file type chosen in the export's save dialog. */
enum class ExportKind { Mp3, Wav };

/** The files one export writes. */
struct ExportFiles {
    ExportKind kind = ExportKind::Wav;
    QString wavPath; ///< base name + ".wav": always written, and kept beside the MP3
    QString mp3Path; ///< base name + ".mp3" for an MP3 export, else empty
};

namespace exportfiles {

/** The save dialog's filter: "MP3文件(*.mp3)" then "WAV文件(*.wav)", separated by ";;"; MP3 comes first. */
QString saveFilter();
/** The first entry of saveFilter() (MP3), preselected. */
QString mp3Filter();
/** The second entry of saveFilter() (WAV). */
QString wavFilter();
/** The kind a filter entry of saveFilter() stands for: Wav for wavFilter(), Mp3 for anything else. */
ExportKind kindOfFilter(const QString& selectedFilter);

/**
 * The files of an export to baseName: ".wav" (and for Mp3 ".mp3") is appended, except that a name that
 * already ends in the extension of kind (any case) loses it first ("a.mp3" as Mp3 gives "a.wav" and
 * "a.mp3"; "a.mp3" as Wav gives "a.mp3.wav").
 */
ExportFiles forBaseName(const QString& baseName, ExportKind kind);

/**
 * The files of the command line's OUT: a name ending in ".mp3" (any case) names the MP3 and the WAV is
 * written beside it with the same base name; any other name is the WAV file itself.
 */
ExportFiles forOutputPath(const QString& out);

/**
 * The permission bits a file created now gets: 0666 without the bits of the process's umask (0644 under
 * the usual umask 022).
 */
unsigned newFileMode();

/** True when something of any kind has the name path, a dangling symbolic link included. */
bool nameTaken(const QString& path);

/**
 * The file a finished export of target writes: target itself when it is a regular file or a free name;
 * for a symbolic link this user owns, the file it names, checked the same way. Refuses (false, the
 * reason in error) another user's link, and a pipe, a device, a folder or a socket.
 */
bool placeTarget(const QString& target, QString* real, QString* error = nullptr);

/**
 * Puts the finished temporary file temp in place as target (see placeTarget()), replacing an existing
 * regular file in one step. The file first gets the permissions that file has (as writing over it would
 * keep them), else newFileMode(): a temporary file is made readable by its owner alone, which the user's
 * file must not inherit. A link of this user's stays one: the file it names is written. A target the
 * user made read-only (no write permission, or none for this process) is refused, as the settings file
 * refuses. Returns false with the reason in error when a step fails; temp is then left as it is.
 */
bool moveIntoPlace(const QString& temp, const QString& target, QString* error = nullptr);

/** The success message: "文本已成功转换为声音文件,并存放在" followed by path. */
QString successMessage(const QString& path);

/**
 * The text to export as speech markup: <speak xml:lang="language"> (no attribute when language is
 * empty) around text with its markup characters escaped, so a user's "<" or "&" is read as written and
 * never taken as markup; characters XML cannot hold (NUL and the other controls but tab and line ends,
 * lone surrogates, U+FFFE, U+FFFF) become blanks, so the markup is always well-formed.
 */
QString markupFor(const QString& text, const QString& language);

} // namespace exportfiles
} // namespace lumora
