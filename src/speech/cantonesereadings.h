#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumora::speech {

/**
 * The Cantonese readings Lumora decides itself, before espeak-ng's Cantonese voice: words and characters
 * with their Jyutping, some only beside given neighbours ("呢" ni1 before 度, 個, 架 …; "樓" lau2 after a
 * number), from a table a linguist can review (resources/jyutping/yue_readings.tsv). The words of the
 * table go to the voice as its phoneme names in [[ ]]; everything else stays for the voice's own list.
 * Built once, on first use; safe to use from any thread.
 */
class CantoneseReadings {
public:
    static const CantoneseReadings& instance();

    /**
     * text (in traditional characters as Hong Kong writes them: the table's words are in those forms) for
     * the Cantonese voice read with phoneme input: each word of the table, longest first (one
     * with neighbours before one without), as [[phonemes]]; other text unchanged except that "[[" and
     * "]]" of the text itself become full-width brackets, so that the voice never takes them as phonemes.
     */
    QString toSpoken(QStringView text) const;

    /** The same words as Jyutping ("本列車[zoeng1 jyu1]…"), for people to read. */
    QString toJyutping(QStringView text) const;

    qsizetype entryCount() const;
    /** The words of the table, each once, in no order. */
    QStringList words() const;
    /** Lines of the table that could not be read, with why; empty when every line was read. */
    QStringList problems() const;

    CantoneseReadings(const CantoneseReadings&) = delete;
    CantoneseReadings& operator=(const CantoneseReadings&) = delete;

private:
    CantoneseReadings();
    ~CantoneseReadings();
    struct Data;
    Data* d;
};

} // namespace lumora::speech
