#include "common/text.h"

#include "common/nativepath.h"

#include "common/texts.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace lumora::text {

namespace {

using LengthTable = std::array<quint8, 0x10000>;

// A lone surrogate has no GB18030 form; the encoder writes one substitute byte for it.
constexpr quint8 kLoneSurrogateLength = 1;

// The GB18030 length of every BMP code unit, taken from the real encoder: the whole BMP (surrogates left
// out) is encoded in one call and the byte stream is cut into its sequences, whose form tells their
// length (a lead byte 0x81-0xFE followed by 0x30-0x39 starts four bytes, by anything else two).
LengthTable buildTable()
{
    LengthTable table{};
    QString all;
    all.reserve(0x10000 - 0x800);
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            table[u] = kLoneSurrogateLength;
        else
            all.append(QChar(char16_t(u)));
    }
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(all)) : QByteArray();

    qsizetype at = 0;
    qsizetype index = 0;
    bool consistent = encoder.isValid() && !encoder.hasError();
    const auto* data = reinterpret_cast<const quint8*>(bytes.constData());
    while (consistent && at < bytes.size() && index < all.size()) {
        const quint8 lead = data[at];
        int length = 1;
        if (lead >= 0x81 && lead <= 0xFE)
            length = (at + 1 < bytes.size() && data[at + 1] >= 0x30 && data[at + 1] <= 0x39) ? 4 : 2;
        if (at + length > bytes.size()) {
            consistent = false;
            break;
        }
        table[all.at(index).unicode()] = quint8(length);
        at += length;
        ++index;
    }
    if (consistent && at == bytes.size() && index == all.size())
        return table;

    // The stream could not be cut one sequence per character: ask the encoder character by character.
    for (const QChar c : std::as_const(all)) {
        QStringEncoder one("GB18030");
        const QByteArray b = one.isValid() ? QByteArray(one.encode(QStringView(&c, 1))) : QByteArray();
        table[c.unicode()] = quint8(std::clamp<qsizetype>(b.size(), 1, 4));
    }
    return table;
}

const LengthTable& table()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const LengthTable t = buildTable();
    return t;
}

// The length of the character at i of s and how many units it takes (2 for a surrogate pair).
inline int charAt(const LengthTable& t, const char16_t* s, qsizetype i, qsizetype size, int* units)
{
    const char16_t u = s[i];
    if ((u & 0xFC00) == 0xD800 && i + 1 < size && (s[i + 1] & 0xFC00) == 0xDC00) {
        *units = 2;
        return 4;
    }
    *units = 1;
    return t[u];
}

// Bytes of s[0, end) where end never cuts a pair.
qint64 sumBytes(const LengthTable& t, const char16_t* s, qsizetype end)
{
    qint64 total = 0;
    qsizetype i = 0;
    while (i < end) {
        const char16_t u = s[i];
        if ((u & 0xF800) != 0xD800) {
            total += t[u];
            ++i;
            continue;
        }
        int units = 1;
        total += charAt(t, s, i, end, &units);
        i += units;
    }
    return total;
}

} // namespace

int gbLength(char32_t c)
{
    if (c < 0x10000)
        return table()[c];
    return c <= 0x10FFFF ? 4 : 1;
}

int gbLength(QStringView s)
{
    const qint64 total = sumBytes(table(), s.utf16(), s.size());
    return total > INT_MAX ? INT_MAX : int(total);
}

qint64 gbOffset(QStringView text, qsizetype utf16Pos)
{
    if (utf16Pos <= 0)
        return 0;
    qsizetype end = std::min(utf16Pos, text.size());
    // A position between the halves of a pair counts the whole pair.
    if (end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        ++end;
    return sumBytes(table(), text.utf16(), end);
}

qsizetype utf16PosForGbOffset(QStringView text, qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    const LengthTable& t = table();
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qint64 done = 0;
    qsizetype i = 0;
    while (i < size) {
        int units = 1;
        const int length = charAt(t, s, i, size, &units);
        if (done + length > bytes)
            return i;
        done += length;
        i += units;
    }
    return size;
}

qsizetype prefixForBytes(QStringView s, int maxBytes)
{
    // The longest prefix within maxBytes ends where the character that would pass the limit starts.
    return utf16PosForGbOffset(s, maxBytes);
}

GbIndex::GbIndex(QStringView text)
    : m_text(text)
{
    const LengthTable& t = table();
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qint64 done = 0;
    qsizetype unit = 0;
    while (true) {
        m_blockUnit.append(unit);
        m_blockStart.append(done);
        if (unit >= size)
            break;
        qsizetype end = std::min(size, (unit / kBlock + 1) * kBlock);
        if (end < size && (s[end - 1] & 0xFC00) == 0xD800 && (s[end] & 0xFC00) == 0xDC00)
            ++end;
        done += sumBytes(t, s + unit, end - unit);
        unit = end;
    }
    m_total = done;
}

qint64 GbIndex::offset(qsizetype utf16Pos) const
{
    if (utf16Pos <= 0)
        return 0;
    if (utf16Pos >= m_text.size())
        return m_total;
    // The last block that starts at or before the position.
    const auto it = std::upper_bound(m_blockUnit.cbegin(), m_blockUnit.cend(), utf16Pos);
    const qsizetype k = (it - m_blockUnit.cbegin()) - 1;
    const qsizetype start = m_blockUnit[k];
    return m_blockStart[k] + gbOffset(m_text.sliced(start), utf16Pos - start);
}

qsizetype GbIndex::position(qint64 bytes) const
{
    if (bytes <= 0)
        return 0;
    if (bytes >= m_total)
        return m_text.size();
    const auto it = std::upper_bound(m_blockStart.cbegin(), m_blockStart.cend(), bytes);
    const qsizetype k = (it - m_blockStart.cbegin()) - 1;
    const qsizetype start = m_blockUnit[k];
    return start + utf16PosForGbOffset(m_text.sliced(start), bytes - m_blockStart[k]);
}

bool isBlank(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 32; });
}

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf8Bom:
        return QStringLiteral("UTF-8 BOM");
    case Encoding::Gb18030:
        return QStringLiteral("GB18030");
    case Encoding::Utf16Le:
        return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16Be:
        return QStringLiteral("UTF-16 BE");
    }
    return {};
}

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool startsWithBom(QByteArrayView bytes) { return bytes.startsWith(QByteArrayView(kBom, 3)); }

QString normaliseLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    // The stateless decoder reports a sequence cut at the end as an error too. decode() is lazy: the
    // conversion to QString runs it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

Encoding detectEncoding(QByteArrayView bytes)
{
    if (startsWithBom(bytes))
        return Encoding::Utf8Bom;
    return isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Gb18030;
}

namespace {

constexpr char kBomLe[] = "\xFF\xFE";
constexpr char kBomBe[] = "\xFE\xFF";

bool isUtf16(Encoding enc) { return enc == Encoding::Utf16Le || enc == Encoding::Utf16Be; }

// Whether a character of the UTF-8 decoding of a document is one that no Chinese user's text holds,
// given the character before it (combining marks belong after a letter).
bool isImplausibleChar(char32_t c, char32_t before)
{
    if (c >= 0x80 && c <= 0x9F)
        return true; // C1 controls
    if (c >= 0x0300 && c <= 0x036F)
        return !QChar::isLetter(before) || before >= 0x0250; // a combining mark with no Latin letter before it
    if (c >= 0x0180 && c <= 0x024F)
        return c < 0x01CD || c > 0x01DC; // Latin Extended-B beyond the pinyin letters ǎ ǐ ǒ ǔ ǖ ǘ ǚ ǜ
    if (c >= 0x0250 && c <= 0x02FF)
        return c != 0x02C7 && c != 0x02C9 && c != 0x02CA && c != 0x02CB && c != 0x02D9; // IPA; GBK's tone marks
    if (c >= 0x0370 && c <= 0x03FF)
        return c < 0x0391 || c > 0x03C9; // Greek beyond its basic letters
    if (c >= 0x0400 && c <= 0x04FF)
        return c != 0x0401 && c != 0x0451 && (c < 0x0410 || c > 0x044F); // Cyrillic beyond its basic letters
    return c >= 0x0500 && c <= 0x07FF; // Armenian, Hebrew, Arabic, Syriac, Thaana, NKo
}

// A GBK text read as UTF-8 by chance: only one and two byte sequences, and something no Chinese text holds.
bool looksMisreadAsUtf8(QStringView utf8)
{
    bool implausible = false;
    char32_t before = 0;
    for (const QChar ch : utf8) {
        const char32_t c = ch.unicode();
        if (c >= 0x0800)
            return false; // a Chinese UTF-8 text has characters of three bytes; this is one
        implausible = implausible || isImplausibleChar(c, before);
        before = c;
    }
    return implausible;
}

} // namespace

bool decodesCleanly(QByteArrayView bytes, Encoding enc)
{
    switch (enc) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return isValidUtf8(startsWithBom(bytes) ? bytes.sliced(3) : bytes);
    case Encoding::Gb18030: {
        QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
        if (!decoder.isValid())
            return true; // read as Latin-1, which keeps every byte
        const QString decoded = decoder.decode(bytes);
        return !decoder.hasError();
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        QStringDecoder decoder(enc == Encoding::Utf16Le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(bytes.size() >= 2 ? bytes.sliced(2) : bytes);
        return !decoder.hasError() && bytes.size() % 2 == 0 && decoded.isValidUtf16();
    }
    }
    return false;
}

Encoding detectTextEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView(kBomLe, 2)))
        return Encoding::Utf16Le;
    if (bytes.startsWith(QByteArrayView(kBomBe, 2)))
        return Encoding::Utf16Be;
    if (startsWithBom(bytes))
        return Encoding::Utf8Bom;
    if (!isValidUtf8(bytes))
        return Encoding::Gb18030;
    if (looksMisreadAsUtf8(QString::fromUtf8(bytes)) && decodesCleanly(bytes, Encoding::Gb18030))
        return Encoding::Gb18030;
    return Encoding::Utf8;
}

namespace {

// The UTF-16 decoder passes a lone surrogate through: it is no character, and U+FFFD stands for it as for
// any other invalid sequence.
QString withoutLoneSurrogates(QString text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!text[i].isSurrogate())
            continue;
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace

QString decodeAs(const QByteArray& bytes, Encoding enc)
{
    QByteArrayView body(bytes);
    if (isUtf16(enc)) {
        if (body.startsWith(QByteArrayView(enc == Encoding::Utf16Le ? kBomLe : kBomBe, 2)))
            body = body.sliced(2);
        // The mark is gone: a decoder that dropped one more would drop a character of the text.
        QStringDecoder decoder(enc == Encoding::Utf16Le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::ConvertInitialBom);
        return normaliseLineEnds(withoutLoneSurrogates(decoder.decode(body)));
    }
    if (startsWithBom(body))
        body = body.sliced(3);
    QString text;
    if (enc == Encoding::Gb18030) {
        QStringDecoder decoder("GB18030");
        // Without a GB18030 codec (a Qt built without ICU) the bytes would be lost; Latin-1 keeps them.
        text = decoder.isValid() ? QString(decoder.decode(body)) : QString::fromLatin1(body);
        // GB18030's own byte-order mark (84 31 95 33) decodes to U+FEFF.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        // QString::fromUtf8() would drop a second mark, a character of the text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(body);
    }
    return normaliseLineEnds(std::move(text));
}

TextFile readTextFile(const QString& path)
{
    TextFile result;
    QFile file(path);
    // A name that is not UTF-8 (GBK, from an old archive) is opened by its bytes on disk.
    const QByteArray native = nativepath::encode(path);
    bool opened = false;
    if (native == QFile::encodeName(path)) {
        opened = file.open(QIODevice::ReadOnly);
    } else {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        opened = fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        if (fd >= 0 && !opened)
            ::close(fd);
    }
    if (!opened) {
        result.error = file.errorString();
        return result;
    }
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        result.bytes.clear();
        return result;
    }
    result.encoding = detectTextEncoding(result.bytes);
    result.text = decodeAs(result.bytes, result.encoding);
    result.lossy = !decodesCleanly(result.bytes, result.encoding);
    result.ok = true;
    return result;
}

QByteArray encodeText(const QString& text, Encoding enc)
{
    QString crlf;
    crlf.reserve(text.size() + text.size() / 16 + 2);
    qsizetype lineStart = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        crlf.append(QStringView(text).sliced(lineStart, i - lineStart));
        crlf.append(QStringLiteral("\r\n"));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < size) {
        crlf.append(QStringView(text).sliced(lineStart));
        crlf.append(QStringLiteral("\r\n"));
    }

    switch (enc) {
    case Encoding::Utf8:
        return crlf.toUtf8();
    case Encoding::Utf8Bom:
        return QByteArray(kBom, 3) + crlf.toUtf8();
    case Encoding::Gb18030: {
        QStringEncoder encoder("GB18030");
        if (!encoder.isValid())
            return crlf.toUtf8();
        return encoder.encode(crlf);
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool le = enc == Encoding::Utf16Le;
        QStringEncoder encoder(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        return QByteArray(le ? kBomLe : kBomBe, 2) + QByteArray(encoder.encode(crlf));
    }
    }
    return {};
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why.isEmpty() ? commontexts::unknownError() : why;
        file.cancelWriting();
        return false;
    };
    // Unbuffered, so that a short write (a full disk, a size limit) is seen here; a buffered device can
    // take a short write at commit time for success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return fail(file.errorString());
        done += written;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool writeTextFile(const QString& path, const QString& text, Encoding enc, QString* error)
{
    return writeFileAtomically(path, encodeText(text, enc), error);
}

} // namespace lumora::text
