#include "conversion/traditional.h"

#include "common/languagetag.h"

#include "common/logging.h"

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Exception.hpp>
#include <opencc/MarisaDict.hpp>

#include <QStringView>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#ifndef LUMORA_OPENCC_DATA
#define LUMORA_OPENCC_DATA "/usr/share/opencc"
#endif

namespace lumora::conversion {
namespace {

// OpenCC's Hong Kong configuration: its phrase table first (干净 → 乾淨, 东涌 → 東涌, 分钟 → 分鐘), then the
// characters, then Hong Kong's own forms of them.
constexpr const char* kConfigFile = "s2hk.json";

// The character tables both ways: they say which characters are simplified forms only (东, 请), which
// traditional forms only (東, 請), and which both (涌, 干, 里, 台, 广 list themselves among their forms).
constexpr const char* kSimplifiedTable = "STCharacters.ocd2";
constexpr const char* kTraditionalTable = "TSCharacters.ocd2";

struct Table {
    opencc::ConverterPtr converter;
    opencc::MarisaDictPtr simplified;  // simplified → traditional, by character
    opencc::MarisaDictPtr traditional; // traditional → simplified, by character
    QString error;
    std::mutex mutex; // the converter is not documented as thread-safe
};

Table& table()
{
    static Table* instance = [] {
        auto* t = new Table;
        try {
            opencc::Config config;
            t->converter = config.NewFromFile(LUMORA_OPENCC_DATA "/" + std::string(kConfigFile));
            const auto load = [](const char* name) {
                opencc::MarisaDictPtr dict;
                const std::string path = LUMORA_OPENCC_DATA "/" + std::string(name);
                if (FILE* f = std::fopen(path.c_str(), "rb")) {
                    dict = opencc::MarisaDict::NewFromFile(f);
                    std::fclose(f);
                }
                return dict;
            };
            t->simplified = load(kSimplifiedTable);
            t->traditional = load(kTraditionalTable);
        } catch (const opencc::Exception& e) {
            t->error = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            t->error = QString::fromUtf8(e.what());
        }
        if (!t->converter && t->error.isEmpty())
            t->error = QStringLiteral("OpenCC Hong Kong tables not loaded");
        if (!t->converter)
            qCWarning(lcConversion, "no conversion to traditional characters: %s", qPrintable(t->error));
        return t;
    }();
    return *instance;
}

// A surrogate pair counts once and a lone surrogate also once: a letter followed by a pair is 3
// units but 2 code points.
qsizetype codePoints(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

/** Whether dict changes c into something else only: c is a form of one script and not of the other. */
bool onlyOneForm(const opencc::MarisaDictPtr& dict, QStringView c)
{
    if (!dict)
        return false;
    const QByteArray utf8 = c.toUtf8();
    const opencc::Optional<const opencc::DictEntry*> entry = dict->Match(utf8.constData(), size_t(utf8.size()));
    if (entry.IsNull())
        return false;
    const std::string self(utf8.constData(), size_t(utf8.size()));
    for (const std::string& value : entry.Get()->Values()) {
        if (value == self)
            return false;
    }
    return true;
}

bool isHan(QStringView c)
{
    const char32_t u = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
    return QChar::script(u) == QChar::Script_Han;
}

/**
 * converted with the runs of Chinese characters of text that are traditional already put back as they
 * were typed: a run with a traditional-only character and no simplified-only one. The tables would
 * change some of their characters (東涌 to 東湧, 干擾 to 幹擾, 宋皇臺 to 宋皇台). converted has as many
 * characters as text, at the same places.
 */
QString keepTraditionalRuns(const Table& t, const QString& text, QString converted)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const auto width = [&](qsizetype at) {
            return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        };
        if (!isHan(QStringView(text).mid(i, width(i)))) {
            i += width(i);
            continue;
        }
        const qsizetype start = i;
        bool simplified = false, traditional = false;
        while (i < text.size() && isHan(QStringView(text).mid(i, width(i)))) {
            const QStringView c = QStringView(text).mid(i, width(i));
            simplified = simplified || onlyOneForm(t.simplified, c);
            traditional = traditional || onlyOneForm(t.traditional, c);
            i += width(i);
        }
        if (traditional && !simplified)
            converted.replace(start, i - start, QStringView(text).mid(start, i - start).toString());
    }
    return converted;
}

// The caller must hold t.mutex and have checked that the converter is not null; exceptions pass
// through to it.
std::string convertUtf8(Table& t, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return t.converter->Convert(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

} // namespace

bool available(QString* error)
{
    Table& t = table();
    if (error)
        *error = t.error;
    // Needs no lock, as the pointer does not change once table() has returned.
    return t.converter != nullptr;
}

QString toTraditional(const QString& text)
{
    if (text.isEmpty())
        return text;
    Table& t = table();
    if (!t.converter)
        return text;
    std::lock_guard lock(t.mutex);
    try {
        const std::string whole = convertUtf8(t, text);
        QString result = QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size()));
        if (codePoints(result) == codePoints(text) && result.size() == text.size())
            return keepTraditionalRuns(t, text, result);
        // Some phrase gave more or fewer characters than it had: convert character by character and keep
        // any character whose mapping is not exactly one character, so that positions stay.
        result.clear();
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
            const QString one = text.mid(i, n);
            const std::string mapped = convertUtf8(t, one);
            const QString m = QString::fromUtf8(mapped.data(), static_cast<qsizetype>(mapped.size()));
            result += codePoints(m) == 1 && m.size() == one.size() ? m : one;
            i += n - 1;
        }
        return keepTraditionalRuns(t, text, result);
    } catch (const std::exception& e) {
        // The text is read as it stands rather than not at all.
        qCWarning(lcConversion, "conversion to traditional characters failed: %s", e.what());
        return text;
    } catch (...) {
        qCWarning(lcConversion, "conversion to traditional characters failed");
        return text;
    }
}

bool isCantoneseVoice(QStringView voiceName, QStringView language)
{
    if (voiceName.contains(kCantoneseVoiceName, Qt::CaseSensitive))
        return true;
    return langtag::isCantonese(language);
}

} // namespace lumora::conversion
