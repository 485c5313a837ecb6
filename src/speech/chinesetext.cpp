#include "speech/chinesetext.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <vector>

namespace lumora::speech {

namespace {

using Match = QRegularExpressionMatch;

// Narrower than QChar::isDigit(), which also accepts the digits of other scripts; digitWord() can
// index its table only with 0 to 9.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

const char16_t* const kDigitWords = u"零一二三四五六七八九";

// The digit is an index into kDigitWords, so the caller must have checked it with isAsciiDigit()
// or built it from a value of 0 to 9.
QChar digitWord(QChar d) { return QChar(kDigitWords[d.unicode() - u'0']); }

/**
 * Full-width digits, letters and signs as ASCII, one character for one (so positions stay). Chinese
 * punctuation the pause table uses stays: the full-width colon and full stop only between two digits.
 */
QString foldWidth(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if ((c >= u'０' && c <= u'９') || (c >= u'Ａ' && c <= u'Ｚ') || (c >= u'ａ' && c <= u'ｚ') || c == u'％'
            || c == u'＋' || c == u'－' || c == u'＄' || c == u'／' || c == u'～' || c == u'＠' || c == u'＆') {
            // The full-width forms lie 0xFEE0 above their ASCII counterparts: U+FF11 (１) becomes
            // U+0031 (1).
            out[i] = QChar(c - 0xFEE0);
        } else if (c == u'\u3000') {
            out[i] = u' ';
        }
    }
    // A second pass, because the neighbours must already be folded: in １２：３０ the colon counts as
    // standing between digits only once ２ and ３ are ASCII. The bounds leave out the first and last
    // character, which lack a neighbour.
    for (qsizetype i = 1; i + 1 < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if ((c == u'：' || c == u'．') && isAsciiDigit(out.at(i - 1)) && isAsciiDigit(out.at(i + 1)))
            out[i] = QChar(c - 0xFEE0);
    }
    return out;
}

// Reads digit by digit. In Mandarin 1 becomes 幺, so 110 gives 幺幺零, against 一一零 in Cantonese.
// Callers that want 一 for both voices, as in years and fractions, pass Cantonese whatever the
// voice is.
QString digitsOf(QStringView digits, ChineseVariant variant)
{
    QString out;
    out.reserve(digits.size());
    for (QChar d : digits) {
        // Separators inside a number, such as hyphens, are dropped here.
        if (!isAsciiDigit(d))
            continue;
        out += d == u'1' && variant == ChineseVariant::Mandarin ? QChar(u'幺') : digitWord(d);
    }
    return out;
}

/** One group of up to four digits (0..9999, not 0); first: it opens the number (10..19 lose their 一). */
QString groupWords(int value, bool first, bool twoAsLiang)
{
    static const char16_t* const kPlaces = u"千百十";
    QString out;
    // Thousands, hundreds, tens and ones; a value above 9999 would index past the digit words.
    const int digits[4] = {value / 1000, value / 100 % 10, value / 10 % 10, value % 10};
    bool started = false;
    bool zero = false;
    for (int p = 0; p < 4; ++p) {
        const int d = digits[p];
        if (d == 0) {
            // A zero is only noted here and written before the next non-zero digit, so a run gives
            // one 零 and zeros at either end give none: 1005 is 一千零五, 1500 is 一千五百.
            zero = started;
            continue;
        }
        if (zero)
            out += u'零';
        zero = false;
        // 12 opening a number is 十二, but 112 is 一百一十二, and the last group of 100012 gives 一十二,
        // since it does not open the number.
        const bool dropOne = first && !started && p == 2 && d == 1;
        // Only the thousands place takes 两: 2200 is 两千二百.
        if (!dropOne)
            out += (d == 2 && p == 0 && twoAsLiang) ? QChar(u'两') : digitWord(QChar(u'0' + d));
        if (p < 3)
            out += QChar(kPlaces[p]);
        started = true;
    }
    return out;
}

// Reads a run of ASCII digits as a quantity, in groups of four from the right, each followed by
// its unit. Leading zeros are dropped, empty input gives empty text, and more than 16 digits,
// which the four units cannot hold, are read one by one.
QString cardinalOf(QStringView digits)
{
    qsizetype begin = 0;
    // Stops before the last digit, so that 000 still leaves one 0 to be read as 零.
    while (begin + 1 < digits.size() && digits.at(begin) == u'0')
        ++begin;
    digits = digits.mid(begin);
    if (digits.isEmpty())
        return {};
    if (digits.size() > 16)
        return digitsOf(digits, ChineseVariant::Cantonese);
    if (digits.size() == 1 && digits.at(0) == u'0')
        return QStringLiteral("零");
    static const char16_t* const kUnits[] = {u"", u"万", u"亿", u"万亿"};
    const qsizetype groups = (digits.size() + 3) / 4;
    QString out;
    bool started = false;
    bool zeroPending = false;
    for (qsizetype g = 0; g < groups; ++g) {
        // Counted from the right end, so that only the first group can be short: 12345 splits into
        // 1 and 2345.
        const qsizetype end = digits.size() - 4 * (groups - 1 - g);
        const qsizetype start = std::max<qsizetype>(0, end - 4);
        const int value = digits.mid(start, end - start).toInt();
        const qsizetype unit = groups - 1 - g;
        if (value == 0) {
            zeroPending = started;
            continue;
        }
        // A skipped group or a group without thousands needs a linking 零: 10005 is 一万零五, while
        // 12000 is 一万二千. The first group never gets one.
        if (started && (zeroPending || value < 1000))
            out += u'零';
        // A bare 2 before a unit is 两, in the last group it stays 二: 20002 is 两万零二.
        if (value == 2 && unit > 0)
            out += u'两';
        else
            out += groupWords(value, !started, true);
        out += QString::fromUtf16(kUnits[unit]);
        started = true;
        zeroPending = false;
    }
    return out;
}

// The fraction is read digit by digit with its trailing zeros kept: 3.50 gives 三点五零. An empty
// integer part is read as 零.
QString decimalOf(QStringView integer, QStringView fraction)
{
    QString out = cardinalOf(integer);
    if (out.isEmpty())
        out = QStringLiteral("零");
    if (!fraction.isEmpty())
        out += u'点' + digitsOf(fraction, ChineseVariant::Cantonese);
    return out;
}

QString withoutCommas(QStringView text)
{
    QString out = text.toString();
    out.remove(u',');
    return out;
}

// Words after which 2 is said 两.
const QStringList& measureWords()
{
    static const QStringList words = {
        QStringLiteral("个"),   QStringLiteral("位"),   QStringLiteral("名"),   QStringLiteral("件"),
        QStringLiteral("种"),   QStringLiteral("次"),   QStringLiteral("天"),   QStringLiteral("小时"),
        QStringLiteral("分钟"), QStringLiteral("年"),   QStringLiteral("周"),   QStringLiteral("岁"),
        QStringLiteral("台"),   QStringLiteral("张"),   QStringLiteral("本"),   QStringLiteral("只"),
        QStringLiteral("条"),   QStringLiteral("支"),   QStringLiteral("双"),   QStringLiteral("瓶"),
        QStringLiteral("斤"),   QStringLiteral("公斤"), QStringLiteral("千克"), QStringLiteral("米"),
        QStringLiteral("公里"), QStringLiteral("元"),   QStringLiteral("块"),   QStringLiteral("点"),
        QStringLiteral("人"),   QStringLiteral("份"),   QStringLiteral("盒"),   QStringLiteral("袋"),
        QStringLiteral("箱"),   QStringLiteral("杯"),   QStringLiteral("辆"),   QStringLiteral("趟"),
        QStringLiteral("间"),   QStringLiteral("家"),   QStringLiteral("秒"),   QStringLiteral("角"),
        QStringLiteral("毛"),   QStringLiteral("万"),   QStringLiteral("亿"),   QStringLiteral("千"),
        QStringLiteral("百"),   QStringLiteral("倍"),   QStringLiteral("套"),   QStringLiteral("个月"),
        QStringLiteral("星期"), QStringLiteral("期"),   QStringLiteral("站"),   QStringLiteral("桶"),
        QStringLiteral("片"),   QStringLiteral("成"),   QStringLiteral("笔"),   QStringLiteral("粒"),
        QStringLiteral("颗"),   QStringLiteral("枚"),   QStringLiteral("把"),   QStringLiteral("副"),
        QStringLiteral("对"),   QStringLiteral("遍"),   QStringLiteral("晚"),   QStringLiteral("道"),
        QStringLiteral("门"),   QStringLiteral("针"),   QStringLiteral("首"),   QStringLiteral("场"),
        QStringLiteral("轮"),   QStringLiteral("圈"),   QStringLiteral("节"),
    };
    return words;
}

// Words after which a number is a name, not a count: the second class, platform 2, row 1, seat 2. Its 2
// is 二, never 两, and in Mandarin its 1 is said yi1 (一 gets the name mark).
const QStringList& nameWords()
{
    static const QStringList words = {
        QStringLiteral("班"),   QStringLiteral("号"),   QStringLiteral("楼"), QStringLiteral("层"),
        QStringLiteral("站台"), QStringLiteral("车厢"), QStringLiteral("排"), QStringLiteral("座"),
        QStringLiteral("號"),   QStringLiteral("車廂"),
    };
    return words;
}

// After 一 from a digit that is a name: a word joiner, invisible, that the Mandarin readings take as the
// sign to say yi1 (一班 "class one" against 一班车 "one bus").
constexpr QChar kDigitNameMark = QChar(0x2060);

// Words just before a number that make it a code read digit by digit.
const QStringList& codeWords()
{
    // Compared with the text as it was given, not converted, which is why some words also stand in
    // traditional characters.
    static const QStringList words = {
        QStringLiteral("电话"), QStringLiteral("热线"), QStringLiteral("拨打"), QStringLiteral("致电"),
        QStringLiteral("号码"), QStringLiteral("手机"), QStringLiteral("客服"), QStringLiteral("报警"),
        QStringLiteral("急救"), QStringLiteral("火警"), QStringLiteral("编号"), QStringLiteral("卡号"),
        QStringLiteral("尾号"), QStringLiteral("验证码"), QStringLiteral("工号"), QStringLiteral("车次"),
        QStringLiteral("房间"), QStringLiteral("房号"), QStringLiteral("单号"), QStringLiteral("座机"),
        QStringLiteral("传真"), QStringLiteral("邮编"), QStringLiteral("密码"), QStringLiteral("账号"),
        QStringLiteral("電話"), QStringLiteral("熱線"), QStringLiteral("撥打"), QStringLiteral("號碼"),
    };
    return words;
}

// Service numbers read digit by digit wherever they stand, unless a measure word follows.
const QStringList& serviceNumbers()
{
    static const QStringList numbers = {
        QStringLiteral("110"),   QStringLiteral("119"),   QStringLiteral("120"),   QStringLiteral("122"),
        QStringLiteral("12306"), QStringLiteral("12315"), QStringLiteral("12123"), QStringLiteral("10086"),
        QStringLiteral("10010"), QStringLiteral("95588"), QStringLiteral("95533"), QStringLiteral("95599"),
        QStringLiteral("95566"), QStringLiteral("95555"), QStringLiteral("95559"), QStringLiteral("96110"),
        QStringLiteral("12333"), QStringLiteral("12320"), QStringLiteral("12366"), QStringLiteral("12345"),
        QStringLiteral("12348"), QStringLiteral("12369"), QStringLiteral("95598"), QStringLiteral("114"),
        QStringLiteral("12395"), QStringLiteral("12318"),
    };
    return numbers;
}

// Letter words read as words, not letter by letter (upper case).
const QHash<QString, QString>& letterWords()
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("WIFI"), QStringLiteral("wifi")}, {QStringLiteral("OK"), QStringLiteral("okay")},
        {QStringLiteral("PLUS"), QStringLiteral("plus")}, {QStringLiteral("PRO"), QStringLiteral("pro")},
        {QStringLiteral("MAX"), QStringLiteral("max")},   {QStringLiteral("MINI"), QStringLiteral("mini")},
        {QStringLiteral("LOGO"), QStringLiteral("logo")},
    };
    return words;
}

struct UnitWord {
    const char16_t* symbol;
    const char16_t* word;
};

const UnitWord kUnits[] = {
    {u"μg/m³", u"微克每立方米"},
    {u"mg/m³", u"毫克每立方米"},
    {u"kWh", u"千瓦时"},
    {u"Wh", u"瓦时"},
    {u"mAh", u"毫安时"},
    {u"μg", u"微克"},
    {u"km/h", u"公里每小时"},
    {u"km²", u"平方公里"},
    {u"m²", u"平方米"},
    {u"m2", u"平方米"},
    {u"㎡", u"平方米"},
    {u"m³", u"立方米"},
    {u"m3", u"立方米"},
    {u"kg", u"千克"},
    {u"KG", u"千克"},
    {u"Kg", u"千克"},
    {u"㎏", u"千克"},
    {u"km", u"公里"},
    {u"KM", u"公里"},
    {u"㎞", u"公里"},
    {u"cm", u"厘米"},
    {u"mm", u"毫米"},
    {u"mg", u"毫克"},
    {u"ml", u"毫升"},
    {u"mL", u"毫升"},
    {u"ML", u"毫升"},
    {u"min", u"分钟"},
    {u"g", u"克"},
    {u"m", u"米"},
    {u"L", u"升"},
    {u"h", u"小时"},
    {u"t", u"吨"},
};

// Case counts, so each accepted spelling has its own entry in the table; a symbol not found there
// comes back unchanged.
QString unitWord(QStringView symbol)
{
    for (const UnitWord& unit : kUnits) {
        if (symbol == QStringView(unit.symbol))
            return QString::fromUtf16(unit.word);
    }
    return symbol.toString();
}

QString unitPattern()
{
    QStringList symbols;
    for (const UnitWord& unit : kUnits)
        symbols.append(QRegularExpression::escape(QString::fromUtf16(unit.symbol)));
    return symbols.join(u'|');
}

// The characters the rules write, in the traditional form a Cantonese voice is given.
const QHash<QChar, QChar>& cantoneseForms()
{
    // Strictly one character for one, applied to each character by itself; a character without an
    // entry stays as it is.
    static const QHash<QChar, QChar> forms = {
        {u'万', u'萬'}, {u'亿', u'億'}, {u'点', u'點'}, {u'两', u'兩'}, {u'摄', u'攝'}, {u'负', u'負'},
        {u'钟', u'鐘'}, {u'时', u'時'}, {u'厘', u'釐'}, {u'吨', u'噸'}, {u'号', u'號'}, {u'每', u'每'},
    };
    return forms;
}

class Normalizer {
public:
    Normalizer(QStringView original, ChineseVariant variant)
        : m_original(original), m_text(foldWidth(original)), m_variant(variant)
    {
    }

    QString run();

private:
    // The pattern is matched from the current position, then apply checks what a pattern cannot
    // express, such as ranges of values or the text before the match. It must append nothing when
    // it returns false, because the next rule writes to the same output.
    struct Rule {
        QRegularExpression pattern;
        std::function<bool(Normalizer&, const Match&, QString&)> apply; ///< false: the rule does not take this match
    };

    void emit(QString& out, const QString& words) const;
    bool twoIsLiang(qsizetype numberStart, qsizetype after) const;
    bool beforeNameWord(qsizetype after) const;
    bool afterCodeWord(qsizetype at) const;
    QString integerAt(QStringView digits, qsizetype start, qsizetype end) const;
    QString money(const Match& m, int intGroup, int fracGroup, int bigGroup, const QString& currency) const;
    QString clock(int hour, int minute, std::optional<int> second) const;
    QString codeLetters(QStringView letters) const;
    static const std::vector<Rule>& rulesFor(QChar c);

    // In UTF-16 units. It also limits what a lookahead can see, and a longer run of digits is read
    // in pieces. Checks that need more context use m_text itself.
    static constexpr qsizetype kTokenWindow = 96;

    QStringView m_original;
    QString m_text;
    ChineseVariant m_variant;
    qsizetype m_base = 0; ///< where the match being applied starts in m_text
};

void Normalizer::emit(QString& out, const QString& words) const
{
    if (m_variant == ChineseVariant::Mandarin) {
        // A number that opens with 2 hundreds, ten thousands or hundred millions says 两: 两百三十六, 两万元.
        static const QString kNumberWords = QStringLiteral("零一二三四五六七八九十两百千万亿点");
        QString said = words;
        for (qsizetype i = 0; i + 1 < said.size(); ++i) {
            const bool opens =
                i == 0 ? (out.isEmpty() || !kNumberWords.contains(out.back())) : !kNumberWords.contains(said.at(i - 1));
            if (said.at(i) == u'二' && opens
                && (said.at(i + 1) == u'百' || said.at(i + 1) == u'万' || said.at(i + 1) == u'亿'))
                said[i] = u'两';
        }
        out += said;
        return;
    }
    for (QChar c : words)
        out += cantoneseForms().value(c, c);
}

bool Normalizer::beforeNameWord(qsizetype after) const
{
    const QStringView rest = QStringView(m_text).mid(after);
    for (const QString& word : nameWords()) {
        if (rest.startsWith(word))
            return true;
    }
    return false;
}

bool Normalizer::twoIsLiang(qsizetype numberStart, qsizetype after) const
{
    if (numberStart > 0 && m_text.at(numberStart - 1) == u'第')
        return false;
    if (beforeNameWord(after))
        return false;
    QStringView rest = QStringView(m_text).mid(after);
    // The first number of a range counts what the second counts: 2-7元, 2到3成.
    static const QRegularExpression range(QStringLiteral("^[-~～—–到至]\\d+(?:\\.\\d+)?"));
    if (const QRegularExpressionMatch m = range.match(rest); m.hasMatch())
        rest = rest.mid(m.capturedLength());
    for (const QString& word : measureWords()) {
        if (rest.startsWith(word))
            return true;
    }
    return false;
}

// Looks backwards from at. In 电话：110 it steps over the colon and finds 电话; a fourth joining
// character would end the search without a match.
bool Normalizer::afterCodeWord(qsizetype at) const
{
    // A code word, then at most a few joining characters: "电话：", "请拨打", "热线是".
    qsizetype i = at;
    int skipped = 0;
    while (i > 0 && skipped < 3) {
        const QChar c = m_text.at(i - 1);
        if (c == u' ' || c == u':' || c == u'：' || c == u'是' || c == u'为' || c == u'為') {
            --i;
            ++skipped;
        } else {
            break;
        }
    }
    const QStringView before = QStringView(m_text).left(i);
    for (const QString& word : codeWords()) {
        if (before.endsWith(word))
            return true;
    }
    return false;
}

QString Normalizer::integerAt(QStringView digits, qsizetype start, qsizetype end) const
{
    if (digits.size() > 1 && digits.at(0) == u'0')
        return digitsOf(digits, m_variant);
    if (digits.size() > 12)
        return digitsOf(digits, m_variant);
    if (digits == u"2" && twoIsLiang(start, end))
        return QStringLiteral("两");
    // A 1 counts something only before a measure word (1个, 1次: its 一 changes its tone as a counted one
    // does); an hour (1点半), a name (1号, 1班) or a bare number (1至3号) keeps yi1.
    const QStringView rest = QStringView(m_text).mid(end);
    const bool hour = rest.startsWith(u'点') || rest.startsWith(u'时');
    if (digits == u"1" && m_variant == ChineseVariant::Mandarin
        && (hour || beforeNameWord(end) || !twoIsLiang(start, end)))
        return QStringLiteral("一") + kDigitNameMark;
    return cardinalOf(digits);
}

QString Normalizer::money(const Match& m, int intGroup, int fracGroup, int bigGroup, const QString& currency) const
{
    const QString integer = withoutCommas(m.capturedView(intGroup));
    const QStringView fraction = m.capturedView(fracGroup);
    if (!m.capturedView(bigGroup).isEmpty())
        return decimalOf(integer, fraction) + m.captured(bigGroup) + currency;
    if (currency != u"元" || fraction.size() > 2) {
        QString amount = decimalOf(integer, fraction);
        if (integer == u"2" && fraction.isEmpty())
            amount = QStringLiteral("两");
        return amount + currency;
    }
    const int jiao = !fraction.isEmpty() ? fraction.at(0).unicode() - u'0' : 0;
    const int fen = fraction.size() > 1 ? fraction.at(1).unicode() - u'0' : 0;
    // 二角 as Mandarin announcers say a price (a Cantonese one says 兩); two fen alone is 两分.
    const bool mandarin = m_variant == ChineseVariant::Mandarin;
    auto small = [mandarin](int d) {
        return d == 2 && !mandarin ? QStringLiteral("两") : QString(digitWord(QChar(u'0' + d)));
    };
    QString out;
    const bool noYuan = integer.toLongLong() == 0 && (jiao || fen);
    if (!noYuan)
        out = (integer == u"2" ? QStringLiteral("两") : cardinalOf(integer)) + u'元';
    if (jiao)
        out += small(jiao) + u'角';
    if (fen) {
        if (!jiao && !noYuan)
            out += u'零';
        out += (fen == 2 && !jiao ? QStringLiteral("两") : small(fen)) + u'分';
    }
    return out;
}

// Expects values the caller has range-checked. A full hour ends after 点: 14:00 is 十四点.
QString Normalizer::clock(int hour, int minute, std::optional<int> second) const
{
    QString out = hour == 2 ? QStringLiteral("两") : cardinalOf(QString::number(hour));
    out += u'点';
    // Values below ten get a 零 in front: 9:05 is 九点零五分.
    auto part = [](int value, QChar unit) {
        return (value < 10 ? QStringLiteral("零") : QString()) + cardinalOf(QString::number(value)) + unit;
    };
    // A zero minute is spoken only when seconds follow: 8:00:05 is 八点零分零五秒.
    if (minute > 0 || (second && *second > 0))
        out += minute == 0 ? QStringLiteral("零分") : part(minute, u'分');
    if (second && *second > 0)
        out += part(*second, u'秒');
    return out;
}

QString Normalizer::codeLetters(QStringView letters) const
{
    // Joined by full stops, so that the English voice says each letter's name: apart by blanks a lone A
    // is the article and VIP a word.
    QStringList spelled;
    for (QChar c : letters)
        spelled.append(c.toUpper());
    return spelled.join(u'.');
}

const std::vector<Normalizer::Rule>& Normalizer::rulesFor(QChar c)
{
    const auto re = [](const QString& pattern) {
        return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    };
    const QString number = QStringLiteral("(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?");
    if (isAsciiDigit(c)) {
        static const std::vector<Rule> digitRules = {
            // 2024-12-31, 2024/12/31, 2024.12.31
            {re(QStringLiteral("(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?![\\d.])")),
             [](Normalizer&, const Match& m, QString& out) {
                 const int month = m.captured(3).toInt(), day = m.captured(4).toInt();
                 if (month < 1 || month > 12 || day < 1 || day > 31)
                     return false;
                 out += digitsOf(m.capturedView(1), ChineseVariant::Cantonese) + u'年' + cardinalOf(m.capturedView(3))
                        + u'月' + cardinalOf(m.capturedView(4)) + u'日';
                 return true;
             }},
            // a month and day with or without leading zeros: 01月04日, 3月5号, 12月
            {re(QStringLiteral("(\\d{1,2})\\s*月(?:\\s*(\\d{1,2})\\s*([日号號]))?")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const int month = m.captured(1).toInt();
                 if (month < 1 || month > 12)
                     return false;
                 QString words = cardinalOf(m.capturedView(1)) + u'月';
                 if (m.hasCaptured(2)) {
                     const int day = m.captured(2).toInt();
                     if (day < 1 || day > 31)
                         return false;
                     words += cardinalOf(m.capturedView(2)) + m.captured(3);
                 }
                 n.emit(out, words);
                 return true;
             }},
            // a fraction: 1/4, 2/3 (a date such as 2024/1/2 is taken above)
            {re(QStringLiteral("(\\d{1,3})/(\\d{1,3})(?![\\d/.:])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const int numerator = m.captured(1).toInt(), denominator = m.captured(2).toInt();
                 if (numerator < 1 || numerator >= denominator || m.captured(1).startsWith(u'0')
                     || m.captured(2).startsWith(u'0'))
                     return false;
                 n.emit(out, cardinalOf(m.capturedView(2)) + QStringLiteral("分之") + cardinalOf(m.capturedView(1)));
                 return true;
             }},
            // a year: 2024年
            {re(QStringLiteral("(\\d{4})(?=\\s*年)")),
             [](Normalizer&, const Match& m, QString& out) {
                 out += digitsOf(m.capturedView(1), ChineseVariant::Cantonese);
                 return true;
             }},
            // hotlines, landlines and numbers in groups: 400-820-8820, 010-12345678
            {re(QStringLiteral("(?:[48]00[- ]?\\d{3}[- ]?\\d{4}|\\d{3,4}-\\d{7,8}|\\d+(?:-\\d+){2,})(?![\\d])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const QStringList groups = m.captured().split(QRegularExpression(QStringLiteral("[- ]")));
                 QStringList words;
                 for (const QString& g : groups)
                     words.append(digitsOf(g, n.m_variant));
                 out += words.join(u' ');
                 return true;
             }},
            // mobiles
            {re(QStringLiteral("1[3-9]\\d{9}(?!\\d)")),
             [](Normalizer& n, const Match& m, QString& out) {
                 out += digitsOf(m.capturedView(), n.m_variant);
                 return true;
             }},
            // 9:30, 14:05, 22:00, 08:15:30
            {re(QStringLiteral("(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?![\\d])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const int h = m.captured(1).toInt(), min = m.captured(2).toInt();
                 std::optional<int> s;
                 if (m.hasCaptured(3))
                     s = m.captured(3).toInt();
                 if (h > 24 || min > 59 || (s && *s > 59))
                     return false;
                 n.emit(out, n.clock(h, min, s));
                 return true;
             }},
            // a ratio or a score: 1:7.18, 3:1
            {re(QStringLiteral("(\\d+(?:\\.\\d+)?):(\\d+(?:\\.\\d+)?)(?![\\d:])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const auto amount = [&n](QStringView number) {
                     const qsizetype dot = number.indexOf(u'.');
                     if (dot >= 0)
                         return decimalOf(number.left(dot), number.mid(dot + 1));
                     // A 1 of a ratio is a bare number, yi1 (一比七).
                     if (number == u"1" && n.m_variant == ChineseVariant::Mandarin)
                         return QStringLiteral("一") + kDigitNameMark;
                     return cardinalOf(number);
                 };
                 n.emit(out, amount(m.capturedView(1)) + u'比' + amount(m.capturedView(2)));
                 return true;
             }},
            // an hour with a leading zero: 06时
            {re(QStringLiteral("0(\\d)(?=\\s*时)")),
             [](Normalizer& n, const Match& m, QString& out) {
                 n.emit(out, m.captured(1) == u"2" ? QStringLiteral("两") : cardinalOf(m.capturedView(1)));
                 return true;
             }},
            // a number after a code word, or a room: 电话110, 1208室
            {re(QStringLiteral("\\d{3,}(?![\\d.])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const QStringView rest = QStringView(n.m_text).mid((n.m_base + m.capturedEnd()));
                 const bool room = rest.startsWith(u"室") || rest.startsWith(u"房") || rest.startsWith(u"号房")
                                   || rest.startsWith(u"病房") || rest.startsWith(u"床");
                 // A unit, a sign or a measure word after it makes it a quantity: 120元, 110人, 120m².
                 const bool counted =
                     n.twoIsLiang((n.m_base + m.capturedStart()), (n.m_base + m.capturedEnd()))
                     || (!rest.isEmpty()
                         && (isAsciiLetter(rest.front()) || QStringView(u"%℃°号㎡㎏㎞").contains(rest.front())));
                 const bool service = serviceNumbers().contains(m.captured()) && !counted;
                 if (!room && !service && !n.afterCodeWord((n.m_base + m.capturedStart())))
                     return false;
                 out += digitsOf(m.capturedView(), n.m_variant);
                 return true;
             }},
            // money: 128.50元, 1.5万元
            {re(number + QStringLiteral("(万|亿|萬|億)?元")),
             [](Normalizer& n, const Match& m, QString& out) {
                 n.emit(out, n.money(m, 1, 2, 3, QStringLiteral("元")));
                 return true;
             }},
            // percentages
            {re(number + QStringLiteral("\\s*%")),
             [](Normalizer& n, const Match& m, QString& out) {
                 n.emit(out, QStringLiteral("百分之") + decimalOf(withoutCommas(m.capturedView(1)), m.capturedView(2)));
                 return true;
             }},
            // temperatures
            {re(number + QStringLiteral("\\s*(℃|°[Cc]|°)")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const QString degrees = m.captured(3) == u"°" ? QStringLiteral("度") : QStringLiteral("摄氏度");
                 n.emit(out, decimalOf(withoutCommas(m.capturedView(1)), m.capturedView(2)) + degrees);
                 return true;
             }},
            // units: 5kg, 3.5km, 120m²
            {re(number + QStringLiteral("\\s*(") + unitPattern() + QStringLiteral(")(?![A-Za-z0-9])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 QString amount = decimalOf(withoutCommas(m.capturedView(1)), m.capturedView(2));
                 if (m.captured(1) == u"2" && !m.hasCaptured(2))
                     amount = QStringLiteral("两");
                 n.emit(out, amount + unitWord(m.capturedView(3)));
                 return true;
             }},
            // any other number: 100,000, 3.5, 12345
            {re(number),
             [](Normalizer& n, const Match& m, QString& out) {
                 const QString integer = withoutCommas(m.capturedView(1));
                 if (m.hasCaptured(2))
                     n.emit(out, decimalOf(integer, m.capturedView(2)));
                 else
                     n.emit(out, n.integerAt(integer, (n.m_base + m.capturedStart()), (n.m_base + m.capturedEnd())));
                 return true;
             }},
        };
        return digitRules;
    }
    if (isAsciiLetter(c)) {
        static const std::vector<Rule> letterRules = {
            // a licence plate after its province: 粤B12K35, 京A·8M123, letters and digits one by one
            {re(QStringLiteral("[A-Z][·•]?[A-Z0-9]{5,6}(?![A-Za-z0-9])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const qsizetype at = n.m_base + m.capturedStart();
                 static const QString kProvinces =
                     QStringLiteral("京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼使领");
                 if (at == 0 || !kProvinces.contains(n.m_text.at(at - 1)))
                     return false;
                 for (const QChar c : m.capturedView()) {
                     if (isAsciiDigit(c))
                         out += digitsOf(QStringView(&c, 1), n.m_variant);
                     else if (isAsciiLetter(c))
                         out += c;
                 }
                 return true;
             }},
            // train, flight, gate and floor codes: G1234, CA1502, A12号, B1层
            {re(QStringLiteral("([A-Za-z]{1,3})(\\d{1,5})(?![\\d.:])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 out += n.codeLetters(m.capturedView(1));
                 const QStringView digits = m.capturedView(2);
                 // A high-speed train's number is said digit by digit (G87次, D302次); a gate's, a floor's or
                 // another train's short one counted (A12号, Z19次).
                 const bool train = n.m_variant == ChineseVariant::Mandarin
                                    && QStringView(n.m_text).mid(n.m_base + m.capturedEnd()).startsWith(u"次")
                                    && m.capturedLength(1) == 1
                                    && QStringView(u"GDCgdc").contains(m.capturedView(1).front());
                 if (train || digits.size() >= 3 || (digits.size() > 1 && digits.at(0) == u'0'))
                     out += digitsOf(digits, n.m_variant);
                 else
                     n.emit(out, cardinalOf(digits));
                 return true;
             }},
            // a unit after 每 without a number: 每kg, 每km
            {re(QStringLiteral("(") + unitPattern() + QStringLiteral(")(?![A-Za-z0-9])")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const qsizetype at = n.m_base + m.capturedStart();
                 if (at == 0 || n.m_text.at(at - 1) != u'每')
                     return false;
                 n.emit(out, unitWord(m.capturedView(1)));
                 return true;
             }},
            // words: acronyms letter by letter unless they are read as words
            {re(QStringLiteral("[A-Za-z]+(?:'[A-Za-z]+)?")),
             [](Normalizer& n, const Match& m, QString& out) {
                 const QString word = m.captured();
                 const QString upper = word.toUpper();
                 if (const auto it = letterWords().constFind(upper); it != letterWords().constEnd())
                     out += *it;
                 else if (word == upper && word.size() >= 2 && word.size() <= 5)
                     out += n.codeLetters(word);
                 else
                     out += word;
                 return true;
             }},
        };
        return letterRules;
    }
    static const std::vector<Rule> signRules = {
        // marks stay as they are
        {re(QStringLiteral("【[^】]*】|%[A-Za-z]+%")),
         [](Normalizer& n, const Match& m, QString& out) {
             out += n.m_original.mid((n.m_base + m.capturedStart()), m.capturedLength());
             return true;
         }},
        {re(QStringLiteral("([¥￥$])\\s*") + number + QStringLiteral("(万|亿|萬|億)?(元)?")),
         [](Normalizer& n, const Match& m, QString& out) {
             n.emit(out, n.money(m, 2, 3, 4, m.captured(1) == u"$" ? QStringLiteral("美元") : QStringLiteral("元")));
             return true;
         }},
        // a range between two numbers: 3-5天, 9:00-21:00
        {re(QStringLiteral("[-~～—–](?=\\d|次日|翌日)")),
         [](Normalizer& n, const Match& m, QString& out) {
             const qsizetype at = (n.m_base + m.capturedStart());
             if (at == 0 || !isAsciiDigit(n.m_text.at(at - 1)))
                 return false;
             out += u'到';
             return true;
         }},
        // below zero: -5℃; a negative number: -3
        {re(QStringLiteral("-") + number + QStringLiteral("(\\s*(?:℃|°[Cc]|°|度))?")),
         [](Normalizer& n, const Match& m, QString& out) {
             const qsizetype at = (n.m_base + m.capturedStart());
             if (at > 0 && (isAsciiDigit(n.m_text.at(at - 1)) || isAsciiLetter(n.m_text.at(at - 1))))
                 return false;
             const QString amount = decimalOf(withoutCommas(m.capturedView(1)), m.capturedView(2));
             if (m.hasCaptured(3)) {
                 const bool celsius = !m.captured(3).trimmed().endsWith(u'°') && !m.captured(3).endsWith(u'度');
                 n.emit(out,
                        QStringLiteral("零下") + amount + (celsius ? QStringLiteral("摄氏度") : QStringLiteral("度")));
             } else {
                 n.emit(out, QStringLiteral("负") + amount);
             }
             return true;
         }},
        // 元/kg, 3元/m²: per unit
        {re(QStringLiteral("/(") + unitPattern() + QStringLiteral(")(?![A-Za-z0-9])")),
         [](Normalizer& n, const Match& m, QString& out) {
             const qsizetype at = (n.m_base + m.capturedStart());
             if (at == 0
                 || (QChar::script(n.m_text.at(at - 1).unicode()) != QChar::Script_Han
                     && !isAsciiDigit(n.m_text.at(at - 1))))
                 return false;
             n.emit(out, u'每' + unitWord(m.capturedView(1)));
             return true;
         }},
        // a unit sign without a number: 每℃, 单位：㎡
        {re(QStringLiteral("[℃㎡㎏㎞]")),
         [](Normalizer& n, const Match& m, QString& out) {
             n.emit(out, m.captured() == u"℃" ? QStringLiteral("摄氏度") : unitWord(m.capturedView()));
             return true;
         }},
        // 元/斤: per
        {re(QStringLiteral("/(?=\\p{Han})")),
         [](Normalizer& n, const Match& m, QString& out) {
             const qsizetype at = (n.m_base + m.capturedStart());
             if (at == 0 || QChar::script(n.m_text.at(at - 1).unicode()) != QChar::Script_Han)
                 return false;
             out += u'每';
             return true;
         }},
    };
    return signRules;
}

QString Normalizer::run()
{
    QString out;
    out.reserve(m_text.size() * 2);
    qsizetype i = 0;
    while (i < m_text.size()) {
        const QChar c = m_text.at(i);
        const bool trigger = isAsciiDigit(c) || isAsciiLetter(c) || c == u'¥' || c == u'￥' || c == u'$' || c == u'-'
                             || c == u'~' || c == u'～' || c == u'—' || c == u'–' || c == u'【' || c == u'%'
                             || c == u'/' || c == u'℃' || c == u'㎡' || c == u'㎏' || c == u'㎞';
        bool done = false;
        if (trigger) {
            for (const Rule& rule : rulesFor(c)) {
                // A bounded window: every token the rules read is short, and a match over the whole text
                // would cost its length each time.
                m_base = i;
                const Match m = rule.pattern.match(QStringView(m_text).mid(i, kTokenWindow), 0,
                                                   QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption);
                if (m.hasMatch() && m.capturedLength() > 0 && rule.apply(*this, m, out)) {
                    i = m_base + m.capturedEnd();
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            out += m_original.at(i);
            ++i;
        }
    }
    return out;
}

} // namespace

QString chineseDigits(QStringView digits, ChineseVariant variant) { return digitsOf(digits, variant); }

// Expects ASCII digits without commas. 20000 gives 两万, or 兩萬 for Cantonese.
QString chineseCardinal(QStringView digits, ChineseVariant variant)
{
    QString words = cardinalOf(digits);
    if (variant == ChineseVariant::Cantonese) {
        for (QChar& c : words)
            c = cantoneseForms().value(c, c);
    }
    return words;
}

QString normalizeChinese(QStringView text, ChineseVariant variant)
{
    // Most segments hold nothing to change: leave them without building the rules.
    bool anything = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Any ASCII character but a blank or line break is enough, as is the full-width block.
        // Signs such as ¥, — and 【 can be left out: their rules need a digit, which is found here
        // itself, or copy the text unchanged.
        if (u < 0x80 || (u >= 0xFF01 && u <= 0xFF5E) || u == u'￥' || u == u'℃' || u == u'㎡' || u == u'㎏' || u == u'㎞') {
            if (u != u' ' && u != u'\n' && u != u'\r' && u != u'\t') {
                anything = true;
                break;
            }
        }
    }
    if (!anything)
        return text.toString();
    // The temporary lives until run() has returned its own string, so the view of text it holds
    // stays valid throughout.
    return Normalizer(text, variant).run();
}

} // namespace lumora::speech
