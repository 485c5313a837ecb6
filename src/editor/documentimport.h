#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora {

/** What a file is taken for when it is opened, by its extension (upper and lower case alike). */
enum class DocumentType {
    Text,    ///< .txt
    Word97,  ///< .doc: through catdoc
    WordXml, ///< .docx: read here, with libzip and pugixml
    Office,  ///< .odt, .rtf, .wps: through LibreOffice, when it is installed
    Other,   ///< anything else: nothing is imported
};

/** The text of an imported document, or why there is none. */
struct ImportResult {
    bool ok = false;
    QStringList lines; ///< one per paragraph
    QString error;     ///< why the import failed (for a log or a test; the user sees the caller's message)
};

/**
 * Turns Word and other documents into lines of plain text. A conversion writes nothing beside the
 * document: catdoc writes to a pipe, LibreOffice into a private temporary folder that is removed with
 * its private profile afterwards; no existing file is ever replaced or deleted. Programs are started
 * with an argument list, never through a shell.
 */
class DocumentImporter {
public:
    /** How long a converter may run before it is stopped and the import fails. */
    static constexpr int kCatdocTimeoutMs = 30000;
    static constexpr int kOfficeTimeoutMs = 120000;

    /** Finds catdoc and soffice (or libreoffice) on PATH now; either may be missing. */
    DocumentImporter();

    /** The catdoc program used (empty: none, every .doc import fails). */
    QString catdocProgram() const { return m_catdoc; }
    void setCatdocProgram(const QString& program) { m_catdoc = program; }
    /** The LibreOffice program used (empty: not installed, .odt, .rtf and .wps are not offered). */
    QString officeProgram() const { return m_office; }
    void setOfficeProgram(const QString& program) { m_office = program; }
    bool officeAvailable() const { return !m_office.isEmpty(); }

    /** The type of path by its extension; Office only when LibreOffice is available, else Other. */
    DocumentType typeOf(const QString& path) const;
    /** True for Word97, WordXml and Office: the types importFile() converts. */
    bool canImport(const QString& path) const;

    /**
     * The open dialog's filter, types separated by ";;": "文本文件(*.txt)", "Word文件(*.doc)",
     * "Word文件(*.docx)" and, when LibreOffice is available, the types it opens.
     */
    QString openFilter() const;

    /** Converts path by its type. Fails for a Text or Other type, a missing or damaged file. */
    ImportResult importFile(const QString& path) const;

    /**
     * A .doc through catdoc. Fails when catdoc is missing, when the file is neither a compound document
     * (the container of Word 97 and later) nor RTF, when catdoc reports an error or runs too long.
     */
    ImportResult importDoc(const QString& path) const;
    /** A .docx: the paragraphs of word/document.xml. Fails when the file is no zip or lacks that part. */
    static ImportResult importDocx(const QString& path);
    /** Through LibreOffice headless with a private profile. Fails when it is missing or makes no text. */
    ImportResult importWithOffice(const QString& path) const;

private:
    QString m_catdoc;
    QString m_office;
};

/**
 * bytes as UTF-8 text, where a surrogate pair written as two 3-byte sequences (CESU-8, as catdoc writes
 * characters beyond the BMP) is taken as the one character it stands for. A lone surrogate and any
 * other invalid byte become U+FFFD. Never fails.
 */
QString decodeCesu8(const QByteArray& bytes);

/**
 * The lines of catdoc's output: decodeCesu8(), line ends as the document reader takes them ("\r\n" and
 * "\r" as "\n"), a NUL as a blank, and no empty line after a final line end.
 */
QStringList catdocLines(const QByteArray& output);

/**
 * The paragraphs of a WordprocessingML main part (word/document.xml), one line each, in document order:
 * the text of its w:t runs, w:tab as a tab and w:br / w:cr as a line break. Paragraph properties,
 * deleted text, field instructions and the fallback of alternate content are left out. Returns false
 * when xml is not well formed.
 */
bool docxParagraphs(const QByteArray& xml, QStringList* lines);

} // namespace lumora
