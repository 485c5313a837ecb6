#include "editor/documentimport.h"

#include "common/text.h"
#include "editor/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumora {

namespace {

// The container of Word 97 and later (and of .wps): the compound file signature.
constexpr char kCompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// An RTF file saved under .doc, which catdoc reads as well.
constexpr char kRtfSignature[] = "{\\rtf";
// A main document part larger than this is not read: no text document comes near it, a zip bomb does.
constexpr zip_uint64_t kMaxDocumentXml = 128u * 1024u * 1024u;
// Nor one that unpacks to more than this many times its packed size, once it is larger than
// kRatioFloor: document text packs to a tenth or so, a zip bomb to a thousandth.
constexpr zip_uint64_t kMaxCompressionRatio = 100;
constexpr zip_uint64_t kRatioFloor = 8u * 1024u * 1024u;

ImportResult failure(const QString& error)
{
    ImportResult r;
    r.error = error;
    return r;
}

// The lines of converter output: '\n' ends a line, so a final line end starts no further line.
QStringList toLines(QString text)
{
    // A NUL (a converter's padding, a damaged file) is a blank, never the end of a C string later on.
    text.replace(QChar(u'\0'), QLatin1Char(' '));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray fileHead(const QString& path, qint64 size, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    return f.read(size);
}

// Runs program with args and waits; fails when it cannot start, runs longer than timeoutMs or exits
// with an error. The output is read from the pipe.
bool runProgram(const QString& program, const QStringList& args, int timeoutMs, QByteArray* out, QString* error)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        *error = editortexts::programTimedOut(program);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        *error = editortexts::programFailed(program, p.exitCode(), why);
        return false;
    }
    return true;
}

bool isHighSurrogateSeq(const unsigned char* s, qsizetype left)
{
    return left >= 3 && s[0] == 0xED && s[1] >= 0xA0 && s[1] <= 0xAF && (s[2] & 0xC0) == 0x80;
}

bool isLowSurrogateSeq(const unsigned char* s, qsizetype left)
{
    return left >= 3 && s[0] == 0xED && s[1] >= 0xB0 && s[1] <= 0xBF && (s[2] & 0xC0) == 0x80;
}

char32_t surrogateValue(const unsigned char* s) { return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F); }

// UTF-8 as text, a U+FEFF at its start a character like any other (QString::fromUtf8() drops it).
QString utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// What an element of the main document part adds to the reader's text.
enum class DocxElement { Skip, Paragraph, Text, Tab, Break, Hyphen, Container };

DocxElement docxElement(std::string_view name)
{
    // Properties, deleted text, field codes and the fallback copy of alternate content hold no text the
    // reader sees (or would repeat it).
    if (name == "w:pPr" || name == "w:rPr" || name == "w:delText" || name == "w:instrText" || name == "mc:Fallback" ||
        name == "w:del" || name == "w:moveFrom")
        return DocxElement::Skip;
    if (name == "w:p")
        return DocxElement::Paragraph;
    if (name == "w:t")
        return DocxElement::Text;
    if (name == "w:tab" || name == "w:ptab")
        return DocxElement::Tab;
    if (name == "w:br" || name == "w:cr")
        return DocxElement::Break;
    if (name == "w:noBreakHyphen")
        return DocxElement::Hyphen;
    return DocxElement::Container;
}

// The text of the tree under root, paragraph by paragraph. The tree is walked without recursion, since
// a hostile file can nest elements deeper than any stack; a paragraph inside a paragraph gets a line of
// its own, before the one around it.
void walk(const pugi::xml_node& root, QString* outside, QStringList* lines)
{
    std::vector<QString> open{std::move(*outside)}; // the lines of the paragraphs entered, innermost last
    const auto leave = [&](const pugi::xml_node& node) {
        if (node.type() == pugi::node_element && docxElement(node.name()) == DocxElement::Paragraph) {
            lines->append(std::move(open.back()));
            open.pop_back();
        }
    };
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        bool descend = false;
        if (node.type() == pugi::node_element) {
            QString& line = open.back();
            switch (docxElement(node.name())) {
            case DocxElement::Skip:
                break;
            case DocxElement::Paragraph:
                open.emplace_back();
                descend = true;
                break;
            case DocxElement::Text:
                line.append(utf8Text(node.child_value()));
                break;
            case DocxElement::Tab:
                line.append(QLatin1Char('\t'));
                break;
            case DocxElement::Break:
                lines->append(line);
                line.clear();
                break;
            case DocxElement::Hyphen:
                line.append(QLatin1Char('-'));
                break;
            case DocxElement::Container:
                descend = true;
                break;
            }
        }
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Done with node (a paragraph without children ends here too): on to its next sibling, or up.
        while (node != root) {
            leave(node);
            if (node.next_sibling()) {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
        }
    }
    *outside = std::move(open.front());
}

// pugixml keeps text as C strings: a NUL, a byte of the part or a character reference it decodes
// ("&#0;", "&#x00;", or a number that wraps to 0 in 32 bits), would end the run's text there. Both become
// blanks before parsing, as a NUL does everywhere else. A part in UTF-16 or UTF-32 is made UTF-8 first;
// the literal text of a CDATA section stays as it is.
QByteArray nulsAsBlanks(const QByteArray& part)
{
    QByteArray xml = part;
    const auto enc = QStringConverter::encodingForData(part, u'<');
    if (enc && *enc != QStringConverter::Utf8 && *enc != QStringConverter::Latin1 && *enc != QStringConverter::System) {
        const QString text = QStringDecoder(*enc).decode(part);
        xml = text.toUtf8();
    }
    xml.replace('\0', ' ');
    QByteArray out;
    out.reserve(xml.size());
    const char* s = xml.constData();
    const qsizetype n = xml.size();
    qsizetype i = 0;
    while (i < n) {
        if (s[i] == '<' && QByteArrayView(s + i, n - i).startsWith("<![CDATA[")) {
            const qsizetype close = xml.indexOf("]]>", i + 9);
            const qsizetype end = close < 0 ? n : close + 3;
            out.append(s + i, end - i);
            i = end;
            continue;
        }
        if (s[i] == '&' && i + 1 < n && s[i + 1] == '#') {
            qsizetype j = i + 2;
            const bool hex = j < n && s[j] == 'x';
            if (hex)
                ++j;
            const qsizetype first = j;
            quint32 value = 0;
            for (; j < n; ++j) {
                const char c = s[j];
                if (c >= '0' && c <= '9')
                    value = value * (hex ? 16u : 10u) + quint32(c - '0');
                else if (hex && ((c | ' ') >= 'a' && (c | ' ') <= 'f'))
                    value = value * 16u + quint32((c | ' ') - 'a' + 10);
                else
                    break;
            }
            if (j > first && j < n && s[j] == ';' && value == 0) {
                out.append("&#32;");
                i = j + 1;
                continue;
            }
        }
        out.append(s[i]);
        ++i;
    }
    return out;
}

} // namespace

QString decodeCesu8(const QByteArray& bytes)
{
    QByteArray fixed;
    fixed.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (isHighSurrogateSeq(s + i, n - i) && isLowSurrogateSeq(s + i + 3, n - i - 3)) {
            const char32_t c = 0x10000 + ((surrogateValue(s + i) - 0xD800) << 10) + (surrogateValue(s + i + 3) - 0xDC00);
            fixed.append(char(0xF0 | (c >> 18)));
            fixed.append(char(0x80 | ((c >> 12) & 0x3F)));
            fixed.append(char(0x80 | ((c >> 6) & 0x3F)));
            fixed.append(char(0x80 | (c & 0x3F)));
            i += 6;
        } else {
            fixed.append(char(s[i]));
            ++i;
        }
    }
    // A lone surrogate left over is invalid UTF-8 and becomes U+FFFD here.
    return utf8Text(fixed);
}

QStringList catdocLines(const QByteArray& output)
{
    return toLines(text::decodeAs(decodeCesu8(output).toUtf8(), text::Encoding::Utf8));
}

bool docxParagraphs(const QByteArray& xml, QStringList* lines)
{
    const QByteArray bytes = nulsAsBlanks(xml);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                        pugi::encoding_auto);
    if (!parsed)
        return false;
    lines->clear();
    QString outside;
    walk(doc, &outside, lines);
    if (!outside.isEmpty())
        lines->append(outside);
    return true;
}

DocumentImporter::DocumentImporter()
{
    m_catdoc = QStandardPaths::findExecutable(QStringLiteral("catdoc"));
    m_office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (m_office.isEmpty())
        m_office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
}

DocumentType DocumentImporter::typeOf(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("txt"))
        return DocumentType::Text;
    if (suffix == QLatin1String("doc"))
        return DocumentType::Word97;
    if (suffix == QLatin1String("docx"))
        return DocumentType::WordXml;
    if (officeAvailable() &&
        (suffix == QLatin1String("odt") || suffix == QLatin1String("rtf") || suffix == QLatin1String("wps")))
        return DocumentType::Office;
    return DocumentType::Other;
}

bool DocumentImporter::canImport(const QString& path) const
{
    const DocumentType t = typeOf(path);
    return t == DocumentType::Word97 || t == DocumentType::WordXml || t == DocumentType::Office;
}

QString DocumentImporter::openFilter() const
{
    QString filter = editortexts::openFilter();
    if (officeAvailable())
        filter += editortexts::officeOpenFilter();
    // First an entry of every type above, so that a folder of mixed documents shows them all at once.
    QStringList patterns;
    static const QRegularExpression inBrackets(QStringLiteral("\\(([^)]*)\\)"));
    for (auto it = inBrackets.globalMatch(filter); it.hasNext();)
        patterns.append(it.next().captured(1));
    return editortexts::allSupportedFilter(patterns.join(QLatin1Char(' '))) + QStringLiteral(";;") + filter;
}

ImportResult DocumentImporter::importFile(const QString& path) const
{
    if (!QFileInfo(path).isFile())
        return failure(editortexts::noSuchFile(path));
    switch (typeOf(path)) {
    case DocumentType::Word97:
        return importDoc(path);
    case DocumentType::WordXml:
        return importDocx(path);
    case DocumentType::Office:
        return importWithOffice(path);
    case DocumentType::Text:
    case DocumentType::Other:
        break;
    }
    return failure(editortexts::cannotImportType(path));
}

ImportResult DocumentImporter::importDoc(const QString& path) const
{
    if (m_catdoc.isEmpty())
        return failure(editortexts::catdocMissing());
    QString error;
    const QByteArray head = fileHead(path, 8, &error);
    if (!error.isEmpty())
        return failure(error);
    // catdoc copies any other file through as if it were 8-bit text: only the two forms it really reads
    // are handed to it.
    if (!head.startsWith(QByteArray(kCompoundSignature, 8)) && !head.startsWith(kRtfSignature))
        return failure(editortexts::notWordDocument());
    QByteArray out;
    const QStringList args{QStringLiteral("-w"), QStringLiteral("-d"), QStringLiteral("utf-8"),
                           QFileInfo(path).absoluteFilePath()};
    if (!runProgram(m_catdoc, args, kCatdocTimeoutMs, &out, &error))
        return failure(error);
    ImportResult r;
    r.ok = true;
    r.lines = catdocLines(out);
    return r;
}

ImportResult DocumentImporter::importDocx(const QString& path)
{
    int zipError = 0;
    const QByteArray encoded = QFile::encodeName(path);
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(encoded.constData(), ZIP_RDONLY, &zipError),
                                                          &zip_discard);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, zipError);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return failure(editortexts::notZipFile(why));
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive.get(), "word/document.xml", 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return failure(editortexts::noDocumentXml());
    if (st.size > kMaxDocumentXml)
        return failure(editortexts::documentXmlTooLarge());
    if (st.size > kRatioFloor && (!(st.valid & ZIP_STAT_COMP_SIZE) || st.size / std::max<zip_uint64_t>(1, st.comp_size) >
                                                                           kMaxCompressionRatio))
        return failure(editortexts::documentXmlUnpacksTooMuch());
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(zip_fopen_index(archive.get(), st.index, 0),
                                                            &zip_fclose);
    if (!part)
        return failure(QString::fromUtf8(zip_strerror(archive.get())));
    // Read in pieces, so that the memory follows the bytes really unpacked and not the size the zip
    // declares, which a hostile file sets to anything below the limits with a false packed size.
    constexpr zip_uint64_t kPiece = 64u * 1024u;
    QByteArray piece(qsizetype(kPiece), Qt::Uninitialized);
    QByteArray xml;
    for (;;) {
        const zip_int64_t n = zip_fread(part.get(), piece.data(), kPiece);
        if (n < 0)
            return failure(QString::fromUtf8(zip_file_strerror(part.get())));
        if (n == 0)
            break;
        xml.append(piece.constData(), qsizetype(n));
        const auto got = zip_uint64_t(xml.size());
        if (got > kMaxDocumentXml)
            return failure(editortexts::documentXmlTooLarge());
        if (got > kRatioFloor && got / std::max<zip_uint64_t>(1, st.comp_size) > kMaxCompressionRatio)
            return failure(editortexts::documentXmlUnpacksTooMuch());
    }
    if (zip_uint64_t(xml.size()) != st.size)
        return failure(editortexts::documentXmlCutShort());
    ImportResult r;
    if (!docxParagraphs(xml, &r.lines))
        return failure(editortexts::documentXmlMalformed());
    r.ok = true;
    return r;
}

ImportResult DocumentImporter::importWithOffice(const QString& path) const
{
    if (m_office.isEmpty())
        return failure(editortexts::officeMissing());
    // A private profile per run: a LibreOffice already running for the user would otherwise take the
    // request over, and a damaged profile would break every conversion. Both live in a folder of our own.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/lumora-convert-XXXXXX"));
    if (!work.isValid())
        return failure(editortexts::cannotCreateTemporaryFolder(work.errorString()));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    if (!QDir().mkpath(outDir))
        return failure(editortexts::cannotCreate(outDir));
    const QFileInfo source(path);
    const QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                           QStringLiteral("--headless"),
                           QStringLiteral("--norestore"),
                           QStringLiteral("--convert-to"),
                           QStringLiteral("txt:Text (encoded):UTF8"),
                           QStringLiteral("--outdir"),
                           outDir,
                           source.absoluteFilePath()};
    QString error;
    if (!runProgram(m_office, args, kOfficeTimeoutMs, nullptr, &error))
        return failure(error);
    const QString produced = outDir + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".txt");
    QFile f(produced);
    if (!f.open(QIODevice::ReadOnly))
        return failure(editortexts::officeMadeNoText());
    ImportResult r;
    r.ok = true;
    r.lines = toLines(text::decodeAs(f.readAll(), text::Encoding::Utf8));
    return r;
}

} // namespace lumora
