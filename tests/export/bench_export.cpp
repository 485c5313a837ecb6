// Export time of a 20,000-character text: Lumora's export (a WAV in the default format) against
// espeak-ng's own program writing a WAV of the same text with the same voice and speed. The MP3 step
// is left out: the encoder alone needs about half a minute for the hour of speech. Prints the figures;
// it never fails on a slow machine.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "common/pcmsink.h"
#include "exporttestsupport.h"
#include "speech/espeakengine.h"
#include "speech/speechengines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

class SilentSink final : public PcmSink {
public:
    bool open(int, int) override { return false; }
    void write(const std::int16_t*, std::size_t) override {}
    bool drain() override { return true; }
    void flush() override {}
};

double speechSeconds(const soundcheck::SoundFileInfo& info)
{
    return info.ok && info.sampleRate > 0 ? double(info.frames) / info.sampleRate : 0.0;
}

/** How many times to measure each side: LUMORA_BENCH_RUNS, 1 when unset (one run keeps the test run short). */
int benchRuns()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("LUMORA_BENCH_RUNS", &ok);
    return ok ? std::clamp(runs, 1, 20) : 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TEST(ExportBench, TwentyThousandCharacters)
{
    QString text;
    const QString sentence = QStringLiteral("欢迎光临本店，今天全场商品八折优惠，请您选购。Welcome to our shop. ");
    while (text.size() < 20000)
        text += sentence;
    text.truncate(20000);

    QTemporaryDir dir;
    SilentSink sink;
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine(&sink, false);
    ExportPrompter prompter;
    Exporter exporter(*engine, prompter);
    // The export's voice and speed: voice 0 (Lumora Mandarin Female) at rate 0, 175 words per minute. The
    // program gets the same espeak-ng voice with its variant and the same plain text; the export wraps it in
    // markup, in which the Mandarin voice reads the English sentences itself, as the program does.
    constexpr int kVoice = 0;
    const QString voice = QString::fromLatin1(speech::espeakVoices().at(kVoice).voice);

    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    const QString wavPath = dir.filePath(QStringLiteral("w.wav"));
    const QString programPath = dir.filePath(QStringLiteral("e.wav"));
    auto runLumora = [&] {
        QElapsedTimer timer;
        timer.start();
        const ExportOutcome outcome = exporter.run({text, kVoice, 0, exportformat::kDefaultIndex},
                                                   exportfiles::forBaseName(dir.filePath(QStringLiteral("w")),
                                                                            ExportKind::Wav));
        const double seconds = timer.nsecsElapsed() / 1e9;
        EXPECT_TRUE(outcome.ok()) << outcome.message.toStdString();
        return seconds;
    };
    auto runProgram = [&] {
        QElapsedTimer timer;
        timer.start();
        const QStringList arguments = {QStringLiteral("-v"), voice, QStringLiteral("-w"), programPath,
                                       QStringLiteral("-f"), textFile};
        const int rc = QProcess::execute(QStringLiteral("espeak-ng"), arguments);
        const double seconds = timer.nsecsElapsed() / 1e9;
        EXPECT_EQ(rc, 0);
        return seconds;
    };

    // Alternating which side goes first evens out what a busy machine does to one of them.
    std::vector<double> lumora, program, ratios;
    const int runs = benchRuns();
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            lumora.push_back(runLumora());
            program.push_back(runProgram());
        } else {
            program.push_back(runProgram());
            lumora.push_back(runLumora());
        }
        ratios.push_back(lumora.back() / program.back());
    }
    // The exporter reads the whole WAV back to check it before naming it: this is that read.
    QElapsedTimer timer;
    timer.start();
    const auto wav = soundcheck::checkWav(wavPath);
    const double readBack = timer.nsecsElapsed() / 1e9;
    ASSERT_TRUE(wav.ok);
    const auto e = soundcheck::checkWav(programPath);

    std::printf("export of %lld characters (%s), voice %s at 175 words per minute, median of %d:\n",
                static_cast<long long>(text.size()),
                exportformat::names().at(exportformat::kDefaultIndex).toUtf8().constData(), qPrintable(voice), runs);
    std::printf("  Lumora WAV        %7.2f s  (%.1f s of speech; %.2f s of it is the export's read-back check)\n",
                median(lumora), speechSeconds(wav), readBack);
    std::printf("  espeak-ng -w      %7.2f s  (%.1f s of speech, %d Hz)\n", median(program), speechSeconds(e),
                e.sampleRate);
    std::printf("  WAV ratio Lumora / espeak-ng: %.2f\n", median(ratios));
    EXPECT_NEAR(speechSeconds(wav), speechSeconds(e), 0.01 * speechSeconds(e)) << "the two did not say the same";
}

} // namespace
