// libFuzzer target for text decoding and the GB18030 positions: any bytes, read as the document reader
// chooses and as every encoding, must decode without a crash, and the positions of the text must agree:
// offsets grow with positions, a prefix within a byte count never passes it, the index gives the same
// offsets as the direct scan; a text written in an encoding reads back as itself.
#include "common/text.h"

#include <cstdint>
#include <cstdlib>

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const text::Encoding chosen = text::detectTextEncoding(bytes);
    if (chosen == text::Encoding::Utf8 && !text::isValidUtf8(bytes))
        std::abort();
    // Every encoding, the one chosen among them.
    for (const text::Encoding enc : {text::Encoding::Utf8, text::Encoding::Utf8Bom, text::Encoding::Gb18030,
                                     text::Encoding::Utf16Le, text::Encoding::Utf16Be}) {
        const QString t = text::decodeAs(bytes, enc);
        if (t.contains(QLatin1Char('\r')))
            std::abort(); // every line end is '\n'
        (void)text::decodesCleanly(bytes, enc);
        const qint64 total = text::gbOffset(t, t.size());
        const text::GbIndex index(t);
        if (index.totalBytes() != total)
            std::abort();
        // Each scan is linear: a fixed number of positions (spread out, and one the input picks), so that
        // an input costs linear time.
        const qsizetype n = t.size();
        qint64 last = 0;
        for (int k = 0; k <= 4; ++k) {
            const qsizetype i = k <= 3 ? n * k / 3 : qsizetype(size % std::size_t(n + 1));
            const qint64 off = text::gbOffset(t, i);
            if ((k <= 3 && off < last) || off > total || index.offset(i) != off)
                std::abort();
            last = off;
            const qsizetype back = text::utf16PosForGbOffset(t, off);
            if (text::gbOffset(t, back) > off)
                std::abort();
        }
        const int cap = int(size % 300);
        if (text::gbLength(t.first(text::prefixForBytes(t, cap))) > cap)
            std::abort();
        // What is written reads back as the same lines (the last one ended). Without a mark of its own,
        // bytes that start as a mark would (a text starting with U+FEFF, or GB18030 for 锘 and a character
        // led by BF).
        const QByteArray written = text::encodeText(t, enc);
        const bool markless = enc == text::Encoding::Utf8 || enc == text::Encoding::Gb18030;
        const bool lookLikeAMark = markless && (t.startsWith(QChar(0xFEFF)) || written.startsWith("\xEF\xBB\xBF"));
        const QString ended = t.isEmpty() || t.endsWith(QLatin1Char('\n')) ? t : t + QLatin1Char('\n');
        if (!t.isValidUtf16() || (!lookLikeAMark && text::decodeAs(written, enc) != ended))
            std::abort();
    }
    return 0;
}
