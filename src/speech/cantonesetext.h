#pragma once

#include <QString>
#include <QStringView>

namespace lumora::speech {

/**
 * The text as a Hong Kong announcer reads it, for the Cantonese voice: what Cantonese reads its own way
 * first — money ($12.5 and HK$80 in Hong Kong dollars, 十二點五元 and 港幣八十元; US$, RMB/¥, MOP$ and NT$
 * with their own units), Hong Kong phone numbers in two groups of four (2839 1234, 2839-1234) and the
 * numbers of routes, tickets and rooms digit by digit, 兩 for 2 before a measure word (2個, 2小時, 下午2點)
 * while 第2, 2號 and 2樓 keep 二 — then everything normalizeChinese reads for both languages. Never fails.
 */
QString normalizeCantonese(QStringView text);

} // namespace lumora::speech
