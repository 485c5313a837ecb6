#pragma once

#include <QString>
#include <QStringView>

namespace lumora::speech {

/**
 * The Mandarin readings of Chinese characters in context, as pinyin with tone digits that espeak-ng's
 * pinyin voice reads natively ("银行" → "yin2 hang2"). Each run of characters is segmented as a whole
 * into the fewest words of Lumora's word table (cmn_words.tsv) and espeak-ng's phrase list; a character
 * left alone takes the reading its context rule gives (cmn_context.tsv), else its common reading, else
 * ICU's (Unihan); 一 and 不 get the tone of their context. Built once, on first use, from the lists
 * compiled into the program; safe to use from any thread.
 */
class MandarinReadings {
public:
    /** The readings, loaded on the first call (about a tenth of a second; later calls return at once). */
    static const MandarinReadings& instance();

    /**
     * text with every run of Chinese characters replaced by its syllables, separated by spaces; every
     * other character stays. A character with no reading at all is dropped rather than spelled out, and
     * so is the normaliser's U+2060 after 一 (it makes that 一 yi1).
     */
    QString toPinyin(QStringView text) const;

    /** The reading of one character alone (its common reading), empty when there is none. */
    QString readingOf(char32_t character) const;

    qsizetype phraseCount() const;
    qsizetype characterCount() const;
    /** How long building the readings took, in milliseconds. */
    double loadMilliseconds() const;

    MandarinReadings(const MandarinReadings&) = delete;
    MandarinReadings& operator=(const MandarinReadings&) = delete;

private:
    MandarinReadings();
    ~MandarinReadings();
    struct Data;
    Data* d;
};

} // namespace lumora::speech
