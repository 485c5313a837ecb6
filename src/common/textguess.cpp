#include "common/textguess.h"

#include "common/text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace lumora::text {

namespace {

constexpr qsizetype kSampleBytes = 64 * 1024;

// A character a Chinese or Latin text plausibly holds.
bool plausibleChar(char32_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x24F)
           || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF)
           || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3134F);
}

// The share of plausible characters in bytes read as UTF-16 of one order; -1 when it is no UTF-16.
double utf16Plausibility(QByteArrayView bytes, QStringDecoder::Encoding order)
{
    QStringDecoder decoder(order, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError() || decoded.isEmpty() || !decoded.isValidUtf16())
        return -1;
    qsizetype plausible = 0;
    qsizetype total = 0;
    for (const char32_t c : decoded.toUcs4()) {
        ++total;
        plausible += plausibleChar(c) ? 1 : 0;
    }
    return double(plausible) / double(total);
}

bool isPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// GB2312's characters: two GB18030 bytes, both in A1..FE, the first at most F7.
bool inGb2312(QStringEncoder& encoder, char32_t c)
{
    const QString one = QString::fromUcs4(&c, 1);
    const QByteArray b = encoder.encode(one);
    return b.size() == 2 && quint8(b[0]) >= 0xA1 && quint8(b[0]) <= 0xF7 && quint8(b[1]) >= 0xA1;
}

bool looksBig5(QByteArrayView bytes)
{
    QStringDecoder big5("Big5", QStringDecoder::Flag::Stateless);
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    QStringEncoder gbEncoder("GB18030");
    if (!big5.isValid() || !gb.isValid() || !gbEncoder.isValid())
        return false;
    // A cut at the end of the sample may split a character: the last byte does not decide.
    const QString asBig5 = big5.decode(bytes);
    if (big5.hasError())
        return false;
    for (const char32_t c : asBig5.toUcs4()) {
        if (isPrivateUse(c))
            return false;
    }
    qsizetype wide = 0;
    qsizetype privateUse = 0;
    qsizetype rare = 0;
    for (const char32_t c : QString(gb.decode(bytes)).toUcs4()) {
        if (c < 0x80)
            continue;
        ++wide;
        if (isPrivateUse(c))
            ++privateUse;
        else if (!inGb2312(gbEncoder, c))
            ++rare;
    }
    return wide > 0 && (privateUse > 0 || rare * 5 > wide);
}

} // namespace

UnmarkedEncoding guessUnmarkedText(const QByteArray& whole)
{
    QByteArrayView bytes(whole.constData(), std::min(whole.size(), kSampleBytes) & ~qsizetype(1));
    if (whole.size() < kSampleBytes && whole.size() % 2 != 0)
        bytes = QByteArrayView();
    const bool hasZero = bytes.contains('\0');
    const bool utf8 = isValidUtf8(QByteArrayView(whole.constData(), std::min(whole.size(), kSampleBytes)));
    if (!bytes.isEmpty() && (hasZero || !utf8)) {
        const double le = utf16Plausibility(bytes, QStringDecoder::Utf16LE);
        const double be = utf16Plausibility(bytes, QStringDecoder::Utf16BE);
        const double best = std::max(le, be);
        if (best >= 0.95)
            return le >= be ? UnmarkedEncoding::Utf16Le : UnmarkedEncoding::Utf16Be;
    }
    if (!isValidUtf8(whole) && looksBig5(QByteArrayView(whole.constData(), std::min(whole.size(), kSampleBytes))))
        return UnmarkedEncoding::Big5;
    return UnmarkedEncoding::Usual;
}

QString decodeUnmarked(const QByteArray& bytes, UnmarkedEncoding encoding)
{
    switch (encoding) {
    case UnmarkedEncoding::Usual: return decodeAs(bytes, detectTextEncoding(bytes));
    case UnmarkedEncoding::Utf16Le: return decodeAs(bytes, Encoding::Utf16Le);
    case UnmarkedEncoding::Utf16Be: return decodeAs(bytes, Encoding::Utf16Be);
    case UnmarkedEncoding::Big5: {
        QStringDecoder decoder("Big5");
        QString text = decoder.decode(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }
    }
    return {};
}

QString unmarkedName(UnmarkedEncoding encoding)
{
    switch (encoding) {
    case UnmarkedEncoding::Usual: return {};
    case UnmarkedEncoding::Utf16Le: return QStringLiteral("UTF-16 LE");
    case UnmarkedEncoding::Utf16Be: return QStringLiteral("UTF-16 BE");
    case UnmarkedEncoding::Big5: return QStringLiteral("Big5");
    }
    return {};
}

} // namespace lumora::text
