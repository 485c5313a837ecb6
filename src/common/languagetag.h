#pragma once

#include <QString>
#include <QStringView>

namespace lumora::langtag {

/** The spoken language a voice's tag names, as Lumora tells voices apart. */
enum class Spoken {
    Mandarin,
    Cantonese,
    English,
    Other,
};

/** The writing a tag names or implies for its language. */
enum class Script {
    Unknown,
    Simplified,  ///< Hans, or Chinese of the mainland and Singapore
    Traditional, ///< Hant, or Chinese of Hong Kong, Macao and Taiwan, and Cantonese
    Latin,       ///< Latn (English; "cmn-latn-pinyin", espeak-ng's Mandarin read from pinyin)
    Other,       ///< another explicit script subtag
};

/** A BCP 47 language tag ("zh-Hant-HK", "zh-yue-hk", "cmn-latn-pinyin", "en-GB"), read. */
struct LanguageTag {
    Spoken spoken = Spoken::Other;
    Script script = Script::Unknown;
    QString
        language; ///< the primary language, lower case, with zh's extended language folded in: "yue", "cmn", "zh", "en"
    QString region; ///< upper case ("HK", "GB"), empty when the tag has none
};

/**
 * Reads tag, in any letter case and with "-" or "_" between subtags. Cantonese: "yue", "zh-yue", and a
 * "zh" of Hong Kong or Macao ("zh-HK", "zh-Hant-HK"); Mandarin: "cmn", "zh-cmn" and every other "zh";
 * English: "en" with any region. A tag without a script subtag gets its language's usual writing.
 */
[[nodiscard]] LanguageTag parse(QStringView tag);

[[nodiscard]] inline Spoken spokenOf(QStringView tag) { return parse(tag).spoken; }
[[nodiscard]] inline bool isCantonese(QStringView tag) { return spokenOf(tag) == Spoken::Cantonese; }
[[nodiscard]] inline bool isMandarin(QStringView tag) { return spokenOf(tag) == Spoken::Mandarin; }

} // namespace lumora::langtag
