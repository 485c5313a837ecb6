#include "editor/documentimport.h"
#include "editor/qtprint.h"
#include "editor/wordfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace lumora;
using namespace lumora::test;

namespace {

// U+20000, beyond the BMP: catdoc writes it as two 3-byte surrogate sequences.
const QString kExtB = QString::fromUcs4(U"\U00020000");

// Overwrites four existing bytes, lowest byte first, whatever the byte order of the host. For 120
// MB, 125829120 or 0x07800000, the bytes become 00 00 80 07. The caller must pass an offset with
// four bytes behind it.
void putLe32(QByteArray* bytes, qsizetype at, quint32 value)
{
    for (int k = 0; k < 4; ++k)
        (*bytes)[at + k] = char((value >> (8 * k)) & 0xFF);
}

// A .docx whose word/document.xml declares sizes it does not have: both its local header and its
// central directory entry give size and packedSize, while the bytes stay those of a few paragraphs.
QByteArray docxDeclaring(const QString& path, quint32 size, quint32 packedSize)
{
    // A valid document is written first, so that apart from the patched sizes the archive stays
    // well formed. The empty result on failure is what the caller's isEmpty check catches.
    if (!writeDocx(path, documentXml({QStringLiteral("声明的大小是假的")})))
        return {};
    QByteArray zip = fileBytes(path);
    const QByteArray name("word/document.xml");
    // The name can also occur in places that are no header, so a hit counts only when a header
    // signature stands exactly one fixed header length before it: 30 bytes for a local header, 46
    // for a central directory entry.
    for (qsizetype at = zip.indexOf(name); at >= 0; at = zip.indexOf(name, at + 1)) {
        if (at >= 30 && zip.mid(at - 30, 4) == QByteArray("PK\x03\x04")) {
            // In a local header the packed size is at offset 18 and the unpacked size at 22.
            putLe32(&zip, at - 30 + 18, packedSize);
            putLe32(&zip, at - 30 + 22, size);
        } else if (at >= 46 && zip.mid(at - 46, 4) == QByteArray("PK\x01\x02")) {
            // The central directory entry carries one more two-byte field near its start, so both
            // sizes sit two bytes further on than in the local header.
            putLe32(&zip, at - 46 + 20, packedSize);
            putLe32(&zip, at - 46 + 24, size);
        }
    }
    // Only the returned bytes are patched; the file at path still holds the honest sizes until the
    // caller writes these over it.
    return zip;
}

// A sanitizer reserves address space beyond any limit a test can set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMORA_ADDRESS_SPACE_LIMIT 0
#else
// With the value 0 the two helpers below drop out together with the death test that uses them.
#define LUMORA_ADDRESS_SPACE_LIMIT 1

// The address space the process holds now, in bytes.
qint64 addressSpace()
{
    // This is the Linux proc file system. Where it can't be opened the result is -1, which
    // importWithin turns into exit code 3 rather than a wrong limit.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmSize:   10240 kB" loses its seven-character label, is trimmed and cut at
    // the blank, which leaves 10240; times 1024 that is 10485760 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Imports path with no more address space than the process holds plus headroom, writes the message
// and exits: 0 when the import failed with a message, 2 when it succeeded, 3 when no limit could be set.
[[noreturn]] void importWithin(const QString& path, qint64 headroom)
{
    // Measured inside the process that gets the limit, just before it is set, since the figure
    // depends on what this process has mapped so far.
    const qint64 held = addressSpace();
    rlimit limit;
    // The hard limit goes down with the soft one, so nothing in this process can raise it again
    // without privileges. If held is -1 the value computed here is never applied, because the next
    // condition stops at its first half.
    limit.rlim_cur = limit.rlim_max = rlim_t(held + headroom);
    if (held < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
    const ImportResult r = DocumentImporter::importDocx(path);
    // EXPECT_EXIT matches its pattern against the child's stderr, so the message has to go there.
    std::fprintf(stderr, "%s\n", r.error.toUtf8().constData());
    // _Exit ends the process without running static destructors or exit handlers, which might
    // themselves need memory under the limit. A success gives 2, so it can't be mistaken for the
    // expected failure.
    std::_Exit(r.ok ? 2 : 0);
}
#endif

QStringList folderListing(const QString& dir)
{
    // Hidden entries are included so that a temporary dot file would show up too, and sorting by
    // name makes two listings comparable with a plain ==.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Covers both decodeCesu8 and the splitting done by catdocLines. The catdocLines input is built
// with its explicit length of 13 because it contains a NUL, at which the constructor would
// otherwise stop; that NUL is expected back as a blank.
TEST(DecodeCesu8, SurrogatePairsBecomeOneCharacter)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // For U+20000 the surrogates are D840 and DC00: 0x20000 - 0x10000 = 0x10000, whose upper ten
    // bits are 0x40 and lower ten bits 0. Written as three bytes each they are ED A1 80 and ED B0
    // 80, the bytes of the first case.
    const Case cases[] = {
        {"pair as CESU-8", QByteArray("a\xED\xA1\x80\xED\xB0\x80z"), QStringLiteral("a") + kExtB + QStringLiteral("z")},
        {"pair as UTF-8 stays", QByteArray("\xF0\xA0\x80\x80"), kExtB},
        {"Chinese and ASCII unchanged", QStringLiteral("通知 ok").toUtf8(), QStringLiteral("通知 ok")},
        {"a leading U+FEFF is a character", QByteArray("\xEF\xBB\xBFx"), QStringLiteral("\uFEFFx")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeCesu8(c.bytes), c.expected) << c.name;
    // The lines of the output lose the one byte-order mark at their start, never a second one.
    EXPECT_EQ(catdocLines(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a\r\nb\0c\n", 13)),
              (QStringList{QStringLiteral("\uFEFFa"), QStringLiteral("b c")}));

    // A surrogate that is not the first half of a pair followed by the second stays invalid.
    for (const QByteArray& bad : {QByteArray("x\xED\xA1\x80y"), QByteArray("x\xED\xB0\x80\xED\xA1\x80y")}) {
        const QString got = decodeCesu8(bad);
        // The neighbours must survive: an invalid sequence may not swallow the letter that follows
        // it.
        EXPECT_TRUE(got.startsWith(QLatin1Char('x')) && got.endsWith(QLatin1Char('y'))) << got.toStdString();
        EXPECT_TRUE(got.contains(QChar(0xFFFD)));
        EXPECT_FALSE(got.contains(kExtB));
        // A lone surrogate left in the string could not be encoded as UTF-8 when the text is
        // saved, so U+FFFD has to stand in its place.
        for (const QChar ch : got)
            EXPECT_FALSE(ch.isSurrogate());
    }
}

TEST(DocxParagraphs, TextOfTheReaderOnly)
{
    struct Case {
        const char* name;
        QByteArray body;
        QStringList lines;
    };
    // Some expectations are easy to misread. The text box paragraph closes before the paragraph
    // around it, so its line comes first and the outer one adds an empty line. 4294967296 is 2^32,
    // which becomes 0 in 32-bit arithmetic, and counts as a NUL here. "&#x;" and "&#X0;" are not
    // valid references and stay as text.
    const Case cases[] = {
        {"paragraphs are lines", "<w:p><w:r><w:t>第一段</w:t></w:r></w:p><w:p><w:r><w:t>第二</w:t></w:r>"
                                 "<w:r><w:t>段</w:t></w:r></w:p>",
         {QStringLiteral("第一段"), QStringLiteral("第二段")}},
        {"empty paragraph is an empty line", "<w:p/><w:p><w:r><w:t>a</w:t></w:r></w:p>", {QString(), QStringLiteral("a")}},
        {"a run starting with U+FEFF keeps it", "<w:p><w:r><w:t>a</w:t><w:t>\xEF\xBB\xBF" "b</w:t></w:r></w:p>",
         {QStringLiteral("a\uFEFFb")}},
        {"tab stops of the paragraph properties are no tabs",
         "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:b/></w:rPr></w:pPr>"
         "<w:r><w:t>a</w:t></w:r><w:r><w:tab/><w:t>b</w:t></w:r></w:p>",
         {QStringLiteral("a\tb")}},
        {"deleted text is left out",
         "<w:p><w:r><w:t>保留</w:t></w:r><w:del w:id=\"1\"><w:r><w:delText>删掉</w:delText></w:r></w:del></w:p>",
         {QStringLiteral("保留")}},
        {"field code left out, its result kept",
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>3</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
         {QStringLiteral("3")}},
        {"alternate content once",
         "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>"
         "<w:p><w:r><w:t>框</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback>"
         "<w:pict><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback>"
         "</mc:AlternateContent></w:r></w:p>",
         {QStringLiteral("框"), QString()}},
        {"line break splits the line", "<w:p><w:r><w:t>上</w:t><w:br/><w:t>下</w:t></w:r></w:p>",
         {QStringLiteral("上"), QStringLiteral("下")}},
        {"blanks kept", "<w:p><w:r><w:t xml:space=\"preserve\">  两个空格 </w:t></w:r></w:p>",
         {QStringLiteral("  两个空格 ")}},
        {"a NUL written as a reference is a blank, the text after it kept",
         "<w:p><w:r><w:t>前&#0;后</w:t><w:t>a&#x0;b&#00;c&#x00000;d&#4294967296;e</w:t></w:r></w:p>",
         {QStringLiteral("前 后a b c d e")}},
        {"a NUL byte is a blank", QByteArrayLiteral("<w:p><w:r><w:t>a\0b</w:t></w:r></w:p>"), {QStringLiteral("a b")}},
        {"other references and a CDATA section as they are",
         "<w:p><w:r><w:t>&#65;&#x4e2d;&#x;&#X0;</w:t><w:t><![CDATA[&#0;]]></w:t></w:r></w:p>",
         {QStringLiteral("A中&#x;&#X0;&#0;")}},
    };
    for (const Case& c : cases) {
        QStringList lines;
        // An assertion rather than an expectation: after a failed parse the comparison of lines
        // would say nothing.
        ASSERT_TRUE(docxParagraphs(documentXmlBody(c.body), &lines)) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    QStringList lines;
    // Unclosed elements make the whole part fail; what lines holds afterwards is left open.
    EXPECT_FALSE(docxParagraphs("<w:document><w:body><w:p>", &lines));

    // The same in a part written as UTF-16.
    const QString utf16Part = QString::fromUtf8(documentXmlBody("<w:p><w:r><w:t>前&#0;后</w:t></w:r></w:p>"))
                                  .replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    // FF FE is the little-endian byte-order mark, so this fits a little-endian host, whose memory
    // layout utf16() exposes. size() counts 16-bit units, hence the factor 2. The declaration
    // inside was changed to UTF-16 to agree with the bytes.
    const QByteArray utf16 = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(utf16Part.utf16()),
                                                                   utf16Part.size() * 2);
    ASSERT_TRUE(docxParagraphs(utf16, &lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("前 后")});
}

// googletest builds a new fixture for each test, so files and program settings don't carry over,
// and m_dir deletes its folder when the test ends.
class ImportFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    DocumentImporter m_importer;
};

TEST_F(ImportFiles, WordDocumentThroughCatdoc)
{
    ASSERT_FALSE(m_importer.catdocProgram().isEmpty()) << "catdoc is not installed";
    // The character beyond the BMP is there because catdoc emits it as a surrogate pair, which
    // takes the text through the CESU-8 decoding as well.
    const QStringList paragraphs{QStringLiteral("第一段：今天天气很好。"), QStringLiteral("Second 段落 ") + kExtB,
                                 QStringLiteral("乾隆通知学校")};
    const QString doc = path(QStringLiteral("通知.doc"));
    ASSERT_TRUE(writeFile(doc, makeWord97(paragraphs)));
    // Taken after the document is written, so a difference later can only come from the import.
    const QStringList before = folderListing(m_dir.path());

    const ImportResult r = m_importer.importFile(doc);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lines, paragraphs);
    // Nothing was written beside the document.
    EXPECT_EQ(folderListing(m_dir.path()), before);
}

TEST_F(ImportFiles, DamagedWordDocumentsFail)
{
    QByteArray randomBytes(3000, '\0');
    // A fixed formula gives the same bytes on each run: 13 for i = 0, then (7919 + 13) % 251 = 151
    // for i = 1. The largest product, 2999 * 7919, still fits an int.
    for (int i = 0; i < randomBytes.size(); ++i)
        randomBytes[i] = char((i * 7919 + 13) % 251);
    const QByteArray word = makeWord97({QStringLiteral("正文")});
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The cases fail at different depths: some are no compound file at all, the one cut at 1500
    // bytes still has its signature and 512-byte header, and the last is complete but names its
    // stream Workbook.
    const Case cases[] = {
        {"random bytes", randomBytes},
        {"text file named .doc", QStringLiteral("只是文本\r\n").toUtf8()},
        {"empty file", QByteArray()},
        {"compound file cut short", word.left(1500)},
        {"compound file without a Word stream", makeWord97({QStringLiteral("正文")}, QStringLiteral("Workbook"))},
    };
    for (const Case& c : cases) {
        const QString doc = path(QStringLiteral("damaged.doc"));
        ASSERT_TRUE(writeFile(doc, c.bytes));
        const ImportResult r = m_importer.importFile(doc);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.lines.isEmpty()) << c.name;
        EXPECT_EQ(fileBytes(doc), c.bytes) << c.name << ": the document was changed";
    }
    EXPECT_FALSE(m_importer.importFile(path(QStringLiteral("missing.doc"))).ok);

    // The same bytes that were cut short above, now whole, so the missing converter is the reason
    // for the failure. This comes last because the program stays unset from here on.
    ASSERT_TRUE(writeFile(path(QStringLiteral("good.doc")), word));
    m_importer.setCatdocProgram(QString());
    EXPECT_FALSE(m_importer.importFile(path(QStringLiteral("good.doc"))).ok) << "without catdoc";
}

TEST_F(ImportFiles, DocxReadNatively)
{
    const QString docx = path(QStringLiteral("报告.DOCX"));
    // Markup characters and a character outside the BMP must come back as plain text, and the
    // upper-case extension must still select the docx reader.
    ASSERT_TRUE(writeDocx(docx, documentXml({QStringLiteral("标题 & <符号>"), QStringLiteral("正文") + kExtB})));
    ImportResult r = m_importer.importFile(docx);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lines, (QStringList{QStringLiteral("标题 & <符号>"), QStringLiteral("正文") + kExtB}));

    ASSERT_TRUE(writeDocx(docx, QByteArray(), false));
    EXPECT_FALSE(m_importer.importFile(docx).ok) << "zip without word/document.xml";
    ASSERT_TRUE(writeDocx(docx, "<w:document><w:body>"));
    EXPECT_FALSE(m_importer.importFile(docx).ok) << "malformed document.xml";
    // The content starts with a zip signature, so looking at the first four bytes is not enough to
    // reject it.
    ASSERT_TRUE(writeFile(docx, "PK\x03\x04 not really"));
    EXPECT_FALSE(m_importer.importFile(docx).ok) << "not a zip";
}

// Hostile .docx files: elements nested deeper than any stack, and a part that unpacks to far more than
// it takes in the zip. Neither may crash or eat the memory; the bomb is refused.
TEST_F(ImportFiles, HostileDocx)
{
    const QString docx = path(QStringLiteral("hostile.docx"));
    constexpr int kDepth = 100000;
    QByteArray nested = "<w:p><w:r><w:t>深</w:t></w:r></w:p>";
    // Recursion per element would need 100000 nested calls here. The wrappers carry no text of
    // their own, so exactly one line is expected.
    nested = QByteArray("<w:sdt>").repeated(kDepth) + nested + QByteArray("</w:sdt>").repeated(kDepth);
    ASSERT_TRUE(writeDocx(docx, documentXmlBody(nested)));
    ImportResult r = m_importer.importFile(docx);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("深")});

    // Here the paragraphs themselves are nested, all of them open at once before the first one
    // closes.
    const QByteArray paragraphs = QByteArray("<w:p>").repeated(kDepth) + QByteArray("</w:p>").repeated(kDepth);
    ASSERT_TRUE(writeDocx(docx, documentXmlBody(paragraphs)));
    r = m_importer.importFile(docx);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lines.size(), kDepth) << "each paragraph its line";

    // One letter repeated 40 MB long deflates to a tiny fraction, which the size check below
    // confirms before the import is judged.
    const QByteArray bomb =
        documentXmlBody("<w:p><w:r><w:t>" + QByteArray(40 * 1024 * 1024, 'a') + "</w:t></w:r></w:p>");
    ASSERT_TRUE(writeDocx(docx, bomb));
    EXPECT_LT(QFileInfo(docx).size(), 1024 * 1024);
    r = m_importer.importFile(docx);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.lines.isEmpty());
}

// A small file that declares a part of 120 MB, with a packed size to match the ratio, is cut short
// after the bytes it really has, and takes no memory for the size it declares.
TEST_F(ImportFiles, DeclaredSizeIsNotAllocated)
{
    const QString docx = path(QStringLiteral("declared.docx"));
    constexpr quint32 kDeclared = 120u * 1024u * 1024u;
    // kDeclared / 90 is 1398101 packed bytes, far more than a file below 4096 bytes can hold, so
    // the data must run out while the part is read.
    const QByteArray zip = docxDeclaring(docx, kDeclared, kDeclared / 90);
    ASSERT_FALSE(zip.isEmpty());
    ASSERT_LT(zip.size(), 4096);
    // Replaces the honest file that docxDeclaring left at the same path.
    ASSERT_TRUE(writeFile(docx, zip));
    const ImportResult r = m_importer.importFile(docx);
    EXPECT_FALSE(r.ok);
    // The exact message matters: it shows that the import ended because the data ran out and not
    // through some other refusal.
    EXPECT_EQ(r.error, QStringLiteral("word/document.xml is cut short"));
    EXPECT_TRUE(r.lines.isEmpty());

#if !LUMORA_ADDRESS_SPACE_LIMIT
    GTEST_SKIP() << "a sanitizer reserves address space beyond any limit set here";
#else
    // In a child limited to 48 MB more address space than it holds, the import still ends with its
    // message: an allocation of the declared size would fail there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child starts the test program anew and runs this test up to
    // here, so it has its own folder and file. 48 MB of headroom is well below the 120 MB
    // declared, yet leaves room for ordinary work.
    EXPECT_EXIT(importWithin(docx, 48 * 1024 * 1024), ::testing::ExitedWithCode(0), "cut short");
#endif
}

TEST_F(ImportFiles, TypesByExtensionAndTheOpenFilter)
{
    m_importer.setOfficeProgram(QString());
    struct Case {
        const char* path;
        DocumentType withoutOffice;
        DocumentType withOffice;
    };
    const Case cases[] = {
        {"/d/a.Txt", DocumentType::Text, DocumentType::Text},
        {"/d/b.DOC", DocumentType::Word97, DocumentType::Word97},
        {"/d/c.docx", DocumentType::WordXml, DocumentType::WordXml},
        {"/d/x.rtf", DocumentType::Other, DocumentType::Office},
        {"/d/y.ODT", DocumentType::Other, DocumentType::Office},
        {"/d/z.wps", DocumentType::Other, DocumentType::Office},
        {"/d.txt/noext", DocumentType::Other, DocumentType::Other},
        {"/d/a.txt.bak", DocumentType::Other, DocumentType::Other},
    };
    for (const Case& c : cases) {
        m_importer.setOfficeProgram(QString());
        EXPECT_EQ(m_importer.typeOf(QString::fromUtf8(c.path)), c.withoutOffice) << c.path;
        m_importer.setOfficeProgram(QStringLiteral("/usr/bin/soffice"));
        EXPECT_EQ(m_importer.typeOf(QString::fromUtf8(c.path)), c.withOffice) << c.path;
    }
    m_importer.setOfficeProgram(QString());
    EXPECT_EQ(m_importer.openFilter(), QStringLiteral("所有支持的文件(*.txt *.doc *.docx);;文本文件(*.txt);;Word文件(*.doc);;"
                                                      "Word文件(*.docx)"));
    m_importer.setOfficeProgram(QStringLiteral("/usr/bin/soffice"));
    EXPECT_TRUE(m_importer.openFilter().startsWith(QStringLiteral("所有支持的文件(*.txt *.doc *.docx *.odt *.rtf *.wps);;"
                                                                  "文本文件(*.txt);;Word文件(*.doc);;")));
    for (const char* ext : {"*.odt", "*.rtf", "*.wps"})
        EXPECT_TRUE(m_importer.openFilter().contains(QLatin1String(ext))) << ext;
}

// LibreOffice is not installed here: a stand-in program with its command line checks that the import
// gives it one argument per item, a private profile and a private output folder, and reads what it
// writes there.
class OfficeImport : public ImportFiles {
protected:
    void SetUp() override
    {
        // The log and the script live beside the docs folder, not in it, so they don't disturb the
        // listings taken of m_docs.
        m_log = path(QStringLiteral("args.log"));
        m_docs = path(QStringLiteral("docs"));
        ASSERT_TRUE(QDir().mkpath(m_docs));
    }

    // The script writes each argument on a line of its own and then runs body. The for loop leaves
    // the positional parameters alone, so body can still shift through them. Each start truncates
    // the log, which therefore holds the last run only.
    QString fakeOffice(const QByteArray& body)
    {
        const QString script = path(QStringLiteral("soffice"));
        const QByteArray text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                QFile::encodeName(m_log) + "'\n" + body;
        EXPECT_TRUE(writeFile(script, text));
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    QString m_log;
    QString m_docs;
};

TEST_F(OfficeImport, NulIsABlank)
{
    // The loop shifts until one argument is left, the source file, and remembers the one after
    // --outdir on its way. The doubled backslashes reach the shell's printf as octal escapes: 357
    // 273 277 is the byte-order mark EF BB BF, and 000 the NUL.
    m_importer.setOfficeProgram(fakeOffice(
        "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
        "base=$(basename \"$1\"); base=${base%.*}\n"
        "printf '\\357\\273\\277前\\000后\\r\\n' > \"$out/$base.txt\"\n"));
    const QString odt = m_docs + QStringLiteral("/nul.odt");
    ASSERT_TRUE(writeFile(odt, "PK fake odt"));
    const ImportResult r = m_importer.importFile(odt);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("前 后")});
}

TEST_F(OfficeImport, ConvertsInAPrivateFolder)
{
    // Writes the text into --outdir as LibreOffice does: <base name>.txt, UTF-8 with a byte-order mark.
    m_importer.setOfficeProgram(fakeOffice(
        "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
        "base=$(basename \"$1\"); base=${base%.*}\n"
        "printf '\\357\\273\\277第一行\\r\\n第二行\\r\\n' > \"$out/$base.txt\"\n"));
    // The blank and the Chinese characters in the name show that the path arrives as one argument,
    // unsplit and correctly encoded.
    const QString odt = m_docs + QStringLiteral("/会议 记录.odt");
    ASSERT_TRUE(writeFile(odt, "PK fake odt"));
    const QStringList before = folderListing(m_docs);

    const ImportResult r = m_importer.importFile(odt);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lines, (QStringList{QStringLiteral("第一行"), QStringLiteral("第二行")}));
    EXPECT_EQ(folderListing(m_docs), before);

    const QStringList args = QString::fromUtf8(fileBytes(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Guards the indexing below, and a path split at its blank would raise the count.
    ASSERT_EQ(args.size(), 8) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(args[0].startsWith(QStringLiteral("-env:UserInstallation=file:///")));
    EXPECT_TRUE(args.contains(QStringLiteral("--headless")));
    // If the option were missing, indexOf would give -1 and the comparison would look at args[0],
    // the profile setting, and fail.
    EXPECT_EQ(args[args.indexOf(QStringLiteral("--convert-to")) + 1], QStringLiteral("txt:Text (encoded):UTF8"));
    EXPECT_EQ(args.last(), odt);
    const QString outDir = args[args.indexOf(QStringLiteral("--outdir")) + 1];
    EXPECT_FALSE(outDir.startsWith(m_docs));
    // The converted text was read from this folder, so it existed during the run and must be gone
    // once importFile has returned.
    EXPECT_FALSE(QFileInfo::exists(outDir)) << "the private folder is removed afterwards";
}

TEST_F(OfficeImport, FailuresOfTheConverter)
{
    const QString rtf = m_docs + QStringLiteral("/x.rtf");
    ASSERT_TRUE(writeFile(rtf, "{\\rtf1 x}"));
    m_importer.setOfficeProgram(fakeOffice("exit 1\n"));
    EXPECT_FALSE(m_importer.importFile(rtf).ok) << "non-zero exit";
    // Exit code 0 alone is no success: the text file has to be there too.
    m_importer.setOfficeProgram(fakeOffice("exit 0\n"));
    EXPECT_FALSE(m_importer.importFile(rtf).ok) << "no text written";
    m_importer.setOfficeProgram(path(QStringLiteral("no-such-program")));
    // Calls the office conversion directly, so the outcome doesn't hang on which type importFile
    // would pick for the file.
    EXPECT_FALSE(m_importer.importWithOffice(rtf).ok) << "program missing";
    EXPECT_EQ(fileBytes(rtf), QByteArray("{\\rtf1 x}"));
}
