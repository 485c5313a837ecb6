#include "speech/mandarinreadings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcReadings, "lumora.speech.readings")

namespace lumora::speech {

namespace {

// After these 一 is a digit or an ordinal ("一号", "一楼", "十一"), said yi1.
const QString kNumberCharacters = QStringLiteral("零〇一二三四五六七八九十两幺点第百千万亿");
const QString kDigitCharacters = QStringLiteral("零〇一二三四五六七八九十两幺点");
// Measure words that repeat around 一 without being verbs: 一个一个, 一步一步.
const QString kRepeatedMeasures = QStringLiteral("个次天步张件位条样口声份批排层");
// What follows the last digit of a number written in words: 九点, 五号, 三月.
const QString kNumberUnits = QStringLiteral("点号月日年时分秒元角楼层岁");
const QString kOrdinalFollowers = QStringLiteral("号楼层月日等期区栋线");
// After these 一 is a day of the week: 周一, 星期一, 礼拜一.
const QString kOrdinalLeaders = QStringLiteral("周期拜");

// The normaliser's mark after a digit word that is a name, not a count ("1号" → 一 and the mark).
constexpr char32_t kDigitNameMark = U'\u2060';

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
    QSet<QString> ownWords;      // from cmn_words.tsv: they win over the lists' words when a clause is segmented
    qsizetype longestPhrase = 0; // UTF-16 units
    // The longest phrase that ends in each UTF-16 unit: the segmentation looks up no longer words there.
    QHash<char16_t, qsizetype> longestEndingIn;

    void notePhrase(const QString& key)
    {
        longestPhrase = std::max(longestPhrase, key.size());
        qsizetype& longest = longestEndingIn[key.back().unicode()];
        longest = std::max(longest, key.size());
    }
    struct ContextRule {
        char32_t character;
        QRegularExpression before; // matched against the text just before the character
        QRegularExpression after;  // matched against the text just after it
        QString reading;
    };
    QHash<char32_t, std::vector<ContextRule>> contextRules;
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
            qCWarning(lcReadings) << "cannot read the Mandarin readings" << path;
            return;
        }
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
                QString key = line.mid(1, close - 1).toString();
                key.remove(u' ');
                const QStringList syllables = syllablesOf(line.mid(close + 1).trimmed());
                if (key.isEmpty() || syllables.size() != codePointCount(key) || phrases.contains(key))
                    continue;
                // 一 before an ordinal is said yi1; the list has the counting tone.
                if (key.startsWith(u'一') && key.size() > 1 && kOrdinalFollowers.contains(key.at(1)))
                    continue;
                // A counted 个 (三个, 两个, 几个) keeps its tone in an announcement; the list makes it neutral.
                if (key.endsWith(u'个') && key.size() > 1 && std::all_of(key.begin(), key.end() - 1, [](QChar c) {
                        return kNumberCharacters.contains(c) || c == u'几' || c == u'多' || c == u'半';
                    }))
                    continue;
                // A locative or directional 上/下 closing a word keeps its tone as announcers say it (道路上,
                // 按下); the list makes it neutral. The times of day 早上 and 晚上 keep theirs neutral.
                QStringList read = syllables;
                if (key.endsWith(u'上') && read.back() == u"shang5" && key != u"早上" && key != u"晚上")
                    read.back() = QStringLiteral("shang4");
                else if (key.endsWith(u'下') && read.back() == u"xia5")
                    read.back() = QStringLiteral("xia4");
                phrases.insert(key, read);
                notePhrase(key);
                continue;
            }
            qsizetype cut = 0;
            while (cut < line.size() && line.at(cut) != u'\t' && line.at(cut) != u' ')
                ++cut;
            const QStringView key = line.left(cut);
            qsizetype width = 0;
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

    static QList<QStringList> tableRows(const QString& path)
    {
        QList<QStringList> rows;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcReadings) << "cannot read the Mandarin readings" << path;
            return rows;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& line : text.split(u'\n')) {
            if (line.trimmed().isEmpty() || line.startsWith(u'#'))
                continue;
            rows.append(line.split(u'\t'));
        }
        return rows;
    }

    void readWords(const QString& path)
    {
        for (const QStringList& row : tableRows(path)) {
            const QString word = row.value(0).trimmed();
            const QStringList syllables = syllablesOf(row.value(1).trimmed());
            if (word.isEmpty() || syllables.size() != codePointCount(word)) {
                qCWarning(lcReadings) << "a word of" << path << "has not one syllable per character:" << row;
                continue;
            }
            qsizetype width = 0;
            if (syllables.size() == 1) {
                characters.insert(codePointAt(word, 0, &width), syllables.first());
                continue;
            }
            phrases.insert(word, syllables);
            ownWords.insert(word);
            notePhrase(word);
        }
    }

    void readContextRules(const QString& path)
    {
        for (const QStringList& row : tableRows(path)) {
            const QString character = row.value(0).trimmed();
            const QStringList syllables = syllablesOf(row.value(3).trimmed());
            qsizetype width = 0;
            if (character.isEmpty() || codePointCount(character) != 1 || syllables.size() != 1) {
                qCWarning(lcReadings) << "a context rule of" << path
                                      << "is not character, before, after, reading:" << row;
                continue;
            }
            const auto options = QRegularExpression::UseUnicodePropertiesOption;
            // Before: it must end where the character starts; after: it must start just behind the character.
            ContextRule rule{codePointAt(character, 0, &width),
                             QRegularExpression(QStringLiteral("(?:") + row.value(1) + QStringLiteral(")$"), options),
                             QRegularExpression(QStringLiteral("^(?:") + row.value(2) + QStringLiteral(")"), options),
                             syllables.first()};
            if (!rule.before.isValid() || !rule.after.isValid()) {
                qCWarning(lcReadings) << "a context rule of" << path << "has a pattern that does not compile:" << row;
                continue;
            }
            rule.before.optimize();
            rule.after.optimize();
            contextRules[rule.character].push_back(std::move(rule));
        }
    }

    /** The reading the context rules give the character at at, empty when none matches. */
    QString contextReading(QStringView text, qsizetype at, qsizetype width) const
    {
        qsizetype w = 0;
        const auto it = contextRules.constFind(codePointAt(text, at, &w));
        if (it == contextRules.constEnd())
            return {};
        // A rule looks at the character's neighbours: a bounded stretch before it keeps the search short.
        constexpr qsizetype kReach = 12;
        const qsizetype from = std::max<qsizetype>(0, at - kReach);
        // The text before ends at the character, so that ^ still means the start of the text; the text after
        // is a short stretch (a match is checked over its whole subject), with a private character at its end
        // when the text goes on, so that $ still means the end of the text.
        const QStringView before = text.left(at);
        constexpr qsizetype kReachAfter = 24;
        QString after = text.mid(at + width, kReachAfter).toString();
        if (at + width + kReachAfter < text.size())
            after += QChar(0xE000);
        for (const ContextRule& rule : *it) {
            if (rule.before.match(before, from).hasMatch() && rule.after.match(after).hasMatch())
                return rule.reading;
        }
        return {};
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
    // Lumora's own words and context rules, reviewable as data, after the lists so that they win.
    d->readWords(QStringLiteral(":/pinyin/cmn_words.tsv"));
    d->readContextRules(QStringLiteral(":/pinyin/cmn_context.tsv"));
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
        bool alone;    // read as a single character, not from a word
        bool fixed;    // its reading comes from a context rule: no tone rule changes it
    };
    // A segmentation's cost, compared in this order: fewer words, more characters in Lumora's own words,
    // fewer characters standing alone.
    struct Cost {
        qsizetype words = 0;
        qsizetype ownChars = 0;
        qsizetype singles = 0;
        bool operator<(const Cost& o) const
        {
            if (words != o.words)
                return words < o.words;
            if (ownChars != o.ownChars)
                return ownChars > o.ownChars;
            return singles < o.singles;
        }
    };
    QString out;
    out.reserve(text.size() * 5);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype width = 0;
        const char32_t c = codePointAt(text, i, &width);
        if (!isHan(c)) {
            // A word joiner after a digit word marks it as a name (一号, 一班 from "1号", "1班"): it is only a hint.
            if (c == kDigitNameMark) {
                i += width;
                continue;
            }
            if (!out.isEmpty() && out.back().isDigit() && (QChar(c).isLetterOrNumber()))
                out += u' ';
            out += text.mid(i, width);
            i += width;
            continue;
        }
        qsizetype end = i;
        while (end < text.size()) {
            qsizetype w = 0;
            if (!isHan(codePointAt(text, end, &w)))
                break;
            end += w;
        }
        // The whole run segmented at once: best[j] is the cheapest reading of text[i, i + j), last[j] the
        // length of its last piece (a word, or one character). Of two readings that cost the same, the one
        // whose last word is longer wins, as a reader matching from the end of the clause would have it
        // (余人参加 is 余/人/参加, not 余/人参/加).
        const qsizetype n = end - i;
        std::vector<Cost> best(static_cast<std::size_t>(n + 1));
        std::vector<qsizetype> last(static_cast<std::size_t>(n + 1), 0);
        // 一 in a number (十一, 一点五) or a weekday (周一) is a digit, whatever word the phrase list sees it start.
        const auto digitYi = [&](qsizetype k) {
            return text.at(k) == u'一'
                   && ((k > 0
                        && (kNumberCharacters.contains(text.at(k - 1)) || kOrdinalLeaders.contains(text.at(k - 1))))
                       || (k + 2 < text.size() && text.at(k + 1) == u'点'
                           && kDigitCharacters.contains(text.at(k + 2))));
        };
        // A word of the lists that ends in a digit a number goes on from (晚上九点: 上九 is a word of the lists)
        // would tear the number apart: the digit stays with the number.
        const auto tearsANumber = [&](const QString& word, qsizetype stop) {
            if (stop >= text.size() || !kNumberCharacters.contains(word.back()))
                return false;
            if (std::all_of(word.begin(), word.end(), [](QChar c) { return kNumberCharacters.contains(c); }))
                return false;
            return kNumberCharacters.contains(text.at(stop)) || kNumberUnits.contains(text.at(stop));
        };
        for (qsizetype j = 1; j <= n; ++j) {
            const qsizetype stop = i + j; // the piece ends here
            if (stop < end && text.at(stop).isLowSurrogate() && text.at(stop - 1).isHighSurrogate())
                continue;
            Cost choice;
            qsizetype chosen = 0;
            const qsizetype longest = d->longestEndingIn.value(text.at(stop - 1).unicode(), 0);
            for (qsizetype len = std::min(longest, j); len >= 2; --len) {
                const qsizetype k = stop - len;
                if (text.at(k).isLowSurrogate() && k > i && text.at(k - 1).isHighSurrogate())
                    continue;
                if (digitYi(k))
                    continue;
                const QString word = text.mid(k, len).toString();
                if (!d->phrases.contains(word))
                    continue;
                if (tearsANumber(word, stop))
                    continue;
                Cost cost = best[static_cast<std::size_t>(j - len)];
                ++cost.words;
                if (d->ownWords.contains(word))
                    cost.ownChars += len;
                if (chosen == 0 || cost < choice) {
                    choice = cost;
                    chosen = len;
                }
            }
            const qsizetype w =
                stop - 1 > i && text.at(stop - 1).isLowSurrogate() && text.at(stop - 2).isHighSurrogate() ? 2 : 1;
            Cost alone = best[static_cast<std::size_t>(j - w)];
            ++alone.words;
            ++alone.singles;
            if (chosen == 0 || alone < choice) {
                choice = alone;
                chosen = w;
            }
            best[static_cast<std::size_t>(j)] = choice;
            last[static_cast<std::size_t>(j)] = chosen;
        }
        // The pieces from the end back, then in reading order.
        std::vector<qsizetype> pieces;
        for (qsizetype j = n; j > 0; j -= last[static_cast<std::size_t>(j)])
            pieces.push_back(last[static_cast<std::size_t>(j)]);
        std::reverse(pieces.begin(), pieces.end());
        std::vector<Syllable> run;
        qsizetype k = i;
        for (const qsizetype len : pieces) {
            qsizetype w = 0;
            const char32_t ch = codePointAt(text, k, &w);
            if (len > w) {
                qsizetype at = k;
                for (const QString& s : d->phrases.value(text.mid(k, len).toString())) {
                    run.push_back({s, at, false, false});
                    qsizetype sw = 0;
                    codePointAt(text, at, &sw);
                    at += sw;
                }
                k += len;
                continue;
            }
            const QString context = d->contextReading(text, k, w);
            const QString reading = context.isEmpty() ? readingOf(ch) : context;
            if (!reading.isEmpty())
                run.push_back({reading, k, true, !context.isEmpty()});
            k += w;
        }
        // Tones that depend on the next word.
        for (std::size_t s = 0; s < run.size(); ++s) {
            Syllable& syl = run[s];
            const QChar ch = text.at(syl.at);
            const QChar before = syl.at > 0 ? text.at(syl.at - 1) : QChar();
            const QChar after = syl.at + 1 < text.size() ? text.at(syl.at + 1) : QChar();
            // 一 between a verb and its repetition (看一看) keeps its tone, in a word of the lists too; between
            // two measure words (一个一个) it counts.
            if (ch == u'一' && before.isLetter() && before == after && !kRepeatedMeasures.contains(before)) {
                syl.reading = QStringLiteral("yi1");
                continue;
            }
            if (!syl.alone || syl.fixed)
                continue;
            const int nextTone = s + 1 < run.size() ? toneOf(run[s + 1].reading) : 0;
            if (ch == u'一') {
                // A digit, an ordinal, a name (the normaliser's mark) and 之一 keep yi1.
                const bool ownTone = kNumberCharacters.contains(before) || kDigitCharacters.contains(after)
                                     || kOrdinalFollowers.contains(after) || kOrdinalLeaders.contains(before)
                                     || before == u'之' || after == QChar(kDigitNameMark) || nextTone == 0;
                if (ownTone)
                    syl.reading = QStringLiteral("yi1");
                else
                    syl.reading = nextTone >= 4 ? QStringLiteral("yi2") : QStringLiteral("yi4");
            } else if (ch == u'不') {
                syl.reading = nextTone == 4 ? QStringLiteral("bu2") : QStringLiteral("bu4");
            }
        }
        if (!out.isEmpty() && !run.empty() && (out.back().isLetterOrNumber()))
            out += u' ';
        for (std::size_t s = 0; s < run.size(); ++s) {
            if (s > 0)
                out += u' ';
            out += run[s].reading;
        }
        i = end;
        if (i < text.size() && text.at(i).isLetterOrNumber() && !run.empty())
            out += u' ';
    }
    return out;
}

} // namespace lumora::speech
