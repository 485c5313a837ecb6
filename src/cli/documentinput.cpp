#include "cli/documentinput.h"

#include "cli/texts.h"
#include "common/text.h"
#include "common/textguess.h"
#include "editor/documentcontroller.h"
#include "editor/documentimport.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

namespace lumora::cli {

namespace {

/** What the content of an input is, whatever its name says. */
enum class InputKind { Text, Word97, Rtf, Zip, Office, Unreadable };

bool isOne(const QMimeType& mime, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (mime.inherits(QLatin1String(name)))
            return true;
    }
    return false;
}

InputKind kindOf(const QMimeType& mime)
{
    // RTF counts as text to the database; it is a document here.
    if (isOne(mime, {"text/rtf", "application/rtf"}))
        return InputKind::Rtf;
    if (isOne(mime, {"text/plain", "application/x-zerosize"}))
        return InputKind::Text;
    if (isOne(mime, {"application/x-ole-storage", "application/msword"}))
        return InputKind::Word97;
    if (isOne(mime, {"application/vnd.oasis.opendocument.text", "application/vnd.ms-works",
                     "application/vnd.wordperfect", "application/x-hwp"}))
        return InputKind::Office;
    // A .docx is a zip (with or without its name saying so); any other zip fails its import.
    if (isOne(mime, {"application/zip"}))
        return InputKind::Zip;
    return InputKind::Unreadable;
}

QString textOf(const QByteArray& bytes)
{
    return text::decodeUnmarked(bytes, text::guessUnmarkedText(bytes));
}

QString kindName(const QMimeType& mime)
{
    const QString comment = mime.comment();
    return comment.isEmpty() ? mime.name() : comment + QStringLiteral(" (") + mime.name() + QLatin1Char(')');
}

bool fromImport(const ImportResult& result, const QString& file, QString* text, QString* error)
{
    if (!result.ok) {
        *error = result.error.isEmpty() ? DocumentController::importFailedText(file) : result.error;
        return false;
    }
    *text = result.lines.join(QLatin1Char('\n'));
    return true;
}

} // namespace

bool readDocumentInput(const QString& file, QString* text, QString* error)
{
    const QMimeDatabase mimes;
    if (file == u"-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = clitexts::cannotReadInput(in.errorString());
            return false;
        }
        const QByteArray bytes = in.readAll();
        const QMimeType mime = mimes.mimeTypeForData(bytes);
        if (!bytes.isEmpty() && kindOf(mime) != InputKind::Text) {
            *error = clitexts::notReadable(QStringLiteral("standard input"), kindName(mime));
            return false;
        }
        *text = textOf(bytes);
        return true;
    }
    const DocumentImporter importer;
    const DocumentType byName = importer.typeOf(file);
    if (byName == DocumentType::Word97 || byName == DocumentType::WordXml || byName == DocumentType::Office) {
        // A name the window imports: the same import, which checks the content itself.
        const DocumentText document = readDocument(importer, file);
        if (!document.ok) {
            *error = document.error;
            return false;
        }
        *text = document.text;
        return true;
    }
    // Any other name goes by content: a PDF or a picture named .txt is no text, a .docx without its
    // extension is still one.
    const QMimeType mime = mimes.mimeTypeForFile(file, QMimeDatabase::MatchContent);
    InputKind kind = kindOf(mime);
    text::TextFile read;
    if (kind == InputKind::Text || kind == InputKind::Unreadable) {
        read = text::readTextFile(file);
        if (!read.ok) {
            *error = clitexts::cannotRead(file, read.error);
            return false;
        }
        // UTF-16 without its mark has zero bytes, which make it "data" to the database.
        if (kind == InputKind::Unreadable && mime.name() == u"application/octet-stream"
            && text::guessUnmarkedText(read.bytes) != text::UnmarkedEncoding::Usual)
            kind = InputKind::Text;
    }
    switch (kind) {
    case InputKind::Text: {
        // A byte-order mark decides; without one, UTF-16 and Big5 are told from GB18030 by content.
        const bool marked = read.encoding != text::Encoding::Utf8 && read.encoding != text::Encoding::Gb18030;
        *text = marked ? read.text : textOf(read.bytes);
        // The editor holds a .txt's lines without a line end after the last one.
        if (byName == DocumentType::Text && text->endsWith(QLatin1Char('\n')))
            text->chop(1);
        return true;
    }
    case InputKind::Rtf:
        // As the window does: LibreOffice where it is installed, else catdoc, which reads RTF too.
        if (importer.officeAvailable())
            return fromImport(importer.importWithOffice(file), file, text, error);
        return fromImport(importer.importDoc(file), file, text, error);
    case InputKind::Word97:
        return fromImport(importer.importDoc(file), file, text, error);
    case InputKind::Zip:
        return fromImport(DocumentImporter::importDocx(file), file, text, error);
    case InputKind::Office:
        if (!importer.officeAvailable()) {
            *error = clitexts::needsOffice(file, kindName(mime));
            return false;
        }
        return fromImport(importer.importWithOffice(file), file, text, error);
    case InputKind::Unreadable: break;
    }
    *error = clitexts::notReadable(file, kindName(mime));
    return false;
}

} // namespace lumora::cli
