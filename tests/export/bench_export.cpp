// Export time of a 20,000-character text: Lumora's export (a WAV in the default format) against
// espeak-ng's own program writing a WAV of the same text with the same voice and speed, and the MP3 export of
// the same text (encoded in process as the speech comes) against the WAV export; when a LAME program is on the
// search path, also the two steps the export used to take (the WAV, then that program). Then the rendering as
// read: its speed against real time, and the silences after ， and 。 in an export and in a rendering.
// Prints the figures; it never fails on a slow machine.
#include "export/exporter.h"
#include "export/readingrender.h"
#include "export/exportformats.h"
#include "export/mp3encoder.h"
#include "export/soundcheck.h"
#include "common/pcmsink.h"
#include "exporttestsupport.h"
#include "speech/chinesetext.h"
#include "speech/espeakengine.h"
#include "speech/mandarinreadings.h"
#include "speech/speechengines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

/** The machine's load average over the last minute: how many others wanted its processors meanwhile. */
double loadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

/** The processor time of the whole process so far (every thread, user and system), in seconds. */
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
    // program gets the same espeak-ng voice with its variant and the text as the engine gives that voice
    // (normalised, the characters as pinyin) as plain text; the export wraps it in markup cut into sentence
    // groups, whose English sentences go to the English voice (the program's Mandarin voice reads them itself).
    constexpr int kVoice = 0;
    const QString voice = QString::fromLatin1(speech::espeakVoices().at(kVoice).voice);

    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString spoken = speech::MandarinReadings::instance().toPinyin(
            speech::normalizeChinese(text, speech::ChineseVariant::Mandarin));
        f.write(spoken.toUtf8());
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
    // MP3 against WAV, alternating in the same way; with the processor time each takes (all its threads), which
    // a busy machine changes less than the time on the clock.
    std::vector<double> mp3, mp3Ratios, wavCpu, mp3Cpu;
    auto runMp3 = [&] {
        QElapsedTimer timer;
        timer.start();
        const ExportOutcome outcome = exporter.run({text, kVoice, 0, exportformat::kDefaultIndex},
                                                   exportfiles::forBaseName(dir.filePath(QStringLiteral("m")),
                                                                            ExportKind::Mp3));
        EXPECT_TRUE(outcome.ok()) << outcome.message.toStdString();
        return timer.nsecsElapsed() / 1e9;
    };
    auto timed = [](auto& run, std::vector<double>& cpu) {
        const double before = processorSeconds();
        const double seconds = run();
        cpu.push_back(processorSeconds() - before);
        return seconds;
    };
    for (int run = 0; run < runs; ++run) {
        double w, m;
        if (run % 2 == 0) {
            w = timed(runLumora, wavCpu);
            m = timed(runMp3, mp3Cpu);
        } else {
            m = timed(runMp3, mp3Cpu);
            w = timed(runLumora, wavCpu);
        }
        mp3.push_back(m);
        mp3Ratios.push_back(m / w);
    }
    // The former second step: the LAME program on the finished WAV, with the arguments the export gave it.
    double program2 = -1;
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (!lame.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(lame, {QStringLiteral("--silent"), QStringLiteral("-b"), QStringLiteral("64"),
                                 QStringLiteral("--resample"), QStringLiteral("32"), wavPath,
                                 dir.filePath(QStringLiteral("l.mp3"))});
        program2 = timer.nsecsElapsed() / 1e9;
    }
    // The exporter checks the WAV's header against its size before naming it: this is that check.
    QElapsedTimer timer;
    timer.start();
    const auto wav = soundcheck::checkWav(wavPath);
    const double readBack = timer.nsecsElapsed() / 1e9;
    ASSERT_TRUE(wav.ok);
    const auto e = soundcheck::checkWav(programPath);

    std::printf("export of %lld characters (%s), voice %s at 175 words per minute, median of %d:\n",
                static_cast<long long>(text.size()),
                exportformat::names().at(exportformat::kDefaultIndex).toUtf8().constData(), qPrintable(voice), runs);
    std::printf("  Lumora WAV        %7.2f s  (%.1f s of speech; %.2f s of it is the export's check of the file)\n",
                median(lumora), speechSeconds(wav), readBack);
    std::printf("  espeak-ng -w      %7.2f s  (%.1f s of speech, %d Hz)\n", median(program), speechSeconds(e),
                e.sampleRate);
    std::printf("  WAV ratio Lumora / espeak-ng: %.2f\n", median(ratios));
    const auto m = soundcheck::checkMp3(dir.filePath(QStringLiteral("m.mp3")), true);
    std::printf("  Lumora MP3        %7.2f s  (WAV and MP3 written together; %.1f s of speech in the MP3)\n",
                median(mp3), speechSeconds(m));
    std::printf("  MP3 ratio MP3 export / WAV export: %.2f (real time: %.0fx)\n", median(mp3Ratios),
                speechSeconds(m) / median(mp3));
    std::printf("  processor time: WAV export %.2f s, MP3 export %.2f s (this process's threads, not its speech "
                "workers; the machine's load %.1f)\n",
                median(wavCpu), median(mp3Cpu), loadAverage());
    if (program2 >= 0)
        std::printf("  before: WAV, then the LAME program: %.2f s + %.2f s, ratio %.2f\n", median(lumora), program2,
                    (median(lumora) + program2) / median(lumora));
    // The export gives the English sentences to the English voice, as a reading does, where the program reads
    // them with the Mandarin voice; the two come out up to some 4 % apart in length (3.8 % seen). The check is
    // that both read the whole text.
    EXPECT_NEAR(speechSeconds(wav), speechSeconds(e), 0.06 * speechSeconds(e)) << "the two did not say the same";
}

/** Runs of at least 60 ms below a level of 1 % of full scale, in milliseconds, in file order. */
std::vector<double> silences(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    std::vector<double> runs;
    if (!f)
        return runs;
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    std::int64_t quiet = 0;
    bool spoke = false;
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(info.channels)) {
        if (std::abs(samples[i]) < 0.01f) {
            ++quiet;
            continue;
        }
        if (spoke && quiet * 1000 >= 60LL * info.samplerate)
            runs.push_back(1000.0 * double(quiet) / info.samplerate);
        spoke = true;
        quiet = 0;
    }
    return runs;
}

TEST(ExportBench, RenderingAsReadAndItsPauses)
{
    SilentSink sink;
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine(&sink, false);
    ExportPrompter prompter;
    Exporter exporter(*engine, prompter);
    QTemporaryDir dir;
    // The delivered pause table's values for ， and 。 (500 and 1000 ms) and the default "※" wait.
    ReadingSettings reading;
    reading.pauseTable = PauseTable::getdelaystring({{QStringLiteral("逗号"), QStringLiteral("，"), 500, true},
                                                     {QStringLiteral("句号"), QStringLiteral("。"), 1000, true}});
    reading.markPauseMs = 800;

    // The pauses: one sentence with a ， and a 。, exported in one piece and rendered as read.
    const QString sentence = QStringLiteral("欢迎光临本店，今天全场商品八折优惠。请您选购");
    ExportRequest plain{sentence, 0, 0, 18};
    ASSERT_TRUE(exporter.run(plain, exportfiles::forBaseName(dir.filePath(QStringLiteral("p")), ExportKind::Wav)).ok());
    ExportRequest read = plain;
    read.asRead = true;
    read.render.reading = reading;
    ASSERT_TRUE(exporter.run(read, exportfiles::forBaseName(dir.filePath(QStringLiteral("r")), ExportKind::Wav)).ok());
    auto show = [](const std::vector<double>& runs) {
        std::string out;
        for (double ms : runs)
            out += std::to_string(static_cast<int>(ms)) + " ms  ";
        return out;
    };
    std::printf("silences (over 60 ms, below 1 %%) after ， and 。 in \"%s\":\n", qPrintable(sentence));
    std::printf("  export in one piece  %s\n", show(silences(dir.filePath(QStringLiteral("p.wav")))).c_str());
    std::printf("  rendered as read     %s(table: ， 500 ms, 。 1000 ms, each after the voice's own)\n",
                show(silences(dir.filePath(QStringLiteral("r.wav")))).c_str());

    // A ten-minute announcement rendered as read with music, to MP3 in the default format. The music: a minute of
    // a chord with noise, as a 44.1 kHz stereo MP3, played again and again.
    const QString music = dir.filePath(QStringLiteral("music.mp3"));
    {
        Mp3Encoder encoder;
        ASSERT_TRUE(encoder.open(music, 44100, 2, nullptr));
        std::vector<float> block(2 * 44100);
        std::uint32_t noise = 1;
        for (int second = 0; second < 60; ++second) {
            for (int i = 0; i < 44100; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const double t = (second * 44100 + i) / 44100.0;
                const float v = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277 * t) +
                                                   0.05 * (double(noise >> 8) / double(1u << 24) - 0.5));
                block[2 * i] = v;
                block[2 * i + 1] = v;
            }
            ASSERT_TRUE(encoder.write(block.data(), 44100, nullptr));
        }
        ASSERT_TRUE(encoder.finish(nullptr));
    }
    QString text;
    const QString advert = QStringLiteral("各位顾客，欢迎光临本店。※今天全场商品八折优惠，会员另享九五折。请您选购！");
    ExportRequest longer = read;
    longer.formatIndex = exportformat::kDefaultIndex;
    double seconds = 0;
    while (seconds < 600) {
        text += advert;
        longer.text = advert;
        const ExportOutcome probe = exporter.run(longer, exportfiles::forBaseName(dir.filePath(QStringLiteral("probe")),
                                                                                 ExportKind::Wav));
        ASSERT_TRUE(probe.ok());
        seconds += probe.seconds;
    }
    longer.text = text;
    longer.render.music.files = {music};
    QElapsedTimer timer;
    timer.start();
    const ExportOutcome outcome =
        exporter.run(longer, exportfiles::forBaseName(dir.filePath(QStringLiteral("long")), ExportKind::Mp3));
    const double took = timer.nsecsElapsed() / 1e9;
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    std::printf("rendering as read with music, %lld characters, %.1f s of sound, WAV and MP3 (%s): %.2f s, %.0fx real "
                "time\n",
                static_cast<long long>(text.size()), outcome.seconds,
                exportformat::names().at(exportformat::kDefaultIndex).toUtf8().constData(), took,
                outcome.seconds / took);
}

} // namespace
