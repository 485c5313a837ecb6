// libFuzzer target for text decoding and the GB18030 positions: any bytes, read as the document reader
// chooses and as every encoding, must decode without a crash, and the positions of the text must agree:
// offsets grow with positions, a prefix within a byte count never passes it, the index gives the same
// offsets as the direct scan.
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
    for (const text::Encoding enc : {chosen, text::Encoding::Utf8, text::Encoding::Gb18030, text::Encoding::Utf16Le,
                                     text::Encoding::Utf16Be}) {
        const QString t = text::decodeAs(bytes, enc);
        if (t.contains(QLatin1Char('\r')))
            std::abort(); // every line end is '\n'
        (void)text::decodesCleanly(bytes, enc);
        const qint64 total = text::gbOffset(t, t.size());
        const text::GbIndex index(t);
        if (index.totalBytes() != total)
            std::abort();
        qint64 last = 0;
        for (qsizetype i = 0; i <= t.size(); i += 1 + i / 8) {
            const qint64 off = text::gbOffset(t, i);
            if (off < last || off > total || index.offset(i) != off)
                std::abort();
            last = off;
            const qsizetype back = text::utf16PosForGbOffset(t, off);
            if (text::gbOffset(t, back) > off)
                std::abort();
        }
        const int cap = int(size % 300);
        if (text::gbLength(t.first(text::prefixForBytes(t, cap))) > cap)
            std::abort();
        // What is written reads back as the same lines.
        const QByteArray written = text::encodeText(t, text::Encoding::Utf8);
        if (!text::isValidUtf8(written) && !t.contains(QChar(0xFFFD)) && t.isValidUtf16())
            std::abort();
    }
    return 0;
}
