#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVector>

namespace lumora::text {

// Lengths and offsets in bytes count the exact GB18030 encoding of each character: 1 byte for ASCII,
// 2 bytes for what GBK has, 4 bytes for what GBK lacks (CJK Extension A, U+9FA6 and up, many symbols,
// every character beyond the BMP). Positions in a QString are UTF-16 units; a surrogate pair is one
// character of 4 bytes.

/**
 * The GB18030 byte length of the code point c (1, 2 or 4). A lone surrogate code point (U+D800..U+DFFF),
 * which has no encoding, counts 1: the encoder writes one substitute byte for it. Code points above
 * U+10FFFF count 1 as well. Never fails.
 */
int gbLength(char32_t c);

/**
 * The GB18030 byte length of s: the sum of its characters, a surrogate pair counting 4 and a lone
 * surrogate 1. Returns INT_MAX when the length does not fit an int (a string of more than 500 million
 * units); use gbOffset() for a 64-bit count.
 */
int gbLength(QStringView s);

/**
 * The number of GB18030 bytes before the UTF-16 position utf16Pos of text (0 for a position <= 0; the
 * length of the whole text for a position >= its size). A position that falls between the two halves
 * of a surrogate pair counts the whole pair. O(utf16Pos).
 */
qint64 gbOffset(QStringView text, qsizetype utf16Pos);

/**
 * The UTF-16 position of the character that starts at or contains the GB18030 byte offset bytes of
 * text: never a position inside a surrogate pair. 0 for bytes <= 0; text.size() for an offset at or
 * beyond the end. O(result).
 */
qsizetype utf16PosForGbOffset(QStringView text, qint64 bytes);

/**
 * How many UTF-16 units of s form the longest prefix of at most maxBytes GB18030 bytes without cutting
 * a character (a surrogate pair is never split). 0 when maxBytes <= 0 or the first character is longer
 * than maxBytes. O(result).
 */
qsizetype prefixForBytes(QStringView s, int maxBytes);

/**
 * Byte offsets of one text, indexed for repeated conversions between UTF-16 positions and GB18030
 * offsets on a large text (the bookmark, the find windows): each lookup scans at most one block of
 * kBlock units. The index holds a view of the text: the text must outlive it and stay unchanged.
 */
class GbIndex {
public:
    static constexpr qsizetype kBlock = 4096;

    explicit GbIndex(QStringView text);
    /** As gbOffset(text, utf16Pos). */
    qint64 offset(qsizetype utf16Pos) const;
    /** As utf16PosForGbOffset(text, bytes). */
    qsizetype position(qint64 bytes) const;
    /** The GB18030 length of the whole text. */
    qint64 totalBytes() const { return m_total; }

private:
    QStringView m_text;
    // m_blockStart[i]: bytes before unit i * kBlock (moved forward past a pair cut by the block border).
    QVector<qint64> m_blockStart;
    QVector<qsizetype> m_blockUnit;
    qint64 m_total = 0;
};

/** True when s is empty or holds only characters with codes 0 to 32. */
bool isBlank(QStringView s);

/**
 * Every UTF-16 unit u of s made f(u). The units go through in runs of a fixed length, which the compiler does
 * 8 or 16 units at a time when f has no branch: on 10 MB of text about 2 ms, against 5 to 10 ms for a loop
 * that looks at one unit at a time (QString::replace).
 */
template <typename F>
void mapUnits(QString& s, F f)
{
    auto* p = reinterpret_cast<char16_t*>(s.data());
    const qsizetype n = s.size();
    constexpr qsizetype kRun = 32;
    qsizetype i = 0;
    for (; i + kRun <= n; i += kRun) {
        for (qsizetype k = 0; k < kRun; ++k)
            p[i + k] = f(p[i + k]);
    }
    for (; i < n; ++i)
        p[i] = f(p[i]);
}

/** How a text file is encoded. */
enum class Encoding {
    Utf8,    ///< UTF-8 without a byte-order mark (new files)
    Utf8Bom, ///< UTF-8 starting with the byte-order mark EF BB BF
    Gb18030, ///< GB18030, of which GBK is a part
    Utf16Le, ///< UTF-16 little-endian starting with its byte-order mark FF FE
    Utf16Be, ///< UTF-16 big-endian starting with its byte-order mark FE FF
};

/** A short name of the encoding for the window that shows it: "UTF-8", "UTF-8 BOM", "GB18030", "UTF-16 LE" or "UTF-16 BE". */
QString encodingName(Encoding encoding);

/** A text file as read by readTextFile(). */
struct TextFile {
    bool ok = false;
    QString text;                      ///< with '\n' for every line end
    Encoding encoding = Encoding::Utf8; ///< the encoding the file was read in, to write it back so
    QByteArray bytes;                  ///< the file's bytes, to reopen it as another encoding
    QString error;                     ///< why the file could not be read, when !ok
    bool lossy = false;                ///< some bytes are not valid in the encoding and became U+FFFD
};

/**
 * True when bytes are strictly valid UTF-8: no overlong forms, no encoded surrogates, nothing beyond
 * U+10FFFF, no cut sequence at the end. An empty array is valid.
 */
bool isValidUtf8(QByteArrayView bytes);

/**
 * The encoding readTextFile() chooses for bytes: Utf8Bom when they start with EF BB BF, else Utf8 when
 * they are strictly valid UTF-8 (pure ASCII and an empty file included), else Gb18030. A short GBK text
 * may be valid UTF-8 by chance (乾隆 is C7 AC C2 A1): it is then taken as UTF-8, and the document window
 * offers to reopen it as GB18030.
 */
Encoding detectEncoding(QByteArrayView bytes);

/**
 * The encoding readTextFile() chooses for a document: UTF-16 by its byte-order mark; Utf8Bom by EF BB BF;
 * else Utf8 when the bytes are strictly valid UTF-8, unless what that decoding yields is no text a
 * Chinese user writes while GB18030 reads the same bytes cleanly: a short GBK text is often valid UTF-8
 * by chance (通知 reads as a combining mark and a Hebrew accent, 乾隆 as Ǭ¡, 学校 as ѧУ). Such a decoding
 * holds only characters below U+0800 and among them a C1 control, a combining mark that follows no
 * letter, or a character of a script GBK lacks (Hebrew, Arabic, Armenian, IPA, Latin Extended-B beyond
 * the pinyin letters, Cyrillic and Greek beyond their basic letters). Everything else: Gb18030.
 */
Encoding detectTextEncoding(QByteArrayView bytes);

/** True when bytes decode as enc without a single invalid sequence (after its byte-order mark). */
bool decodesCleanly(QByteArrayView bytes, Encoding enc);

/**
 * bytes decoded as enc (a BOM at the start is dropped whatever enc says), with the line ends CR LF,
 * LF and CR all turned into '\n'. Bytes that are not valid in enc become U+FFFD. Never fails.
 */
QString decodeAs(const QByteArray& bytes, Encoding enc);

/**
 * Reads the file at path: detectTextEncoding() chooses the encoding, decodeAs() the text; lossy tells
 * that some bytes were not valid in it. Fails (ok false,
 * error set to the system's reason) only when the file cannot be opened or read.
 */
TextFile readTextFile(const QString& path);

/**
 * text as the bytes writeTextFile() writes: every line followed by CR LF, the last one included. A line
 * ends at '\n', CR LF or CR; a line end at the very end of the text ends the last line and starts no
 * further one, so "a" and "a\n" both give "a\r\n", "a\n\n" gives "a\r\n\r\n" and the empty text gives no
 * bytes at all. Utf8Bom puts EF BB BF in front (also before an empty text), the UTF-16 encodings their
 * byte-order mark.
 */
QByteArray encodeText(const QString& text, Encoding enc);

/**
 * Writes bytes to path through a temporary file in the same folder that replaces the old file only once
 * every byte has been written, so a crash, a full disk or a short write leaves the old file as it was.
 * Returns false, with the reason in *error when error is given, when the temporary file cannot be
 * created, written in full or renamed.
 */
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

/**
 * Writes encodeText(text, enc) to path through a temporary file in the same folder that replaces the
 * old file only once it is complete, so a crash or a full disk leaves the old file as it was. Returns
 * false, with the reason in *error when error is given, when the temporary file cannot be created,
 * written or renamed.
 */
bool writeTextFile(const QString& path, const QString& text, Encoding enc, QString* error = nullptr);

} // namespace lumora::text
