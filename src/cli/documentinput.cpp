/*
 * Gets the text of a document from standard input, a text file or an importable document, and
 * reports through the same pair of out parameters: text is set only on success, error only on
 * failure.
 */
#include "cli/documentinput.h"

#include "cli/texts.h"
#include "common/text.h"
#include "editor/documentcontroller.h"
#include "editor/documentimport.h"

#include <QFile>

namespace lumora::cli {

bool readDocumentInput(const QString& file, QString* text, QString* error)
{
    if (file == u"-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = clitexts::cannotReadInput(in.errorString());
            return false;
        }
        // Read whole, because the encoding is detected from the same bytes that are then decoded.
        const QByteArray bytes = in.readAll();
        *text = text::decodeAs(bytes, text::detectEncoding(bytes));
        return true;
    }
    const DocumentImporter importer;
    // Only types the importer does not know are read as plain text.
    if (importer.typeOf(file) == DocumentType::Other) {
        const text::TextFile read = text::readTextFile(file);
        if (!read.ok) {
            *error = clitexts::cannotRead(file, read.error);
            return false;
        }
        *text = read.text;
        return true;
    }
    const DocumentText document = readDocument(importer, file);
    if (!document.ok) {
        *error = document.error;
        return false;
    }
    *text = document.text;
    return true;
}

} // namespace lumora::cli
