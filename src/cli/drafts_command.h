#pragma once

#include <QString>
#include <QStringList>

namespace lumora::cli {

/**
 * The file name (without extension) of the draft at position (1 to n) in an export of n drafts: the
 * position with at least two digits (as many as n has), a blank and the subject made safe for a file
 * name ("01 欢迎光临"): "/", "\\", control characters and the characters other systems refuse
 * (":*?\"<>|") become "_", leading dots and trailing dots and blanks go, and it is cut to 80 characters.
 * An empty subject leaves the position alone.
 */
QString draftFileName(int position, int count, const QString& subject);

} // namespace lumora::cli
