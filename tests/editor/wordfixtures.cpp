/*
 * Builds Word documents for tests without needing Word. For the binary format, makeWord97 puts the
 * text behind its information block, describes it in a piece table and hands both streams to
 * compoundFile, which wraps them in sectors, an allocation table and a directory. For .docx,
 * documentXml turns paragraphs into runs, documentXmlBody adds the surrounding elements, and
 * writeDocx zips the bytes it is given without checking them.
 */
#include "editor/wordfixtures.h"

#include <QFile>
#include <QtEndian>

#include <zip.h>

#include <vector>

namespace lumora::test {

namespace {

constexpr int kSector = 512;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// Streams of 4096 bytes or more live in ordinary sectors, so no mini stream is needed.
constexpr int kMiniCutoff = 4096;

// Writes in place with no bounds check, so b must already hold at least at + 2 bytes.
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// One 128-byte directory entry. The name may have at most 31 characters, since its 64 bytes
// include the zero terminator. Its length is stored in bytes with that terminator: 1Table gives (6
// + 1) * 2 = 14. An empty name leaves the length 0, for an unused entry.
QByteArray dirEntry(const QString& name, quint8 type, quint32 left, quint32 right, quint32 child, quint32 start,
                    quint32 size)
{
    QByteArray e(128, '\0');
    if (!name.isEmpty()) {
        for (int i = 0; i < name.size(); ++i)
            put16(e, i * 2, name.at(i).unicode());
        put16(e, 64, quint16((name.size() + 1) * 2));
    }
    e[66] = char(type);
    e[67] = 1; // black
    put32(e, 68, left);
    put32(e, 72, right);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

// Sector n starts at byte (n + 1) * 512, as the header is not counted: sector 0 is the FAT, 1 the
// directory, and the streams follow from 2.
QByteArray compoundFile(const QString& name1, QByteArray stream1, const QString& name2, QByteArray stream2)
{
    std::vector<QByteArray> streams{std::move(stream1), std::move(stream2)};
    std::vector<quint32> starts;
    std::vector<quint32> sizes;
    QByteArray data;
    QByteArray fat(kSector, '\xFF');
    put32(fat, 0, kFatSector);
    put32(fat, 4, kEndOfChain); // sector 1: the directory
    quint32 next = 2;
    for (QByteArray& s : streams) {
        if (s.size() < kMiniCutoff)
            s.append(QByteArray(kMiniCutoff - s.size(), '\0'));
        const int count = int((s.size() + kSector - 1) / kSector);
        starts.push_back(next);
        // The size after padding to 4096, so the zeros count as part of a short stream; the fill
        // to a whole sector below does not.
        sizes.push_back(quint32(s.size()));
        // Each entry names the next sector: a stream of 8 sectors from 2 on puts 3 to 9 in entries
        // 2 to 8 and the end mark in entry 9.
        for (int i = 0; i < count; ++i)
            put32(fat, int(next + i) * 4, i + 1 < count ? next + i + 1 : kEndOfChain);
        next += count;
        data.append(s);
        data.append(QByteArray(count * kSector - s.size(), '\0'));
    }
    // The single FAT sector has 128 entries. With 2 used above and 8 for makeWord97's table
    // stream, 118 sectors remain for its main stream.
    Q_ASSERT(next <= kSector / 4);

    QByteArray header(kSector, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(header, 24, 0x003E);
    put16(header, 26, 3);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, 1);           // FAT sectors
    put32(header, 48, 1);           // first directory sector
    put32(header, 56, kMiniCutoff);
    put32(header, 60, kEndOfChain); // no mini FAT
    put32(header, 68, kEndOfChain); // no DIFAT sectors
    put32(header, 76, 0);           // the FAT is sector 0
    for (int i = 1; i < 109; ++i)
        put32(header, 76 + i * 4, kFree);

    // Root's child is the first stream; the second hangs to its left (shorter names sort first).
    QByteArray dir = dirEntry(QStringLiteral("Root Entry"), 5, kNoStream, kNoStream, 1, kEndOfChain, 0);
    // This tree is in order only if name2 sorts before name1, as 1Table with 6 characters does
    // before WordDocument with 12.
    dir += dirEntry(name1, 2, 2, kNoStream, kNoStream, starts[0], sizes[0]);
    dir += dirEntry(name2, 2, kNoStream, kNoStream, kNoStream, starts[1], sizes[1]);
    // An unused fourth entry fills the directory's sector (4 * 128 = 512), so the data begins at
    // sector 2.
    dir += dirEntry(QString(), 0, kNoStream, kNoStream, kNoStream, 0, 0);
    return header + fat + dir + data;
}

} // namespace

QByteArray makeWord97(const QStringList& paragraphs, const QString& streamName)
{
    QString text;
    for (const QString& p : paragraphs)
        text += p + QLatin1Char('\r');
    QByteArray utf16(text.size() * 2, '\0');
    for (int i = 0; i < text.size(); ++i)
        put16(utf16, i * 2, text.at(i).unicode());
    // Counted in UTF-16 units, paragraph marks included: the paragraphs ab and c give 5, and 10
    // bytes of text.
    const quint32 ccp = quint32(text.size());
    constexpr quint32 kTextAt = 0x800;

    QByteArray fib(kTextAt, '\0');
    put16(fib, 0, 0xA5EC);  // wIdent
    put16(fib, 2, 0x00C1);  // nFib: Word 97
    put16(fib, 6, 0x0804);  // lid: Chinese (PRC)
    put16(fib, 10, 0x1200); // fWhichTblStm (1Table) | fExtChar (the text is UTF-16)
    put16(fib, 12, 0x00BF); // nFibBack
    put32(fib, 24, kTextAt);                       // fcMin: where the text starts
    put32(fib, 28, kTextAt + quint32(utf16.size())); // fcMac: where it ends
    put16(fib, 32, 14);     // csw
    put16(fib, 62, 22);     // cslw
    put32(fib, 64, kTextAt + quint32(utf16.size())); // cbMac
    put32(fib, 76, ccp);    // ccpText
    put16(fib, 152, 0x5D);  // cbRgFcLcb: the Word 97 pairs

    // The piece table: CPs 0..ccp in one uncompressed piece at kTextAt.
    QByteArray plc(8 + 8, '\0');
    put32(plc, 0, 0);
    put32(plc, 4, ccp);
    put32(plc, 10, kTextAt);
    QByteArray clx(5, '\0');
    clx[0] = 0x02;
    put32(clx, 1, quint32(plc.size()));
    clx += plc;
    put32(fib, 418, 0);                   // fcClx in the table stream
    // The true length, 5 + 16 = 21, although compoundFile pads the stream to 4096 bytes.
    put32(fib, 422, quint32(clx.size())); // lcbClx
    return compoundFile(streamName, fib + utf16, QStringLiteral("1Table"), clx);
}

// body goes in unescaped, so it must be well-formed and declare any prefix other than w, mc and
// wps itself.
QByteArray documentXmlBody(const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
                      "<w:body>") +
           body + QByteArray("<w:sectPr/></w:body></w:document>");
}

QByteArray documentXml(const QStringList& paragraphs)
{
    QByteArray body;
    // Escaping keeps & and < in a paragraph from breaking the XML; xml:space keeps its leading and
    // trailing spaces.
    for (const QString& p : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + p.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
    return documentXmlBody(body);
}

bool writeDocx(const QString& path, const QByteArray& documentXml, bool withDocumentPart)
{
    static const QByteArray contentTypes(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    static const QByteArray rels(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    // libzip reads the buffers when the archive is closed, so they must live until then.
    std::vector<std::pair<const char*, QByteArray>> parts{{"[Content_Types].xml", contentTypes},
                                                          {"_rels/.rels", rels}};
    // Without the part, the content types and the relationship still name it, which gives a valid
    // zip whose main document is missing.
    if (withDocumentPart)
        parts.emplace_back("word/document.xml", documentXml);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only on success, so it is freed here; zip_discard
            // then drops the archive without writing it.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    // The archive is written to disk only here, so a full disk shows up in this result.
    return zip_close(z) == 0;
}

} // namespace lumora::test
