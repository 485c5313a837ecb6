#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::nativepath {

/**
 * A file name's bytes as the program shows it: as UTF-8 or GB18030 by the text files' rule
 * (text::detectTextEncoding(): a GBK name from an old archive or a Windows disk, even one that is valid
 * UTF-8 by chance), and UTF-8 with U+FFFD for the bytes when GB18030 cannot read them either.
 */
QString decodeName(const QByteArray& name);

/**
 * The bytes to open path with: QFile::encodeName(path) when something has that name; else, when the
 * last component names nothing as UTF-8, the entry of its folder whose name decodeName() shows as that
 * component, or whose bytes Qt reads as it (U+FFFD for each unreadable byte: what a file dialog or the
 * command line hands over). QFile::encodeName(path) when nothing fits.
 */
QByteArray encode(const QString& path);

/** True when something is at path, found as encode() finds it (a dangling link counts). */
bool exists(const QString& path);

/** The names of the entries of folder that are regular files (links followed), as decodeName() shows them. */
QStringList fileNames(const QString& folder);

} // namespace lumora::nativepath
