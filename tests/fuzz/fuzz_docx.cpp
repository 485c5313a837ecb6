// libFuzzer target for the .docx reader. An input starting with "PK" is a whole .docx (a zip): it is
// imported from a file, and must fail or give lines, never crash, hang or take all memory. One starting
// with '<' is a main document part: its lines never hold more text than the part's bytes (nothing is
// expanded) nor more lines than it has elements. Any other input is a text: written as paragraphs of runs,
// tabs and breaks, it reads back as the same lines.
#include "editor/documentimport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace lumora;

namespace {

const QString& docxPath()
{
    static const QString path = [] {
        // tmpfs when there is one: a file written per input.
        QByteArray dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/lumora-fuzz-XXXXXX" : "/tmp/lumora-fuzz-XXXXXX";
        if (!mkdtemp(dir.data()))
            std::abort();
        return QString::fromLocal8Bit(dir) + QStringLiteral("/input.docx");
    }();
    return path;
}

void importZip(const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(QFile::encodeName(docxPath()).constData(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    const ImportResult r = DocumentImporter::importDocx(docxPath());
    if (r.ok == !r.error.isEmpty())
        std::abort();
}

void readPart(const QByteArray& xml)
{
    QStringList lines;
    if (!docxParagraphs(xml, &lines))
        return;
    qsizetype units = 0;
    for (const QString& line : std::as_const(lines))
        units += line.size();
    if (units > xml.size() || lines.size() > xml.count('<') + 1)
        std::abort();
}

// Characters XML can hold ('\r' not, a parser reads it as '\n'), and the form feed that stands for a break.
bool keptChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == u'\t' || u == u'\n' || u == u'\f';
}

void roundTrip(const QByteArray& bytes)
{
    QString t = QString::fromUtf8(bytes);
    t.removeIf([](QChar c) { return !keptChar(c); });
    // Each line a paragraph; a form feed in the text stands for a break inside it.
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    QByteArray body;
    QStringList expected;
    for (const QString& p : paragraphs) {
        body += "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>";
        const QStringList parts = p.split(QLatin1Char('\f'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                body += "<w:r><w:br/></w:r>";
            body += "<w:r><w:rPr><w:b/></w:rPr>";
            const QStringList runs = parts[i].split(QLatin1Char('\t'));
            for (qsizetype j = 0; j < runs.size(); ++j) {
                if (j > 0)
                    body += "<w:tab/>";
                body += "<w:t xml:space=\"preserve\">" + runs[j].toHtmlEscaped().toUtf8() + "</w:t>";
            }
            body += "</w:r>";
        }
        body += "</w:p>";
        expected += parts;
    }
    const QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                                      "2006/main\"><w:body>") + body + "<w:sectPr/></w:body></w:document>";
    QStringList lines;
    if (!docxParagraphs(xml, &lines) || lines != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("PK"))
        importZip(data, size);
    else if (bytes.startsWith('<'))
        readPart(bytes);
    else
        roundTrip(bytes);
    return 0;
}
