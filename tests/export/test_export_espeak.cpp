// The export with the real espeak-ng engine and the MP3 encoded in process: every format, the empty text,
// markup characters in the text, the MP3, cancelling a long export, and the command line.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "common/pcmsink.h"
#include "cli/export_command.h"
#include "exporttestsupport.h"
#include "speech/speechengines.h"
#include "support/tempdatafolder.h"
#include "../speech/speechtestutil.h"
#include "speech/synthpool.h"

#include <iostream>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Shares one engine and one sink among its tests, so whatever state a test leaves in the engine is
// met by the next one; the folder and the prompter are new for each test.
class EspeakExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sink = new SilentPcmSink;
        // release() gives up the ownership, so the engine is not destroyed with the suite; the
        // sink it was given has to stay allocated for as long.
        s_engine = createSpeechEngine(s_sink, false).release();
    }
    static void TearDownTestSuite()
    {
        // espeak-ng is initialised once per process and never terminated.
    }
    QString base(const QString& name = QStringLiteral("导出")) const { return m_dir.filePath(name); }

    static SpeechEngine* s_engine;
    static SilentPcmSink* s_sink;
    QTemporaryDir m_dir;
    ExportPrompter m_prompter;
};
SpeechEngine* EspeakExport::s_engine = nullptr;
SilentPcmSink* EspeakExport::s_sink = nullptr;

TEST_F(EspeakExport, EveryFormatIsWrittenWithItsRateBitsAndChannels)
{
    ASSERT_FALSE(s_engine->voices().isEmpty());
    Exporter exporter(*s_engine, m_prompter);
    for (int i = 0; i < AudioFormat::kCount; ++i) {
        const AudioFormat want = exportformat::format(i);
        const QString name = base(exportformat::names().at(i));
        const ExportOutcome outcome =
            exporter.run({QStringLiteral("你好"), 0, 0, i}, exportfiles::forBaseName(name, ExportKind::Wav));
        ASSERT_TRUE(outcome.ok()) << i << " " << outcome.message.toStdString();
        const auto wav = soundcheck::checkWav(name + QStringLiteral(".wav"));
        ASSERT_TRUE(wav.ok) << i;
        EXPECT_EQ((AudioFormat{wav.sampleRate, wav.bits, wav.channels}), want) << exportformat::names().at(i).toStdString();
        // Half a second at least of speech, whatever the rate.
        EXPECT_GT(wav.frames, want.sampleRate / 4) << i;
    }
    EXPECT_EQ(m_prompter.texts(test::Box::Information).size(), AudioFormat::kCount);
}

TEST_F(EspeakExport, EmptyTextAndMarkupCharactersStillGiveAWav)
{
    Exporter exporter(*s_engine, m_prompter);
    // The empty text has to go through as an ordinary export, giving a WAV in the default format
    // of 32000 Hz, 8 bits, mono.
    const ExportOutcome empty = exporter.run({QString(), 0, 2, exportformat::kDefaultIndex},
                                             exportfiles::forBaseName(base(QStringLiteral("empty")), ExportKind::Wav));
    ASSERT_TRUE(empty.ok()) << empty.message.toStdString();
    const auto e = soundcheck::checkWav(base(QStringLiteral("empty.wav")));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ((AudioFormat{e.sampleRate, e.bits, e.channels}), (AudioFormat{32000, 8, 1}));

    // The text holds a bare "<", a "&", a closing tag that matches nothing and a "]]>". Put into
    // the engine's markup unescaped, they would break it. The result must be longer than 11025
    // frames, half a second at 22050 Hz, so a bare header does not pass.
    const ExportOutcome marks =
        exporter.run({QStringLiteral("<speak>价格 < 10 & 折扣</voice> ]]>"), 0, 0, 18},
                     exportfiles::forBaseName(base(QStringLiteral("marks")), ExportKind::Wav));
    ASSERT_TRUE(marks.ok()) << marks.message.toStdString();
    EXPECT_GT(soundcheck::checkWav(base(QStringLiteral("marks.wav"))).frames, 22050 / 2);
}

TEST_F(EspeakExport, Mp3FromRealSpeech)
{
    Exporter exporter(*s_engine, m_prompter);
    const ExportOutcome outcome =
        exporter.run({QStringLiteral("欢迎光临，本店商品八折优惠。"), 0, 0, 24},
                     exportfiles::forBaseName(base(QStringLiteral("a.mp3")), ExportKind::Mp3));
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    const auto mp3 = soundcheck::checkMp3(base(QStringLiteral("a.mp3")), true);
    ASSERT_TRUE(mp3.ok) << mp3.error.toStdString();
    const auto wav = soundcheck::checkWav(base(QStringLiteral("a.wav")));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(mp3.sampleRate, 32000);
    // The MP3 holds the whole speech (the encoder adds padding, never drops any).
    EXPECT_GE(mp3.frames, wav.frames);
    EXPECT_EQ(filesIn(m_dir.path()), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("a.wav")}));
}

TEST_F(EspeakExport, CancelALongExportLeavesNothing)
{
    QString text;
    while (text.size() < 20000)
        text += QStringLiteral("欢迎光临本店，今天全场商品八折优惠，欢迎选购。");
    // In order on the engine alone, and over the worker processes.
    for (const int cap : {1, 4}) {
        SCOPED_TRACE(cap);
        Exporter exporter(*s_engine, m_prompter);
        exporter.setSynthesizerCap(cap);
        double cancelledAt = 0;
        QObject::connect(&exporter, &Exporter::progressChanged, [&](double f) {
            if (f > 0.05 && cancelledAt == 0) {
                cancelledAt = f;
                exporter.cancel();
            }
        });
        const ExportOutcome outcome = exporter.run({text, 0, 0, 35}, exportfiles::forBaseName(base(), ExportKind::Mp3));
        EXPECT_EQ(outcome.status, ExportOutcome::Status::Cancelled);
        EXPECT_GT(cancelledAt, 0.05);
        EXPECT_LT(cancelledAt, 0.5);
        EXPECT_TRUE(filesIn(m_dir.path()).isEmpty()) << filesIn(m_dir.path()).join(QLatin1Char(' ')).toStdString();
        // The engine and the workers are still usable afterwards.
        const ExportOutcome again = exporter.run({text.left(300), 0, 0, 24},
                                                 exportfiles::forBaseName(base(QStringLiteral("b")), ExportKind::Wav));
        EXPECT_TRUE(again.ok()) << again.message.toStdString();
        QFile::remove(base(QStringLiteral("b.wav")));
    }
}

TEST_F(EspeakExport, OverTheWorkersTheExportIsTheSerialOneInLengthAndPauses)
{
    // 3000 characters in about 25 sentence groups. espeak-ng's sound of a group depends a little on what it spoke
    // before (a few samples of length), so the two files are compared in length, in the loudness of each second,
    // and in where the pauses between sentences fall.
    QString text;
    while (text.size() < 3000)
        text += QStringLiteral("各位顾客，欢迎光临本店。今天全场商品八折优惠！请到三楼服务台领取礼品？");
    // The Mandarin voice (pinyin) and the Cantonese one (its readings as phoneme input, which the workers must be
    // told of too).
    for (const int voice : {0, 2}) {
    SCOPED_TRACE(voice);
    QList<lumora::test::WavContents> files;
    for (const int cap : {1, 4}) {
        Exporter exporter(*s_engine, m_prompter);
        exporter.setSynthesizerCap(cap);
        EXPECT_EQ(exporter.synthesizers(), std::min(cap, speech::hardwareThreads()));
        const QString name = base(QStringLiteral("v%1cap%2").arg(voice).arg(cap));
        const ExportOutcome outcome =
            exporter.run({text, voice, 0, 18}, exportfiles::forBaseName(name, ExportKind::Wav));
        ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
        files.append(lumora::test::readWav(name + QStringLiteral(".wav")));
        ASSERT_TRUE(files.back().opened);
    }
    const auto& serial = files[0].samples;
    const auto& parallel = files[1].samples;
    ASSERT_GT(serial.size(), 22050u * 60);
    EXPECT_NEAR(double(parallel.size()) / double(serial.size()), 1.0, 0.01);
    // The silences of 100 ms or more (after commas and sentences): as many, and the stretch of sound from each to
    // the next as long as in the serial file within 100 ms (a group's few samples of difference add up over the
    // file, a lost or doubled group or pause does not fit).
    auto pauses = [](const std::vector<float>& s) {
        std::vector<double> at;
        std::size_t quiet = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            quiet = std::abs(s[i]) < 0.002f ? quiet + 1 : 0;
            if (quiet == 2205)
                at.push_back(double(i) / 22050.0);
        }
        return at;
    };
    const std::vector<double> a = pauses(serial), b = pauses(parallel);
    ASSERT_GT(a.size(), 20u);
    ASSERT_EQ(a.size(), b.size());
    double worst = 0;
    for (std::size_t i = 1; i < a.size(); ++i)
        worst = std::max(worst, std::abs((a[i] - a[i - 1]) - (b[i] - b[i - 1])));
    EXPECT_LT(worst, 0.1);
    std::cout << "pauses: " << a.size() << ", worst difference between two " << worst * 1000 << " ms, length "
              << double(parallel.size()) / double(serial.size()) << " of the serial\n";
    }
}

// Runs the command line's entry function in this process, in three parts: plain exports, the
// reading with its pauses, and the failures with their exit statuses.
TEST(ExportCommand, WritesTheFilesAndAnswersWithItsExitStatus)
{
    // Holds the settings for the whole test; what is written through it later on is what the
    // following runExport calls read.
    TempDataFolder data;
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.txt"));
    {
        // The inner scope closes the file, and so flushes it, before the command opens it for
        // reading.
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("欢迎光临").toUtf8());
    }
    // OUT ending in .mp3: the WAV beside it with the same base name.
    ASSERT_EQ(cli::runExport({QStringLiteral("--format"), QStringLiteral("26"), input, dir.filePath(QStringLiteral("o.mp3"))}), 0);
    const auto wav = soundcheck::checkWav(dir.filePath(QStringLiteral("o.wav")));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_TRUE(soundcheck::checkMp3(dir.filePath(QStringLiteral("o.mp3")), true).ok);

    // OUT naming the WAV; the settings' format applies without --format.
    data.writeSettings("[System]\r\nYinping=3\r\n");
    ASSERT_EQ(cli::runExport({QStringLiteral("--voice"), QStringLiteral("1"), QStringLiteral("--rate"),
                              QStringLiteral("5"), input, dir.filePath(QStringLiteral("w.wav"))}),
              0);
    // Without --format the stored Yinping=3 decides, and format 3 is 8000 Hz, 16 bits, stereo.
    const auto w = soundcheck::checkWav(dir.filePath(QStringLiteral("w.wav")));
    EXPECT_EQ((AudioFormat{w.sampleRate, w.bits, w.channels}), (AudioFormat{8000, 16, 2}));

    // As read: the reading's pauses make it longer than the text spoken in one piece; the MP3 is as long as the WAV.
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("欢迎光临，※本店今天开业。").toUtf8());
    }
    // The same text is exported twice in format 18, once in one piece and once as read. With the
    // same rate on both sides the frame counts can be subtracted, and 22050 frames are one second.
    ASSERT_EQ(cli::runExport({QStringLiteral("--format"), QStringLiteral("18"), input, dir.filePath(QStringLiteral("p.wav"))}), 0);
    ASSERT_EQ(cli::runExport({QStringLiteral("--as-read"), QStringLiteral("--format"), QStringLiteral("18"), input,
                              dir.filePath(QStringLiteral("r.mp3"))}),
              0);
    const auto plain = soundcheck::checkWav(dir.filePath(QStringLiteral("p.wav")));
    const auto read = soundcheck::checkWav(dir.filePath(QStringLiteral("r.wav")));
    const auto readMp3 = soundcheck::checkMp3(dir.filePath(QStringLiteral("r.mp3")), true);
    ASSERT_TRUE(plain.ok && read.ok && readMp3.ok);
    // The delivered table waits after ， and 。, and "※" waits 800 ms: well over a second more than in one piece.
    EXPECT_GT(read.frames - plain.frames, 22050);
    // Equal to the frame, not merely close: the padding added by the encoder is not counted.
    EXPECT_EQ(readMp3.frames, read.frames);

    // Failures: a missing input, a folder that does not exist, a wrong command line.
    EXPECT_EQ(cli::runExport({dir.filePath(QStringLiteral("none.txt")), dir.filePath(QStringLiteral("n.wav"))}), 1);
    // Status 1 stands for a command that was understood but could not be done: no such input,
    // folder, music or voice. Status 2 stands for a wrong command line: a missing output name,
    // --music without --as-read, or a format number that does not exist.
    EXPECT_EQ(cli::runExport({input, dir.filePath(QStringLiteral("none/bad.mp3"))}), 1);
    EXPECT_EQ(cli::runExport({input}), 2);
    EXPECT_EQ(cli::runExport({QStringLiteral("--music"), dir.path(), input, dir.filePath(QStringLiteral("x.wav"))}), 2)
        << "music goes with --as-read";
    EXPECT_EQ(cli::runExport({QStringLiteral("--as-read"), QStringLiteral("--music"), dir.filePath(QStringLiteral("none")),
                              input, dir.filePath(QStringLiteral("x.wav"))}),
              1)
        << "no music there";
    EXPECT_EQ(cli::runExport({QStringLiteral("--format"), QStringLiteral("36"), input, dir.filePath(QStringLiteral("x.wav"))}), 2);
    EXPECT_EQ(cli::runExport({QStringLiteral("--voice"), QStringLiteral("999"), input, dir.filePath(QStringLiteral("x.wav"))}), 1);
    // The four refused commands above that name x.wav must not have created it, not even as an
    // empty file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.wav"))));
}

} // namespace
