// libFuzzer target for the repair of catdoc's output (.doc import): any bytes give lines without line
// ends, NULs or broken surrogate pairs; and a text written as catdoc writes it (characters beyond the BMP
// as two 3-byte surrogate sequences, CESU-8) reads back as the same lines.
#include "editor/documentimport.h"

#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

void append3(QByteArray& out, char16_t u)
{
    out.append(char(0xE0 | (u >> 12)));
    out.append(char(0x80 | ((u >> 6) & 0x3F)));
    out.append(char(0x80 | (u & 0x3F)));
}

// t as CESU-8: UTF-8, but each UTF-16 unit of a pair encoded on its own.
QByteArray cesu8(const QString& t)
{
    QByteArray out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t u = t[i].unicode();
        if (QChar::isSurrogate(u))
            append3(out, u);
        else
            out += QString(t[i]).toUtf8();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = catdocLines(bytes);
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QChar(u'\0')) ||
            !line.isValidUtf16())
            std::abort();
    }

    // The input as a text (valid UTF-16, so its pairs are whole), in the form the lines take.
    QString t = QString::fromUtf8(bytes);
    t.remove(QLatin1Char('\r'));
    t.replace(QChar(u'\0'), QLatin1Char(' '));
    // A byte-order mark at the start is no text.
    QStringList expected = (t.startsWith(QChar(0xFEFF)) ? t.mid(1) : t).split(QLatin1Char('\n'));
    if (expected.constLast().isEmpty())
        expected.removeLast();
    if (catdocLines(cesu8(t)) != expected)
        std::abort();
    return 0;
}
