// Prints what reading Chinese right costs: the first-use build of the Mandarin readings, and per segment the
// normaliser and the word lookup beside espeak-ng's own phoneme pass over the same segment. Figures only;
// nothing here fails on a slow machine.
#include "speech/chinesetext.h"
#include "speech/espeakengine.h"
#include "speech/mandarinreadings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumora;
using namespace lumora::speech;

namespace {

QStringList announcementTexts()
{
    QStringList result;
    // With LUMORA_SOURCE_DIR unset the path starts at /tests, the open fails and the list comes
    // back empty, which the test's ASSERT on segments turns into a stop.
    QFile file(qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/tests/data/announcements_cmn.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // A newline at the end of the file leaves an empty last piece after the split, so blanks
        // are dropped along with # lines. Only the text before the first tab is kept; the reading
        // after it is not needed for timing.
        if (!line.isEmpty() && !line.startsWith(u'#'))
            result.append(line.section(u'\t', 0, 0));
    }
    return result;
}

// An unset or non-numeric variable reads as 0, and the floor of 1 turns that and negative values
// into one run, so a round count is never zero when microsecondsPerSegment divides by it.
int runs() { return std::max(1, qEnvironmentVariableIntValue("LUMORA_BENCH_RUNS")); }

// Mean wall time of work over all segments and rounds: 2000 us for 20 rounds of 100 segments gives
// 1 us. The list must not be empty, and work must return something with size().
template <typename F>
double microsecondsPerSegment(const QStringList& segments, int rounds, F&& work)
{
    QElapsedTimer timer;
    timer.start();
    // Summing the result sizes and checking the sum after the clock is read keeps the calls from
    // being optimised away.
    qsizetype sink = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& s : segments)
            sink += work(s).size();
    }
    const double us = static_cast<double>(timer.nsecsElapsed()) / 1e3;
    EXPECT_GT(sink, 0);
    return us / (static_cast<double>(rounds) * static_cast<double>(segments.size()));
}

} // namespace

TEST(ChineseTextBench, FirstUseBuildAndCostPerSegment)
{
    QElapsedTimer first;
    first.start();
    // This has to be the first use of the readings in the process; an earlier one would leave the
    // build out of firstMs.
    const MandarinReadings& readings = MandarinReadings::instance();
    const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
    std::printf("Mandarin readings: %lld phrases, %lld characters, built in %.1f ms at first use (%.1f ms inside)\n",
                static_cast<long long>(readings.phraseCount()), static_cast<long long>(readings.characterCount()),
                firstMs, readings.loadMilliseconds());

    const QStringList segments = announcementTexts();
    ASSERT_FALSE(segments.isEmpty());
    const int rounds = 20 * runs();
    const double normalise = microsecondsPerSegment(segments, rounds, [](const QString& s) {
        return normalizeChinese(s, ChineseVariant::Mandarin);
    });
    QStringList plainSegments; // the same without digits, letters and signs: nothing for the rules to do
    // remove() edits in place, so it works on a copy and segments stays whole for the later
    // measurements. Segments left empty are kept, so both averages divide by the same count.
    for (const QString& s : segments)
        plainSegments.append(QString(s).remove(QRegularExpression(QStringLiteral("[0-9A-Za-z.:%℃²/-]"))));
    const double plain = microsecondsPerSegment(plainSegments, rounds, [](const QString& s) {
        return normalizeChinese(s, ChineseVariant::Mandarin);
    });
    // Normalises again inside the timed call, so the lookup alone is this figure less the
    // normaliser's: 12 us against 5 us means 7 us.
    const double pinyin = microsecondsPerSegment(segments, rounds, [&](const QString& s) {
        return readings.toPinyin(normalizeChinese(s, ChineseVariant::Mandarin));
    });
    EspeakEngine engine(nullptr);
    // Uses runs() rather than rounds, a twentieth of the repeats given to the text steps. The
    // clock covers the whole phonemeRuns call, though only the first run's phonemes count towards
    // the sum.
    const double espeak = microsecondsPerSegment(segments, runs(), [&](const QString& s) {
        return engine.phonemeRuns(s, 1).constFirst().phonemes;
    });
    std::printf("per segment (%lld announcements, %d rounds): normaliser %.1f us (%.1f us on text without digits or "
                "letters), normaliser and word lookup %.1f us, espeak-ng phonemes of the same segment %.1f us\n",
                static_cast<long long>(segments.size()), rounds, normalise, plain, pinyin, espeak);

    // A long document: what reading a whole file through both steps would cost.
    QString large;
    const qsizetype largeSize = qEnvironmentVariableIntValue("LUMORA_BENCH_CHARS") > 0 ? qEnvironmentVariableIntValue("LUMORA_BENCH_CHARS") : 1000000;
    // Whole copies of the corpus are added, so the text may pass the target: with 3000 characters
    // a copy, 1000000 is reached after 334 copies, at 1002000. The rate below therefore uses
    // large.size().
    while (large.size() < largeSize)
        large += segments.join(QString());
    QElapsedTimer timer;
    timer.start();
    const QString normalised = normalizeChinese(large, ChineseVariant::Mandarin);
    const double normaliseMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const QString spoken = readings.toPinyin(normalised);
    const double lookupMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Characters per millisecond divided by 1e3 is millions per second: 1000000 characters in 500
    // ms give 2.00.
    std::printf("a text of %lld characters: normaliser %.1f ms, word lookup %.1f ms (%.2f M characters per second)\n",
                static_cast<long long>(large.size()), normaliseMs, lookupMs,
                static_cast<double>(large.size()) / (normaliseMs + lookupMs) / 1e3);
    EXPECT_FALSE(spoken.isEmpty());
}
