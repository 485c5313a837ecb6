#include "speech/cantonesetext.h"

#include "speech/chinesetext.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <vector>

namespace lumora::speech {

namespace {

using Match = QRegularExpressionMatch;

// Measure words (and 點 of the hour) after which 2 is 兩; 號, 樓, 號碼 and 第 keep 二.
const QStringList& measureWords()
{
    static const QStringList words = {
        QStringLiteral("個月"), QStringLiteral("小時"), QStringLiteral("分鐘"), QStringLiteral("星期"),
        QStringLiteral("公斤"), QStringLiteral("公里"), QStringLiteral("千克"), QStringLiteral("個"),
        QStringLiteral("张"),   QStringLiteral("張"),   QStringLiteral("杯"),   QStringLiteral("點"),
        QStringLiteral("位"),   QStringLiteral("名"),   QStringLiteral("件"),   QStringLiteral("種"),
        QStringLiteral("次"),   QStringLiteral("天"),   QStringLiteral("年"),
        QStringLiteral("週"),   QStringLiteral("周"),   QStringLiteral("歲"),   QStringLiteral("本"),
        QStringLiteral("隻"),   QStringLiteral("條"),   QStringLiteral("支"),   QStringLiteral("枝"),
        QStringLiteral("雙"),   QStringLiteral("對"),   QStringLiteral("瓶"),   QStringLiteral("罐"),
        QStringLiteral("斤"),   QStringLiteral("磅"),   QStringLiteral("份"),   QStringLiteral("盒"),
        QStringLiteral("袋"),   QStringLiteral("箱"),   QStringLiteral("包"),   QStringLiteral("碗"),
        QStringLiteral("碟"),   QStringLiteral("粒"),   QStringLiteral("輛"),   QStringLiteral("架"),
        QStringLiteral("部"),   QStringLiteral("間"),   QStringLiteral("家"),   QStringLiteral("班"),
        QStringLiteral("秒"),   QStringLiteral("套"),   QStringLiteral("筆"),   QStringLiteral("款"),
        QStringLiteral("程"),   QStringLiteral("人"),   QStringLiteral("倍"),   QStringLiteral("蚊"),
        QStringLiteral("元"),   QStringLiteral("毫"),   QStringLiteral("千"),   QStringLiteral("萬"),
        QStringLiteral("百"),   QStringLiteral("億"),   QStringLiteral("站"),
        QStringLiteral("晚"),   QStringLiteral("節"),   QStringLiteral("堂"),   QStringLiteral("頁"),
        QStringLiteral("針"),
    };
    return words;
}

// Words after which a number is a code read digit by digit (the simplified ones normalizeChinese knows).
const QStringList& codeWords()
{
    static const QStringList words = {
        QStringLiteral("致電"), QStringLiteral("電話"), QStringLiteral("熱線"), QStringLiteral("撥打"),
        QStringLiteral("撥"),   QStringLiteral("號碼"), QStringLiteral("籌號"), QStringLiteral("编号"),
        QStringLiteral("編號"), QStringLiteral("密碼"), QStringLiteral("傳真"), QStringLiteral("手機"),
        QStringLiteral("短訊"), QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"), QStringLiteral("拨打"),
        QStringLiteral("致电"), QStringLiteral("电话"), QStringLiteral("热线"),
    };
    return words;
}

// After a number these make it the name of a route, a platform, a room: read digit by digit.
const QStringList& nameFollowers()
{
    static const QStringList words = {QStringLiteral("號線"), QStringLiteral("號綫"), QStringLiteral("号线"),
                                      QStringLiteral("線"),   QStringLiteral("綫"),   QStringLiteral("线"),
                                      QStringLiteral("號巴士"), QStringLiteral("室")};
    return words;
}

// Emergency and service numbers read digit by digit wherever they stand.
const QStringList& serviceNumbers()
{
    static const QStringList numbers = {QStringLiteral("999"), QStringLiteral("992"), QStringLiteral("112"),
                                        QStringLiteral("1823"), QStringLiteral("18501"), QStringLiteral("18222")};
    return numbers;
}

struct Currency {
    QString pattern; ///< what stands before the amount
    QString before;  ///< said before the amount
    QString after;   ///< said after it
};

// Most specific first: "HK$" before "$".
const std::vector<Currency>& currencies()
{
    static const std::vector<Currency> list = {
        {QStringLiteral("HK\\$|HKD\\s?|港幣\\$|港币\\$"), QStringLiteral("港幣"), QStringLiteral("元")},
        {QStringLiteral("US\\$|USD\\s?"), QString(), QStringLiteral("美元")},
        {QStringLiteral("MOP\\$|MOP\\s?|澳門幣\\$"), QStringLiteral("澳門幣"), QStringLiteral("元")},
        {QStringLiteral("NT\\$|TWD\\s?"), QStringLiteral("新台幣"), QStringLiteral("元")},
        {QStringLiteral("RMB\\s?|CNY\\s?|[¥￥]\\s?"), QStringLiteral("人民幣"), QStringLiteral("元")},
        {QStringLiteral("\\$"), QString(), QStringLiteral("元")},
    };
    return list;
}

QString digitsWords(QStringView digits) { return chineseDigits(digits, ChineseVariant::Cantonese); }

/** An amount: "2" 兩, "12.5" 十二點五, "2,000" 兩千; big is 萬 or 億 after it. Zeros that end the fraction are not said. */
QString amountWords(QString integer, QStringView fraction, QStringView big)
{
    integer.remove(u',');
    QString words = integer == u"2" && fraction.isEmpty() ? QStringLiteral("兩")
                                                          : chineseCardinal(integer, ChineseVariant::Cantonese);
    if (words.isEmpty())
        words = QStringLiteral("零");
    // 12.50 is 十二點五, 1,299.00 一千二百九十九.
    qsizetype kept = fraction.size();
    while (kept > 0 && fraction.at(kept - 1) == u'0')
        --kept;
    if (kept > 0)
        words += u'點' + digitsWords(fraction.left(kept));
    return words + big.toString();
}

bool anyEndsWith(QStringView text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.endsWith(w); });
}

bool anyStartsWith(QStringView text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.startsWith(w); });
}

struct Rule {
    QRegularExpression pattern;
    /** The words said for match m, with before the text ahead of it and rest the text after it; empty: not taken. */
    std::function<QString(const Match& m, QStringView before, QStringView rest)> words;
};

const std::vector<Rule>& rules()
{
    static const std::vector<Rule> list = [] {
        std::vector<Rule> r;
        const QString amount = QStringLiteral("(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?(萬|億|万|亿)?");
        QStringList alternatives;
        for (const Currency& c : currencies())
            alternatives.append(QStringLiteral("(") + c.pattern + QStringLiteral(")"));
        // money: the currency's group tells which it is
        r.push_back({QRegularExpression(QStringLiteral("(?:") + alternatives.join(u'|') + QStringLiteral(")\\s*") + amount +
                                        QStringLiteral("(元|蚊)?")),
                     [](const Match& m, QStringView, QStringView) {
                         const auto& list = currencies();
                         const int amountGroup = static_cast<int>(list.size()) + 1;
                         for (int i = 0; i < static_cast<int>(list.size()); ++i) {
                             if (!m.capturedView(i + 1).isEmpty()) {
                                 QString big = m.captured(amountGroup + 2);
                                 big.replace(u'万', u'萬').replace(u'亿', u'億');
                                 return list[i].before +
                                        amountWords(m.captured(amountGroup), m.capturedView(amountGroup + 1), big) +
                                        list[i].after;
                             }
                         }
                         return QString();
                     }});
        // temperatures as the Observatory says them: 攝氏八點五度, 攝氏零下五度
        r.push_back({QRegularExpression(QStringLiteral("(-)?") + amount + QStringLiteral("\\s*(?:℃|°[Cc])")),
                     [](const Match& m, QStringView before, QStringView) {
                         if (m.hasCaptured(1) && !before.isEmpty() && before.back().unicode() < 0x80 && before.back().isLetterOrNumber())
                             return QString();
                         return QStringLiteral("攝氏") + (m.hasCaptured(1) ? QStringLiteral("零下") : QString()) +
                                amountWords(m.captured(2), m.capturedView(3), m.capturedView(4)) + u'度';
                     }});
        // a discount of two digits: 85折 八五折
        r.push_back({QRegularExpression(QStringLiteral("(?<![\\d.])(\\d\\d)(?=折)")),
                     [](const Match& m, QStringView, QStringView) {
                         return m.captured(1).endsWith(u'0') ? QString() : digitsWords(m.capturedView(1));
                     }});
        // a Hong Kong number in two groups of four, an area code before it: 2839 1234, 2839-1234, 020-8333 1234
        r.push_back({QRegularExpression(QStringLiteral("(?<![\\d.,:])(?:(0\\d{2,3})-)?(\\d{4})[ -](\\d{4})(?![\\d年])")),
                     [](const Match& m, QStringView, QStringView) {
                         QStringList groups;
                         for (int g = 1; g <= 3; ++g) {
                             if (!m.capturedView(g).isEmpty())
                                 groups.append(digitsWords(m.capturedView(g)));
                         }
                         return groups.join(u' ');
                     }});
        // codes, route and room numbers, service numbers: digit by digit
        r.push_back({QRegularExpression(QStringLiteral("(?<![\\d.,:A-Za-z])\\d{3,}(?![\\d.,:])")),
                     [](const Match& m, QStringView before, QStringView rest) {
                         QStringView b = before;
                         while (!b.isEmpty() && (b.back() == u' ' || b.back() == u'：' || b.back() == u':' ||
                                                 b.back() == u'係' || b.back() == u'為' || b.back() == u'为'))
                             b.chop(1);
                         const bool code = anyEndsWith(b, codeWords()) || anyStartsWith(rest, nameFollowers()) ||
                                           (serviceNumbers().contains(m.captured()) && !anyStartsWith(rest, measureWords()));
                         return code ? digitsWords(m.capturedView()) : QString();
                     }});
        // 2 before a measure word: 兩
        r.push_back({QRegularExpression(QStringLiteral("(?<![\\d.,:A-Za-z])2(?![\\d.,:])")),
                     [](const Match&, QStringView before, QStringView rest) {
                         if (before.endsWith(u'第'))
                             return QString();
                         return anyStartsWith(rest.trimmed(), measureWords()) ? QStringLiteral("兩") : QString();
                     }});
        return r;
    }();
    return list;
}

} // namespace

QString normalizeCantonese(QStringView text)
{
    QString source = text.toString();
    // Full-width digits, letters and dollar signs as the rules read them; Chinese punctuation stays for the pauses.
    for (QChar& c : source) {
        const char16_t u = c.unicode();
        if ((u >= u'０' && u <= u'９') || (u >= u'Ａ' && u <= u'Ｚ') || (u >= u'ａ' && u <= u'ｚ') || u == u'＄')
            c = QChar(u - 0xFEE0);
    }
    QString out;
    out.reserve(source.size() * 2);
    qsizetype i = 0;
    while (i < source.size()) {
        bool taken = false;
        const QChar c = source.at(i);
        if (c.unicode() < 0x80 || c == u'¥' || c == u'￥' || c == u'港' || c == u'澳') {
            for (const Rule& rule : rules()) {
                const Match m = rule.pattern.match(source, i, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption);
                if (!m.hasMatch() || m.capturedLength() == 0)
                    continue;
                const QString words = rule.words(m, QStringView(source).left(i), QStringView(source).mid(m.capturedEnd()));
                if (words.isEmpty())
                    continue;
                out += words;
                i = m.capturedEnd();
                taken = true;
                break;
            }
        }
        if (!taken) {
            out += c;
            ++i;
        }
    }
    return normalizeChinese(out, ChineseVariant::Cantonese);
}

} // namespace lumora::speech
