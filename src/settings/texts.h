#pragma once

#include <QString>

/** The texts of the settings file the user is shown, word for word. */
namespace lumora::settingstexts {

/** A settings write that failed: "Unable to write to " followed by the path. */
inline QString unableToWrite(const QString& path) { return QStringLiteral("Unable to write to ") + path; }

/** Why the settings file could not be read or written. */
inline QString notRegularFile() { return QStringLiteral("Not a regular file"); }
inline QString fileTooLarge() { return QStringLiteral("File too large"); }
inline QString permissionDenied() { return QStringLiteral("Permission denied"); }

} // namespace lumora::settingstexts
