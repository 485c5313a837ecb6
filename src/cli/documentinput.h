#pragma once

#include <QString>

namespace lumora::cli {

/**
 * The text of FILE as the window's editor would hold it after opening it: a .txt (and a file of a type
 * the window does not know) by the text files' encoding rules, a .doc, .docx or LibreOffice type through
 * the same import. "-" reads standard input as a text file. False with the reason in error when the file
 * cannot be read or converted.
 */
[[nodiscard]] bool readDocumentInput(const QString& file, QString* text, QString* error);

} // namespace lumora::cli
