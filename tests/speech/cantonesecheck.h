#pragma once

// The checker of what the Cantonese voice says: espeak-ng's phonemes of its runs against a reading in
// Jyutping with tones, where [English] stands for what the English voice says and " || " separates the
// readings an announcer could give. A sentence is right only when every syllable with its tone is.
#include "speech/espeakengine.h"
#include "speech/espeakruntime.h"
#include "speech/jyutping.h"

#include <QRegularExpression>
#include <QStringList>

namespace lumora::test::cantonese {

inline QString phonemesOf(const QByteArray& voice, const QString& text)
{
    speech::EspeakRuntime& runtime = speech::EspeakRuntime::instance();
    QString result;
    runtime.run([&] { result = runtime.phonemes(voice, text); });
    return result;
}

/** The Cantonese voice (male) and the English voice its English is compared with. */
inline const speech::EspeakVoice& cantoneseVoice() { return speech::espeakVoices().at(3); }
inline QByteArray englishVoice() { return speech::espeakVoices().at(7).voice; }

/** English phonemes without stress marks, word ends, pauses and spaces. */
inline QString comparableEnglish(const QString& phonemes)
{
    static const QRegularExpression marks(QStringLiteral("_:|['\\s_|,]"));
    return QString(phonemes).remove(marks);
}

/**
 * The voice's phonemes as compared: the sounds and tones alone. The voice's second high tone (7) is its
 * first; its two spellings of the syllabic nasal (N4, ng4) are one; English inside (between "(en)" and
 * "(yue)") as the English voice's phonemes are compared.
 */
inline QString comparableCantonese(const QString& phonemes)
{
    static const QRegularExpression switched(QStringLiteral("\\((?!yue\\))[a-z-]+\\)(.*?)(?:\\(yue\\)|$)"));
    static const QRegularExpression nasal(QStringLiteral("N(?=[1-7])"));
    QString result;
    qsizetype done = 0;
    auto own = [&](QStringView part) {
        QString p = comparableEnglish(part.toString());
        p.replace(u'7', u'1').replace(nasal, QStringLiteral("ng"));
        result += p;
    };
    for (auto it = switched.globalMatch(phonemes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        own(QStringView(phonemes).mid(done, m.capturedStart() - done));
        result += comparableEnglish(m.captured(1));
        done = m.capturedEnd();
    }
    own(QStringView(phonemes).mid(done));
    return result;
}

/** What the voice says of text, as compared, from the runs the engine makes (what `plan --phonemes` shows). */
inline QString saidComparable(const QList<speech::EspeakEngine::PhonemeRun>& runs)
{
    QString result;
    for (const speech::EspeakEngine::PhonemeRun& run : runs)
        result += run.voice == cantoneseVoice().voice ? comparableCantonese(run.phonemes) : comparableEnglish(run.phonemes);
    return result;
}

/** The said syllables as Jyutping, English in [brackets], for a person to read. */
inline QString saidReadable(const QList<speech::EspeakEngine::PhonemeRun>& runs)
{
    QStringList parts;
    for (const speech::EspeakEngine::PhonemeRun& run : runs) {
        if (run.voice == cantoneseVoice().voice)
            parts += speech::jyutping::fromEspeak(run.phonemes);
        else
            parts += QStringLiteral("[") + run.text.trimmed() + QStringLiteral("]");
    }
    return parts.join(u' ');
}

/**
 * One reading as compared; error names the first token that is neither a syllable nor punctuation.
 * Punctuation tokens carry no sound and are left out.
 */
inline QString expectedComparable(const QString& reading, QString* error = nullptr)
{
    static const QRegularExpression english(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QRegularExpression punctuation(QStringLiteral("^[\\p{P}\\p{S}]+$"));
    QString result;
    qsizetype done = 0;
    auto syllables = [&](QStringView part) {
        for (const QString& token : part.toString().split(u' ', Qt::SkipEmptyParts)) {
            const QString espeak = speech::jyutping::toEspeak(token);
            if (!espeak.isEmpty())
                result += comparableCantonese(espeak);
            else if (!punctuation.match(token).hasMatch() && error && error->isEmpty())
                *error = token;
        }
    };
    for (auto it = english.globalMatch(reading); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        syllables(QStringView(reading).mid(done, m.capturedStart() - done));
        result += comparableEnglish(phonemesOf(englishVoice(), m.captured(1)));
        done = m.capturedEnd();
    }
    syllables(QStringView(reading).mid(done));
    return result;
}

/** The readings an announcer could give, separated by " || ". */
inline QStringList alternatives(const QString& reading) { return reading.split(QStringLiteral(" || ")); }

/** Whether said (as saidComparable gives it) is one of the readings. */
inline bool saysOneOf(const QString& said, const QString& reading)
{
    for (const QString& alternative : alternatives(reading)) {
        if (said == expectedComparable(alternative.trimmed()))
            return true;
    }
    return false;
}

} // namespace lumora::test::cantonese
