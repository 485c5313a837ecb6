#include "conversion/traditional.h"

#include "common/languagetag.h"

#include "common/logging.h"

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Exception.hpp>

#include <QStringView>
#include <exception>
#include <mutex>
#include <string>

#ifndef LUMORA_OPENCC_DATA
#define LUMORA_OPENCC_DATA "/usr/share/opencc"
#endif

namespace lumora::conversion {
namespace {

// Only the character table: segmentation and conversion both use STCharacters, so every segment is a
// single character and no phrase can change a neighbour.
constexpr const char* kConfig = R"({
  "name": "Simplified to traditional, characters only",
  "segmentation": {"type": "mmseg", "dict": {"type": "ocd2", "file": "STCharacters.ocd2"}},
  "conversion_chain": [{"dict": {"type": "ocd2", "file": "STCharacters.ocd2"}}]
})";

struct Table {
    opencc::ConverterPtr converter;
    QString error;
    std::mutex mutex; // the converter is not documented as thread-safe
};

Table& table()
{
    static Table* instance = [] {
        auto* t = new Table;
        try {
            opencc::Config config;
            t->converter = config.NewFromString(kConfig, LUMORA_OPENCC_DATA "/");
        } catch (const opencc::Exception& e) {
            t->error = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            t->error = QString::fromUtf8(e.what());
        }
        if (!t->converter && t->error.isEmpty())
            t->error = QStringLiteral("OpenCC character table not loaded");
        if (!t->converter)
            qCWarning(lcConversion, "no conversion to traditional characters: %s", qPrintable(t->error));
        return t;
    }();
    return *instance;
}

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
        if (codePoints(result) == codePoints(text))
            return result;
        // Some entry gave more or fewer than one character: convert character by character and keep
        // any character whose mapping is not exactly one character.
        result.clear();
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
            const QString one = text.mid(i, n);
            const std::string mapped = convertUtf8(t, one);
            const QString m = QString::fromUtf8(mapped.data(), static_cast<qsizetype>(mapped.size()));
            result += codePoints(m) == 1 ? m : one;
            i += n - 1;
        }
        return result;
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
