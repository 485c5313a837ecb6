#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumora::speech {

/** A piece of text for one voice: a run of Latin-script words, or a run of anything else. */
struct TextRun {
    QString text;
    bool latin = false;
    qsizetype offset = 0; ///< where the run starts in the whole text, in UTF-16 units
};

/**
 * Cuts text into runs of Latin letters and runs of other letters (Chinese), so that a Mandarin voice
 * can hand the Latin words to an English voice. Digits, spaces, punctuation and symbols are neutral:
 * they stay with the run before them (text that starts with them joins the first run). Never returns
 * an empty run; an empty text gives no runs.
 */
QList<TextRun> splitLatinRuns(const QString& text);

/**
 * The markup text to give the synthesizer when the caller asked for markup: text without a leading
 * XML declaration when it is well-formed (a fragment with text and elements side by side is accepted),
 * nothing when it is malformed, so that the caller speaks it as plain text instead.
 */
std::optional<QString> wellFormedMarkup(const QString& text);

/** espeak-ng's normal speed in words per minute, which rate 0 gives. */
inline constexpr int kEspeakNormalWpm = 175;

/**
 * The espeak-ng speed for a rate: rate is clamped to -10..15 and gives 175 * 3^(rate/10) words per
 * minute, at least 80 (espeak-ng treats slower as 80). At 450 espeak-ng changes method and the
 * speeds from 450 to about 550 come out slower than 449 does, so a speed in that range is raised
 * to 550, where the new method is as fast as 449 with the old one; the speed never drops as the
 * rate rises.
 */
int espeakWordsPerMinute(int rate);

/** A rate clamped to -10..15, the range the engine keeps. */
int clampRate(int rate);
/** A volume clamped to 0..100. */
int clampVolume(int volume);

} // namespace lumora::speech
