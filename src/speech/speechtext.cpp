/*
 * Prepares text and speed for the synthesizer: it cuts mixed text into runs by script, checks
 * markup for well-formedness, and turns the engine's rate into words per minute. The functions
 * keep no state and can be called in any order. Only letters decide where a run is cut.
 */
#include "speechtext.h"

#include <QStringView>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace lumora::speech {

namespace {

enum class CharKind { Neutral, Latin, Other };

CharKind kindOf(char32_t c)
{
    if (!QChar::isLetter(c))
        return CharKind::Neutral;
    return QChar::script(c) == QChar::Script_Latin ? CharKind::Latin : CharKind::Other;
}

} // namespace

// For "ab 12中文" the space and digits stay with the Latin letters, giving "ab 12" at offset 0 and
// "中文" at offset 5. The runs joined together give the whole text again.
QList<TextRun> splitLatinRuns(const QString& text)
{
    QList<TextRun> runs;
    CharKind current = CharKind::Neutral;
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        // A character outside the basic plane takes two units and must be classified and stepped
        // over as one. A lone surrogate is no letter and counts as neutral.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const CharKind kind = kindOf(c);
        if (kind != CharKind::Neutral) {
            if (current == CharKind::Neutral) {
                current = kind; // leading neutrals join the first run
            } else if (kind != current) {
                runs.append({text.mid(runStart, i - runStart), current == CharKind::Latin, runStart});
                runStart = i;
                current = kind;
            }
        }
        i += width;
    }
    // Text without any letter ends up here as one run with latin false.
    if (runStart < text.size())
        runs.append({text.mid(runStart), current == CharKind::Latin, runStart});
    return runs;
}

std::optional<QString> wellFormedMarkup(const QString& text)
{
    QStringView body(text);
    // A declaration may only stand at the very start of a document, so it cannot be wrapped: drop it.
    const QStringView trimmed = body.trimmed();
    if (trimmed.startsWith(u"<?xml")) {
        const qsizetype end = trimmed.indexOf(u"?>");
        if (end < 0)
            return std::nullopt;
        body = trimmed.mid(end + 2);
    }
    // Markup may mix text and elements at the top level; a wrapper element makes it one document.
    const QString wrapped = QStringLiteral("<lumora-markup>") + body.toString() + QStringLiteral("</lumora-markup>");
    QXmlStreamReader reader(wrapped);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    // The wrapper served only the check; the caller gets the text without it.
    return body.toString();
}

int clampRate(int rate) { return std::clamp(rate, -10, 15); }

int clampVolume(int volume) { return std::clamp(volume, 0, 100); }

int espeakWordsPerMinute(int rate)
{
    constexpr int kSlowest = 80;
    constexpr int kMethodJump = 450;
    constexpr int kAsFastAs449 = 550;
    // Rate 0 gives 175, rate 10 gives 525 and rate -10 gives 58, which the next step lifts to 80.
    const double factor = std::pow(3.0, clampRate(rate) / 10.0);
    int wpm = static_cast<int>(std::lround(kEspeakNormalWpm * factor));
    wpm = std::max(wpm, kSlowest);
    // Rate 8 gives 421 and stays; rate 9 gives 470 and becomes 550, as does rate 10; rate 11 gives
    // 586 and is past the range.
    if (wpm >= kMethodJump && wpm < kAsFastAs449)
        wpm = kAsFastAs449;
    return wpm;
}

} // namespace lumora::speech
