#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumora::speech {

/**
 * Jyutping as espeak-ng's Cantonese voice spells its own phonemes. The voice names a syllable almost as
 * Jyutping does, with three differences measured on its readings of the characters: the tone digit
 * stands after the vowel when the syllable ends in m, n, p, t or k ("ban1" → "ba1n", "baak6" →
 * "baa6k"), and at the end otherwise ("zoeng1", "baau2"); the initial ng is "N" ("ngo5" → "No5"); and
 * it has one syllabic nasal, which it says for both m and ng ("m4" 唔 → "N4").
 */
namespace jyutping {

/** Whether syllable is one Jyutping syllable with its tone digit (1-6), in lower case: "zoeng1", "m4". */
bool isSyllable(QStringView syllable);

/**
 * espeak-ng's phoneme name of one Jyutping syllable, empty when it is not one; stressed puts the stress
 * mark after the initial, as the voice marks a syllable said on its own ("z'oeng1").
 */
QString toEspeak(QStringView syllable, bool stressed = false);

/**
 * The syllables of a reading ("zoeng1 jyu1", "zoeng1jyu1"), empty when any part of it is not a
 * syllable.
 */
QStringList syllables(QStringView reading);

/**
 * espeak-ng's phonemes of the voice read back as Jyutping, syllable by syllable, for people to read:
 * "zoeng1gw'a1n_| 'ou3_|" → "zoeng1 gwan1 ou3". Its second high tone (7, said for some stressed
 * first tones) is written 1; anything that is no syllable (English inside, pauses) is left out.
 */
QStringList fromEspeak(QStringView phonemes);

} // namespace jyutping
} // namespace lumora::speech
