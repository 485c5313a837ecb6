#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::text {

/** What a text without a byte-order mark was taken for by guessUnmarkedText(). */
enum class UnmarkedEncoding {
    Usual,   ///< none of the others: the text files' own rules (UTF-8, else GB18030) hold
    Utf16Le, ///< UTF-16 little-endian without its byte-order mark
    Utf16Be, ///< UTF-16 big-endian without its byte-order mark
    Big5,    ///< Big5 (traditional Chinese), which GB18030 would read as other characters
};

/**
 * The encoding of a text file that carries no byte-order mark, where the usual rules go wrong: UTF-16
 * when the bytes read as UTF-16 (one order) without an error and nearly every character is one a
 * Chinese or Latin text holds (a zero byte, which no 8-bit text holds, makes short Latin texts count);
 * Big5 when the bytes are not UTF-8, read as Big5 without an error or a private-use character, while
 * GB18030 reads them with private-use characters (Big5's punctuation) or with many characters outside
 * GB2312. Looks at the first 64 KiB.
 */
UnmarkedEncoding guessUnmarkedText(const QByteArray& bytes);

/** bytes decoded as encoding (Usual: by the text files' rules), line ends as '\n'. */
QString decodeUnmarked(const QByteArray& bytes, UnmarkedEncoding encoding);

/** A short name for messages: "UTF-16 LE", "UTF-16 BE", "Big5"; empty for Usual. */
QString unmarkedName(UnmarkedEncoding encoding);

} // namespace lumora::text
