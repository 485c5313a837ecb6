#pragma once

#include <QString>
#include <QStringView>

namespace lumora::speech {

/** The Chinese language a text is read in: the words for numbers differ. */
enum class ChineseVariant { Mandarin, Cantonese };

/**
 * The text as a Chinese announcer reads it, for the speech engine alone: numbers with 万/亿 and 零,
 * decimals with 点, percentages, money, dates, times, ranges, phone numbers and codes digit by digit
 * (1 as 幺 in Mandarin), letters with digits (G1234, CA1502, A12号), units, temperatures below zero,
 * acronyms letter by letter. Full-width digits, letters and signs are folded to ASCII first; Chinese
 * punctuation, marks in 【】 and %Date% stay as they are. Cantonese gets traditional characters
 * (萬, 點, 兩). Never fails: what no rule knows is left as it stands. In Mandarin a 1 that is a name or a
 * bare number (1号, 1班, 1至3号) becomes 一 followed by U+2060 WORD JOINER, the sign for MandarinReadings
 * to say yi1 there; it is invisible and says nothing itself.
 */
QString normalizeChinese(QStringView text, ChineseVariant variant);

/** The digits of an ASCII digit string read one by one ("110" → 幺幺零 in Mandarin, 一一零 in Cantonese). */
QString chineseDigits(QStringView digits, ChineseVariant variant);

/** A non-negative integer of ASCII digits as a quantity ("12345" → 一万两千三百四十五); digit by digit past 16 digits. */
QString chineseCardinal(QStringView digits, ChineseVariant variant);

} // namespace lumora::speech
