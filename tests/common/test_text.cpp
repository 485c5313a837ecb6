#include "common/text.h"

#include "../settings/writefailure.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumora;
using text::Encoding;
using lumora::test::fileBytes;
using lumora::test::writeFile;

namespace {

// The reference the counted lengths are held to. A fresh encoder for each call means that no
// state, such as half of a surrogate pair, carries over to the next string.
QByteArray gb(const QString& s)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(s);
}

QString fromCodePoint(char32_t c) { return QString::fromUcs4(&c, 1); }

std::string show(const QString& s) { return s.toStdString(); }

// A QStringEncoder made without flags writes no byte-order mark, so the cases below put FF FE or
// FE FF in front themselves.
QByteArray utf16(const QString& s, bool bigEndian)
{
    QStringEncoder encoder(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE);
    return encoder.encode(s);
}

// A text mixing ASCII, GBK characters, characters GBK lacks, symbols and pairs beyond the BMP.
QString mixedText(int units, quint32 seed)
{
    static const char32_t kPool[] = {U'a',     U' ',     U'\n',    U'中',    U'文',    U'，',    U'。',
                                     U'\u3400', U'\u4DB5', U'\u9FA5', U'\u9FA6', U'\u9FFF', U'€',     U'\u2603',
                                     U'\U00020000', U'\U0001F600', U'\uE000', U'\uFFFF', U'·',     U'①'};
    QRandomGenerator rng(seed);
    QString s;
    // A character beyond the BMP adds two units, so the result can be one unit longer than asked;
    // the tests go by size().
    while (s.size() < units)
        s += fromCodePoint(kPool[rng.bounded(int(std::size(kPool)))]);
    return s;
}

} // namespace

TEST(GbLength, KnownCharactersHaveTheirGb18030Length)
{
    struct Case {
        const char* what;
        char32_t c;
        int length;
    };
    const Case cases[] = {
        {"ASCII letter", U'A', 1},
        {"NUL", U'\0', 1},
        {"GBK character 中", U'中', 2},
        {"last GBK unified ideograph U+9FA5", U'\u9FA5', 2},
        {"U+9FA6, first one GBK lacks", U'\u9FA6', 4},
        {"Extension A U+3400", U'\u3400', 4},
        {"Extension A U+4DB5", U'\u4DB5', 4},
        {"beyond the BMP U+20000", U'\U00020000', 4},
        {"emoji U+1F600", U'\U0001F600', 4},
        {"euro sign (A2E3 in GB18030)", U'€', 2},
        {"circled digit one", U'①', 2},
        {"snowman, not in GBK", U'\u2603', 4},
        {"U+0080, not in GBK", U'\u0080', 4},
        {"fullwidth comma", U'，', 2},
        {"U+FFFF", U'\uFFFF', 4},
        {"lone surrogate", char32_t(0xDC00), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::gbLength(c.c), c.length);
        // A lone surrogate is no character and has no GB18030 encoding to compare with, so just
        // the counted length of 1 is checked.
        if (c.c < 0xD800 || c.c > 0xDFFF) {
            EXPECT_EQ(gb(fromCodePoint(c.c)).size(), c.length) << "the encoder disagrees with the case";
        }
    }
}

TEST(GbLength, EveryBmpCharacterMatchesTheEncoder)
{
    int mismatches = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Surrogate codes are left out because alone they have no encoding; 65536 - 2048 = 63488
        // characters are compared.
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const qsizetype expected = gb(QString(QChar(char16_t(c)))).size();
        // The counter rises only on a mismatch, as && skips it otherwise; the first five are
        // listed and the rest just counted.
        if (text::gbLength(c) != expected && ++mismatches <= 5)
            ADD_FAILURE() << "U+" << std::hex << unsigned(c) << ": " << text::gbLength(c) << " != " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(GbLength, StringLengthIsTheEncodedSizeWithPairsAsFour)
{
    const QString mixed = mixedText(5000, 7);
    EXPECT_EQ(text::gbLength(mixed), gb(mixed).size());
    EXPECT_EQ(text::gbLength(QStringView()), 0);
    EXPECT_EQ(text::gbLength(QString::fromUtf8("a中𠀀㐀b")), 1 + 2 + 4 + 4 + 1);
    // A pair cut by the end of the view leaves a lone high surrogate of one byte.
    EXPECT_EQ(text::gbLength(QStringView(QString::fromUtf8("a𠀀")).first(2)), 2);
}

// a(1) 中(2) 𠀀(4, units 2-3) 㐀(4) b(1): unit positions 0 1 2 [3] 4 5 6, byte offsets 0 1 3 7 11 12.
const QString kFixture = QString::fromUtf8("a中𠀀㐀b");

TEST(GbOffsets, PositionToBytes)
{
    // Positions outside the text clamp to its ends. A position inside a pair counts the whole
    // pair: 3 gives 1 + 2 + 4 = 7, the same as 4.
    const std::pair<qsizetype, qint64> cases[] = {
        {-1, 0}, {0, 0}, {1, 1}, {2, 3}, {3, 7} /* between the halves: the whole pair */, {4, 7}, {5, 11},
        {6, 12}, {99, 12},
    };
    for (const auto& [pos, bytes] : cases)
        EXPECT_EQ(text::gbOffset(kFixture, pos), bytes) << "position " << pos;
}

TEST(GbOffsets, BytesToPositionNeverInsideACharacter)
{
    // An offset inside a character falls back to its start: 6 lies within the pair's bytes 3 to 6,
    // so it gives unit 2, where the pair begins.
    const std::pair<qint64, qsizetype> cases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {2, 1} /* inside 中 */, {3, 2}, {4, 2}, {6, 2} /* inside the pair */, {7, 4},
        {10, 4}, {11, 5}, {12, 6}, {100, 6},
    };
    for (const auto& [bytes, pos] : cases)
        EXPECT_EQ(text::utf16PosForGbOffset(kFixture, bytes), pos) << "offset " << bytes;
}

TEST(GbOffsets, LongestPrefixWithinBytes)
{
    // The same rounding down, for a byte limit: 10 bytes hold a, 中 and the pair (7 bytes), and the
    // next character's 4 do not fit, so the prefix is 4 units.
    const std::pair<int, qsizetype> cases[] = {
        {-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2} /* the pair does not fit */, {7, 4}, {10, 4}, {11, 5},
        {12, 6}, {1000, 6},
    };
    for (const auto& [maxBytes, units] : cases)
        EXPECT_EQ(text::prefixForBytes(kFixture, maxBytes), units) << "max " << maxBytes;
    // A result of 0 is possible for a text that is not empty, so a caller stepping through by
    // prefixes must move on by itself.
    EXPECT_EQ(text::prefixForBytes(QString::fromUtf8("𠀀a"), 3), 0);
    EXPECT_EQ(text::prefixForBytes(QStringView(), 10), 0);
}

TEST(GbOffsets, IndexAgreesWithTheDirectScanAcrossBlockBorders)
{
    // Three full blocks and a rest give borders inside the text and a last block that is not full.
    QString big = mixedText(int(text::GbIndex::kBlock) * 3 + 100, 11);
    // A surrogate pair straddling the first block border.
    big.replace(text::GbIndex::kBlock - 1, 2, QString::fromUtf8("𠀀"));
    ASSERT_TRUE(big.at(text::GbIndex::kBlock - 1).isHighSurrogate());
    const text::GbIndex index(big);
    EXPECT_EQ(index.totalBytes(), gb(big).size());
    for (qsizetype pos = -1; pos <= big.size() + 1; ++pos)
        ASSERT_EQ(index.offset(pos), text::gbOffset(big, pos)) << "position " << pos;
    // Going byte by byte also hits the offsets inside characters, where both must round down
    // alike.
    for (qint64 bytes = -1; bytes <= index.totalBytes() + 1; ++bytes)
        ASSERT_EQ(index.position(bytes), text::utf16PosForGbOffset(big, bytes)) << "offset " << bytes;
}

TEST(GbOffsets, PositionAndOffsetRoundTripAtCharacterStarts)
{
    const QString s = mixedText(3000, 3);
    for (qsizetype pos = 0; pos <= s.size(); ++pos) {
        // Between the halves of a pair there is no way back: in kFixture position 3 gives offset
        // 7, and 7 gives position 4.
        if (pos > 0 && pos < s.size() && s.at(pos).isLowSurrogate())
            continue;
        ASSERT_EQ(text::utf16PosForGbOffset(s, text::gbOffset(s, pos)), pos);
        ASSERT_EQ(text::prefixForBytes(s, int(text::gbOffset(s, pos))), pos);
    }
}

TEST(IsBlank, OnlyCodesUpTo32)
{
    // The limit is the code, not the Unicode class: 127 is a control character and U+3000 a space,
    // yet both count as text.
    const std::pair<QString, bool> cases[] = {
        {QString(), true},
        {QStringLiteral(" \t\r\n"), true},
        {QString(QChar(1)) + QChar(31) + QChar(32), true},
        {QStringLiteral(" a "), false},
        {QString(QChar(127)), false},
        {QString(QChar(0x3000)), false}, // the ideographic space is text
    };
    for (const auto& [s, blank] : cases)
        EXPECT_EQ(text::isBlank(s), blank) << show(s);
}

TEST(TextFiles, ReadingChoosesTheEncodingAndTurnsLineEndsIntoNewlines)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        Encoding encoding;
        QString text;
        // False where only the choice of encoding matters and the decoded text is left open.
        bool checkText = true;
    };
    const QString chinese = QString::fromUtf8("中文通知：请注意");
    // Literals with a zero byte carry an explicit length, as QByteArray would stop at the first
    // zero. In the last case the units after the mark are D83D, x and DC00; neither surrogate has
    // its partner, so each becomes U+FFFD.
    const Case cases[] = {
        {"empty file", QByteArray(), Encoding::Utf8, QString()},
        {"ASCII", "plain text", Encoding::Utf8, QStringLiteral("plain text")},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + chinese.toUtf8(), Encoding::Utf8Bom, chinese},
        {"valid UTF-8", chinese.toUtf8() + "\r\n", Encoding::Utf8, chinese + QLatin1Char('\n')},
        {"GB18030", gb(chinese), Encoding::Gb18030, chinese},
        {"GB18030 with four-byte characters", gb(QString::fromUtf8("中㐀𠀀龦")), Encoding::Gb18030,
         QString::fromUtf8("中㐀𠀀龦")},
        // GBK 乾隆 is C7 AC C2 A1, valid UTF-8 for "Ǭ¡", which no Chinese text holds.
        {"short GBK text that is valid UTF-8", gb(QString::fromUtf8("乾隆")), Encoding::Gb18030,
         QString::fromUtf8("乾隆")},
        {"UTF-16 LE with its mark", QByteArray("\xFF\xFE") + utf16(QStringLiteral("通知\r\na"), false),
         Encoding::Utf16Le, QStringLiteral("通知\na")},
        {"UTF-16 BE with its mark", QByteArray("\xFE\xFF") + utf16(QStringLiteral("通知"), true), Encoding::Utf16Be,
         QStringLiteral("通知")},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", Encoding::Gb18030, QString(), false},
        {"CR LF, LF and CR", "a\r\nb\nc\rd\r\r\ne\n\r", Encoding::Utf8, QStringLiteral("a\nb\nc\nd\n\ne\n\n")},
        // Only the first mark is the file's; a second one is a character of the text (U+FEFF).
        {"UTF-8: a second mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", Encoding::Utf8Bom, QStringLiteral("\uFEFFx")},
        {"UTF-16 LE: a second mark is text", QByteArray("\xFF\xFE\xFF\xFEx\0", 6), Encoding::Utf16Le,
         QStringLiteral("\uFEFFx")},
        {"UTF-16 BE: a second mark is text", QByteArray("\xFE\xFF\xFE\xFF\0x", 6), Encoding::Utf16Be,
         QStringLiteral("\uFEFFx")},
        {"UTF-16: a lone surrogate is invalid", QByteArray("\xFF\xFE\x3D\xD8x\0\x00\xDC", 8), Encoding::Utf16Le,
         QStringLiteral("\uFFFDx\uFFFD")},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        const text::TextFile file = text::readTextFile(path);
        ASSERT_TRUE(file.ok) << show(file.error);
        EXPECT_EQ(file.encoding, c.encoding);
        // The bytes are kept as read, with mark and line ends, while text has lost the mark and
        // has its line ends turned into newlines.
        EXPECT_EQ(file.bytes, c.bytes);
        if (c.checkText) {
            EXPECT_EQ(show(file.text), show(c.text));
        }
    }
    // A lone surrogate is what the reader must warn of before a save replaces it.
    EXPECT_FALSE(text::decodesCleanly(QByteArray("\xFF\xFE\x3D\xD8x\0", 6), Encoding::Utf16Le));
    // D83D followed by DC00 is a proper pair, U+1F400, so here the same high half decodes without
    // loss.
    EXPECT_TRUE(text::decodesCleanly(QByteArray("\xFF\xFE\x3D\xD8\x00\xDC", 6), Encoding::Utf16Le));
}

// Which encoding a document is read in: a short GBK text that happens to be valid UTF-8 is told from
// real UTF-8 by what each decoding yields.
TEST(TextFiles, GbkThatIsValidUtf8)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        Encoding encoding;
    };
    // Validity alone cannot decide here. 通知 in GBK is CD A8 D6 AA, which as UTF-8 reads U+0368 and
    // U+05AA: a combining mark with no letter before it, then a Hebrew accent with no Hebrew
    // letter. The UTF-8 cases hold Latin, Cyrillic, Greek and Hebrew text that must not be
    // mistaken for GBK.
    const Case cases[] = {
        {"通知 in GBK: a combining mark first, a Hebrew accent", gb(QStringLiteral("通知")), Encoding::Gb18030},
        {"乾隆 in GBK: Latin Extended-B", gb(QStringLiteral("乾隆")), Encoding::Gb18030},
        {"学校 in GBK: Cyrillic beyond the basic letters", gb(QStringLiteral("学校")), Encoding::Gb18030},
        {"Chinese in UTF-8", QStringLiteral("通知乾隆学校").toUtf8(), Encoding::Utf8},
        {"café in UTF-8", QStringLiteral("café").toUtf8(), Encoding::Utf8},
        {"pinyin with tone marks in UTF-8", QStringLiteral("nǚ lǜ Tōngzhī").toUtf8(), Encoding::Utf8},
        {"Russian in UTF-8", QStringLiteral("Привет").toUtf8(), Encoding::Utf8},
        {"Greek in UTF-8", QStringLiteral("αβγ ΔΕ").toUtf8(), Encoding::Utf8},
        {"a combining accent after a letter in UTF-8", QStringLiteral("e\u0301").toUtf8(), Encoding::Utf8},
        {"Hebrew with Chinese in UTF-8 stays UTF-8", QStringLiteral("中文 שלום").toUtf8(), Encoding::Utf8},
        {"ASCII", QByteArray("notice"), Encoding::Utf8},
        {"Latin-1 café is neither: GB18030", QByteArray("caf\xE9"), Encoding::Gb18030},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::detectTextEncoding(c.bytes), c.encoding) << c.what;
}

TEST(TextFiles, LossyReadsAreTold)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    struct Case {
        const char* what;
        QByteArray bytes;
        bool lossy;
    };
    // E9 would open a longer GB18030 sequence, but the carriage return cannot continue it. In the
    // last case the 5 bytes are the mark, one whole unit and half of another; the literal is split
    // in two because the hex escape would otherwise take in the a as a digit.
    const Case cases[] = {
        {"Latin-1 café", QByteArray("caf\xE9\r\n"), true},
        {"GB18030", gb(QStringLiteral("通知㐀")), false},
        {"UTF-8", QStringLiteral("通知").toUtf8(), false},
        {"UTF-16 cut in the middle of a unit", QByteArray("\xFF\xFE" "a\0b", 5), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(path, c.bytes));
        const text::TextFile file = text::readTextFile(path);
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(file.lossy, c.lossy) << c.what;
    }
}

TEST(TextFiles, ReopeningAsTheOtherEncoding)
{
    const QByteArray bytes = gb(QString::fromUtf8("乾隆\r\n通知"));
    // detectEncoding answers UTF-8 because these GBK bytes happen to be valid UTF-8; decoding them
    // as GB18030 then gives the Chinese text.
    EXPECT_EQ(text::detectEncoding(bytes), Encoding::Utf8);
    EXPECT_EQ(show(text::decodeAs(bytes, Encoding::Gb18030)), "乾隆\n通知");
    EXPECT_EQ(show(text::decodeAs(QByteArray("\xEF\xBB\xBFx\ry"), Encoding::Utf8)), "x\ny");
    EXPECT_EQ(show(text::decodeAs(QByteArray("\xEF\xBB\xBFx"), Encoding::Gb18030)), "x") << "the BOM is dropped";
}

TEST(TextFiles, ReadingAMissingFileOrAFolderFails)
{
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath(QStringLiteral("missing.txt")), dir.path()}) {
        const text::TextFile file = text::readTextFile(path);
        EXPECT_FALSE(file.ok) << show(path);
        EXPECT_FALSE(file.error.isEmpty());
    }
}

TEST(TextFiles, WritingEndsEveryLineWithCrLf)
{
    // An ending is added only where the last line lacks one, so "a" with and without its newline
    // gives the same bytes, and empty text stays empty instead of becoming one blank line. CR LF,
    // CR and LF in the input all come out as CR LF.
    const std::pair<QString, QByteArray> cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("a"), "a\r\n"},
        {QStringLiteral("a\n"), "a\r\n"},
        {QStringLiteral("a\n\n"), "a\r\n\r\n"},
        {QStringLiteral("\n"), "\r\n"},
        {QStringLiteral("a\nb"), "a\r\nb\r\n"},
        {QStringLiteral("a\r\nb\rc"), "a\r\nb\r\nc\r\n"},
    };
    for (const auto& [textIn, bytes] : cases)
        EXPECT_EQ(text::encodeText(textIn, Encoding::Utf8), bytes) << show(textIn);
    EXPECT_EQ(text::encodeText(QString(), Encoding::Utf8Bom), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(text::encodeText(QString::fromUtf8("中\n文"), Encoding::Gb18030), gb(QString::fromUtf8("中\r\n文\r\n")));
}

TEST(TextFiles, EachEncodingRoundTrips)
{
    const QString content = QString::fromUtf8("第一行，中文\n𠀀㐀 and ASCII\n\n最后一行");
    QTemporaryDir dir;
    for (const Encoding enc : {Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf16Le, Encoding::Utf16Be,
                               Encoding::Gb18030}) {
        SCOPED_TRACE(show(text::encodingName(enc)));
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        QString error;
        ASSERT_TRUE(text::writeTextFile(path, content, enc, &error)) << show(error);
        const text::TextFile back = text::readTextFile(path);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.encoding, enc);
        // The write ended the last line, so the text comes back one newline longer; from then on
        // it is stable, which the second write shows.
        EXPECT_EQ(show(back.text), show(content + QLatin1Char('\n')));
        // Writing what was read gives the same bytes again.
        ASSERT_TRUE(text::writeTextFile(path, back.text, back.encoding, &error));
        EXPECT_EQ(fileBytes(path), back.bytes);
    }
    // The file still holds the last encoding of the loop, so this check relies on GB18030 standing
    // at the end of the list.
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("out.txt"))), gb(QString(content).replace(
        QLatin1Char('\n'), QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

TEST(TextFiles, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    ASSERT_TRUE(writeFile(path, "old content\r\n"));
    {
        test::WriteFailure failure(dir.path());
        QString error;
        EXPECT_FALSE(text::writeTextFile(path, QStringLiteral("new and longer content"), Encoding::Utf8, &error))
            << failure.way();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(fileBytes(path), QByteArray("old content\r\n"));
    // Hidden is included because a leftover temporary file with a leading dot would not be listed
    // otherwise.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.txt")})
        << "no temporary file is left behind";

    QString error;
    EXPECT_FALSE(text::writeTextFile(path + QStringLiteral("/inside"), QStringLiteral("x"), Encoding::Utf8, &error))
        << "a file as the parent folder fails for root too";
    EXPECT_FALSE(error.isEmpty());
}

// A text file whose name is GBK bytes (an old archive) opens by the name as GB18030 reads it and by the
// one Qt gives (U+FFFD for the bytes it cannot read as UTF-8).
TEST(TextFile, NameThatIsNotUtf8Opens)
{
    QTemporaryDir dir;
    const QByteArray gbk = QStringEncoder("GB18030").encode(QStringLiteral("通知.txt"));
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + gbk;
    FILE* f = std::fopen(path.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    for (const QString& name : {QStringLiteral("通知.txt"), QString::fromUtf8(gbk)}) {
        SCOPED_TRACE(name.toStdString());
        const text::TextFile read = text::readTextFile(dir.filePath(name));
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.text, QStringLiteral("hello"));
    }
    EXPECT_FALSE(text::readTextFile(dir.filePath(QStringLiteral("别的.txt"))).ok) << "a name that is not there";
}
