// Export time of a 20,000-character text: Lumora's export (a WAV in the default format) against
// espeak-ng's own program writing a WAV of the same text with the same voice, in one run. The MP3 step
// is left out: the encoder alone needs about half a minute for the hour of speech. Prints the figures;
// it never fails on a slow machine.
#include "audio/export/exporter.h"
#include "audio/export/exportformats.h"
#include "audio/export/soundcheck.h"
#include "audio/pcmsink.h"
#include "exporttestsupport.h"
#include "reading/speech/speechengines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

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

    QElapsedTimer timer;
    timer.start();
    const ExportOutcome wavOnly = exporter.run({text, 0, 0, exportformat::kDefaultIndex},
                                               exportfiles::forBaseName(dir.filePath(QStringLiteral("w")), ExportKind::Wav));
    const double wavSeconds = timer.elapsed() / 1000.0;
    ASSERT_TRUE(wavOnly.ok()) << wavOnly.message.toStdString();
    const auto wav = soundcheck::checkWav(dir.filePath(QStringLiteral("w.wav")));
    ASSERT_TRUE(wav.ok);

    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    timer.restart();
    const int rc = QProcess::execute(QStringLiteral("espeak-ng"),
                                     {QStringLiteral("-v"), QStringLiteral("cmn-latn-pinyin"), QStringLiteral("-w"),
                                      dir.filePath(QStringLiteral("e.wav")), QStringLiteral("-f"), textFile});
    const double espeakSeconds = timer.elapsed() / 1000.0;
    ASSERT_EQ(rc, 0);
    const auto e = soundcheck::checkWav(dir.filePath(QStringLiteral("e.wav")));

    std::printf("export of %lld characters (%s):\n", static_cast<long long>(text.size()),
                exportformat::names().at(exportformat::kDefaultIndex).toUtf8().constData());
    std::printf("  Lumora WAV        %7.2f s  (%.0f s of speech)\n", wavSeconds,
                double(wav.frames) / wav.sampleRate);
    std::printf("  espeak-ng -w      %7.2f s  (%.0f s of speech, %d Hz)\n", espeakSeconds,
                e.ok ? double(e.frames) / e.sampleRate : 0.0, e.sampleRate);
    std::printf("  WAV ratio Lumora / espeak-ng: %.2f\n", espeakSeconds > 0 ? wavSeconds / espeakSeconds : 0.0);
}

} // namespace
