/*
 * Turns Chinese text into pinyin with tone digits, such as "hang2 ban1", and copies other
 * characters through. Construction loads two lists into a table of characters and a table of
 * phrases, then writes the corrections over them. toPinyin takes each run of Han characters,
 * prefers the longest phrase at each place, reads the rest singly and then adjusts the tones of
 * single 一, 不 and 为 by their neighbours. A character without a listed reading goes to ICU, whose
 * results are cached behind a mutex; the two tables stay unchanged after construction and are read
 * without a lock.
 */
#include "speech/mandarinreadings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcReadings, "lumora.speech.readings")

namespace lumora::speech {

namespace {

// Readings the lists get wrong for announcements: their common reading of a character is a rare or a
// neutral-tone one, or a word is missing.
const char16_t* const kCharacterCorrections[][2] = {
    {u"欢", u"huan1"}, {u"务", u"wu4"}, {u"地", u"di4"}, {u"夫", u"fu1"}, {u"虹", u"hong2"},
};

// Each reading needs one syllable per character. These entries do not pass the count check of
// readList, and toPinyin steps one character ahead for each syllable.
const char16_t* const kPhraseCorrections[][2] = {
    {u"还款", u"huan2 kuan3"}, {u"还书", u"huan2 shu1"}, {u"还车", u"huan2 che1"}, {u"归还", u"gui1 huan2"},
    {u"航班", u"hang2 ban1"},  {u"银行", u"yin2 hang2"}, {u"行李", u"xing2 li5"},  {u"重庆", u"chong2 qing4"},
    {u"朋友", u"peng2 you5"},  {u"看护", u"kan1 hu4"},   {u"招领处", u"zhao1 ling3 chu4"},
    {u"身份", u"shen1 fen4"},  {u"身份证", u"shen1 fen4 zheng4"}, {u"系好", u"ji4 hao3"},
    {u"个人", u"ge4 ren2"},    {u"店长", u"dian4 zhang3"}, {u"面积", u"mian4 ji1"},
    {u"假一赔十", u"jia3 yi1 pei2 shi2"}, {u"一站台", u"yi1 zhan4 tai2"}, {u"调至", u"tiao2 zhi4"},
};

// After these 一 is a digit or an ordinal ("一号", "一楼", "十一"), said yi1.
const QString kNumberCharacters = QStringLiteral("零〇一二三四五六七八九十两幺点第百千万亿");
// Leaves out 第, 百, 千, 万 and 亿, because 一 before a unit changes its tone: a single 一 before 百
// (bai3) becomes yi4, before 万 (wan4) yi2.
const QString kDigitCharacters = QStringLiteral("零〇一二三四五六七八九十两幺点");
const QString kOrdinalFollowers = QStringLiteral("号楼层月日等期区栋线");
// After these 一 is a day of the week: 周一, 星期一, 礼拜一.
const QString kOrdinalLeaders = QStringLiteral("周期拜");
// 为 after these is "is" (时间为, 利率为, 号码为), said wei2; before 您 it is "for", wei4.
const QString kCopulaLeaders = QStringLiteral("间度率准号均车费价码额期点长量日");

bool isHan(char32_t c) { return c == U'〇' || QChar::script(c) == QChar::Script_Han; }

/** The syllables of a reading such as "yi2ge5" or "yin2 hang2"; empty when it is not all syllables. */
QStringList syllablesOf(QStringView reading)
{
    QStringList result;
    QString current;
    for (QChar c : reading) {
        if (c == u' ')
            continue;
        // A tone digit closes a syllable, so "yi2ge5" and "yi2 ge5" both give yi2 and ge5. A digit
        // without letters before it, or any character outside a-z, ü and 1-5, rejects the whole
        // reading rather than a part of it.
        if (c >= u'1' && c <= u'5') {
            if (current.isEmpty())
                return {};
            current += c;
            result.append(current);
            current.clear();
        } else if ((c >= u'a' && c <= u'z') || c == u'ü') {
            current += c;
        } else {
            return {};
        }
    }
    // Letters left over have no tone digit, as in "hang2 ban"; toneOf relies on every syllable
    // ending in one.
    if (!current.isEmpty())
        return {};
    return result;
}

// Expects a syllable from syllablesOf: "hao3" gives 3. 0 stands for no syllable.
int toneOf(const QString& syllable) { return syllable.isEmpty() ? 0 : syllable.back().unicode() - u'0'; }

// Counts a surrogate pair as one character, so that the count can be compared with the number of
// syllables; a lone surrogate counts as one too.
qsizetype codePointCount(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

// i must lie inside s. width is set to 1 or 2, never 0, so loops that step by it always advance; a
// lone surrogate is returned as it is with width 1.
char32_t codePointAt(QStringView s, qsizetype i, qsizetype* width)
{
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
    }
    *width = 1;
    return s.at(i).unicode();
}

} // namespace

struct MandarinReadings::Data {
    QHash<char32_t, QString> characters;
    QHash<QString, QStringList> phrases;
    // Upper limit of the phrase search in toPinyin. Every insertion into phrases has to raise it
    // where needed, or longer phrases would not be found.
    qsizetype longestPhrase = 0; // UTF-16 units
    double loadMs = 0;

    std::mutex icuMutex; // ICU's transliterator is not safe to share between threads
    std::unique_ptr<icu::Transliterator> icu;
    // Set before the attempt, so a failed creation is neither repeated nor logged again for each
    // character.
    bool icuTried = false;
    // Holds empty results as well, so a character ICU cannot read is tried only once. Guarded by
    // icuMutex, like icuTried.
    QHash<char32_t, QString> icuReadings;

    void readList(const QString& path, bool phrasesToo)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Not fatal: the other list, the corrections and ICU still give readings.
            qCWarning(lcReadings) << "cannot read the Mandarin readings" << path;
            return;
        }
        // The line views point into text, so it has to outlive the loop; keys and syllables are
        // stored as strings of their own.
        const QString text = QString::fromUtf8(file.readAll());
        for (QStringView line : QStringView(text).split(u'\n')) {
            if (line.isEmpty() || line.startsWith(u"//") || line.startsWith(u'$'))
                continue;
            if (line.startsWith(u'(')) {
                if (!phrasesToo)
                    continue;
                const qsizetype close = line.indexOf(u')');
                if (close < 0)
                    continue;
                // For "(银 行) yin2hang2" close is 4, so the three characters from index 1 are taken
                // and the key becomes 银行 without its space.
                QString key = line.mid(1, close - 1).toString();
                key.remove(u' ');
                const QStringList syllables = syllablesOf(line.mid(close + 1).trimmed());
                // A phrase needs as many syllables as characters, since toPinyin pairs them one to
                // one. The first entry for a phrase wins.
                if (key.isEmpty() || syllables.size() != codePointCount(key) || phrases.contains(key))
                    continue;
                // 一 before an ordinal is said yi1; the list has the counting tone.
                if (key.startsWith(u'一') && key.size() > 1 && kOrdinalFollowers.contains(key.at(1)))
                    continue;
                phrases.insert(key, syllables);
                longestPhrase = std::max(longestPhrase, key.size());
                continue;
            }
            qsizetype cut = 0;
            while (cut < line.size() && line.at(cut) != u'\t' && line.at(cut) != u' ')
                ++cut;
            const QStringView key = line.left(cut);
            qsizetype width = 0;
            // Takes single Han characters only: the width of the first one must cover the whole
            // key, so a word of two characters is passed over.
            if (key.isEmpty() || !isHan(codePointAt(key, 0, &width)) || width != key.size())
                continue;
            const QStringList syllables = syllablesOf(line.mid(cut).trimmed());
            if (syllables.size() != 1)
                continue;
            const char32_t character = codePointAt(key, 0, &width);
            if (!characters.contains(character))
                characters.insert(character, syllables.first());
        }
    }

    QString icuReading(char32_t c)
    {
        // Held through the transliteration too, because the transliterator, the cache and icuTried
        // are shared by all callers.
        std::lock_guard lock(icuMutex);
        if (const auto it = icuReadings.constFind(c); it != icuReadings.constEnd())
            return *it;
        if (!icuTried) {
            icuTried = true;
            UErrorCode status = U_ZERO_ERROR;
            // The first part writes Han as Latin with tone marks, the second turns the marks into
            // digits: hǎo becomes hao3, the form syllablesOf accepts.
            icu.reset(icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                qCWarning(lcReadings) << "ICU has no Han-Latin transliterator:" << u_errorName(status);
                icu.reset();
            }
        }
        QString reading;
        if (icu) {
            icu::UnicodeString s(static_cast<UChar32>(c));
            icu->transliterate(s);
            std::string utf8;
            s.toUTF8String(utf8);
            const QStringList syllables = syllablesOf(QString::fromStdString(utf8).toLower().trimmed());
            // A character that ICU leaves as it was is no syllable, so its reading stays empty.
            if (syllables.size() == 1)
                reading = syllables.first();
        }
        icuReadings.insert(c, reading);
        return reading;
    }
};

MandarinReadings::MandarinReadings() : d(new Data)
{
    QElapsedTimer timer;
    timer.start();
    // The common readings first: the first reading of a character wins.
    d->readList(QStringLiteral(":/pinyin/cmn_list"), false);
    d->readList(QStringLiteral(":/pinyin/cmn_listx"), true);
    // insert replaces what the lists gave, so the corrections have to come after both. The key is
    // taken from one UTF-16 unit, so an entry here must be a character that fits in one.
    for (const auto& [character, reading] : kCharacterCorrections) {
        const QString key = QString::fromUtf16(character);
        d->characters.insert(key.at(0).unicode(), QString::fromUtf16(reading));
    }
    for (const auto& [phrase, reading] : kPhraseCorrections) {
        const QString key = QString::fromUtf16(phrase);
        d->phrases.insert(key, syllablesOf(QString::fromUtf16(reading)));
        d->longestPhrase = std::max(d->longestPhrase, key.size());
    }
    d->loadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

MandarinReadings::~MandarinReadings() { delete d; }

const MandarinReadings& MandarinReadings::instance()
{
    // Never destroyed: it may be in use on the engine's thread at exit.
    static const MandarinReadings* readings = new MandarinReadings;
    return *readings;
}

qsizetype MandarinReadings::phraseCount() const { return d->phrases.size(); }
qsizetype MandarinReadings::characterCount() const { return d->characters.size(); }
double MandarinReadings::loadMilliseconds() const { return d->loadMs; }

QString MandarinReadings::readingOf(char32_t character) const
{
    if (const auto it = d->characters.constFind(character); it != d->characters.constEnd())
        return *it;
    // May be empty when ICU has no reading either; toPinyin then leaves the character out.
    return d->icuReading(character);
}

QString MandarinReadings::toPinyin(QStringView text) const
{
    struct Syllable {
        QString reading;
        qsizetype at;  // where its character is in text
        bool alone;    // read as a single character, not from a phrase
    };
    QString out;
    // Five units for each character, as in "hao3 " with its space; only an estimate, as the string
    // still grows when needed.
    out.reserve(text.size() * 5);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype width = 0;
        const char32_t c = codePointAt(text, i, &width);
        if (!isHan(c)) {
            if (!out.isEmpty() && out.back().isDigit() && (QChar(c).isLetterOrNumber()))
                out += u' ';
            out += text.mid(i, width);
            i += width;
            continue;
        }
        // end stops at the first character that is not Han, so no phrase is matched across
        // punctuation or Latin text.
        qsizetype end = i;
        while (end < text.size()) {
            qsizetype w = 0;
            if (!isHan(codePointAt(text, end, &w)))
                break;
            end += w;
        }
        std::vector<Syllable> run;
        for (qsizetype k = i; k < end;) {
            bool found = false;
            // 一 in a number (十一, 一点五) or a weekday (周一) is a digit, whatever word the phrase list sees it start.
            const bool digitYi = text.at(k) == u'一' &&
                                 ((k > 0 && (kNumberCharacters.contains(text.at(k - 1)) || kOrdinalLeaders.contains(text.at(k - 1)))) ||
                                  (k + 2 < text.size() && text.at(k + 1) == u'点' && kDigitCharacters.contains(text.at(k + 2))));
            // Longest first: with three characters left the search tries 3, then 2, so 身份证 is
            // found before 身份. A digit 一 starts at 0, which skips the search and leaves it to the
            // tone rules below.
            for (qsizetype len = digitYi ? 0 : std::min(d->longestPhrase, end - k); len >= 2 && !found; --len) {
                const auto it = d->phrases.constFind(text.mid(k, len).toString());
                if (it == d->phrases.constEnd())
                    continue;
                // Walks the phrase along with its syllables so that each knows its place in text.
                // They are marked as not alone because a phrase already carries its spoken tones.
                qsizetype at = k;
                for (const QString& s : *it) {
                    run.push_back({s, at, false});
                    qsizetype w = 0;
                    codePointAt(text, at, &w);
                    at += w;
                }
                k += len;
                found = true;
            }
            if (found)
                continue;
            qsizetype w = 0;
            const char32_t ch = codePointAt(text, k, &w);
            const QString reading = readingOf(ch);
            if (!reading.isEmpty())
                run.push_back({reading, k, true});
            // Advances even without a reading, otherwise the loop would never end.
            k += w;
        }
        // Tones that depend on the next word.
        for (std::size_t s = 0; s < run.size(); ++s) {
            Syllable& syl = run[s];
            if (!syl.alone)
                continue;
            const QChar ch = text.at(syl.at);
            // Neighbours come from text and not from run, so a digit or letter beside the run is
            // seen too. At either end of text the neighbour is a null character, which matches
            // none of the lists.
            const QChar before = syl.at > 0 ? text.at(syl.at - 1) : QChar();
            const QChar after = syl.at + 1 < text.size() ? text.at(syl.at + 1) : QChar();
            // 0 when this is the last syllable of the run, whatever follows in text; a single 一
            // then keeps yi1.
            const int nextTone = s + 1 < run.size() ? toneOf(run[s + 1].reading) : 0;
            if (ch == u'一') {
                if (kNumberCharacters.contains(before) || kDigitCharacters.contains(after) ||
                    kOrdinalFollowers.contains(after) || kOrdinalLeaders.contains(before) || nextTone == 0)
                    syl.reading = QStringLiteral("yi1");
                else
                    syl.reading = nextTone >= 4 ? QStringLiteral("yi2") : QStringLiteral("yi4");
            } else if (ch == u'不') {
                // Before shi4 it becomes bu2; before any other tone, or at the end of the run,
                // bu4.
                syl.reading = nextTone == 4 ? QStringLiteral("bu2") : QStringLiteral("bu4");
            } else if (ch == u'为' && after != u'您' && after != u'你' &&
                       (kCopulaLeaders.contains(before) || kNumberCharacters.contains(after))) {
                // In 时间为 the character before is 间, so the reading is wei2. Before 您 or 你 this
                // branch is not taken and the reading from the tables stays.
                syl.reading = QStringLiteral("wei2");
            }
        }
        // Keeps the first syllable apart from Latin text before it: "A" followed by 号 gives "A
        // hao4".
        if (!out.isEmpty() && !run.empty() && (out.back().isLetterOrNumber()))
            out += u' ';
        for (std::size_t s = 0; s < run.size(); ++s) {
            if (s > 0)
                out += u' ';
            out += run[s].reading;
        }
        i = end;
        // The same on the other side: 号 followed by "A" gives "hao4 A". Punctuation follows the
        // last syllable without a space.
        if (i < text.size() && text.at(i).isLetterOrNumber() && !run.empty())
            out += u' ';
    }
    return out;
}

} // namespace lumora::speech
