// speaktofile against a fake engine that gives real sound, with the MP3 encoded in process: the files left
// behind, the messages, the engine's state afterwards, cancelling; the encoder at every export rate.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/lamerunner.h"
#include "export/mp3encoder.h"
#include "export/soundcheck.h"
#include "exporttestsupport.h"
#include "filewritingengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumora;
using namespace lumora::test;
using Op = FakeSpeechEngine::Op;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class ExporterTest : public ::testing::Test {
protected:
    QString base(const QString& name = QStringLiteral("广告 1")) const { return m_dir.filePath(name); }

    ExportOutcome exportTo(const ExportRequest& request, const QString& baseName, ExportKind kind)
    {
        return m_exporter.run(request, exportfiles::forBaseName(baseName, kind));
    }

    QTemporaryDir m_dir;
    FileWritingEngine m_engine;
    ExportPrompter m_prompter;
    Exporter m_exporter{m_engine, m_prompter};
};

TEST_F(ExporterTest, WavExportSpeaksTheMarkedUpTextWithTheChosenVoiceRateAndFormat)
{
    m_engine.setVolume(70);
    m_engine.setRate(-3);
    m_engine.fake().clearCalls();
    const ExportRequest request{QStringLiteral("价格<10 & [角色1]欢迎"), 4, 6, 26};
    const ExportOutcome outcome = exportTo(request, base(), ExportKind::Wav);

    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    const auto writes = m_engine.fake().calls(Op::SpeakToFile);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].voice, 4);
    EXPECT_EQ(writes[0].rate, 6);
    EXPECT_EQ(writes[0].volume, 70); // the volume is not touched
    EXPECT_TRUE(writes[0].markup);
    // English (US) voice: its language goes into the markup, the text escaped.
    EXPECT_EQ(writes[0].text,
              QStringLiteral("<speak xml:lang=\"en-US\">价格&lt;10 &amp; [角色1]欢迎</speak>"));
    // The synthesis ran off the window thread.
    EXPECT_NE(writes[0].thread, std::this_thread::get_id());

    const auto wav = soundcheck::checkWav(base() + QStringLiteral(".wav"));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.sampleRate, 32000);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
    EXPECT_EQ(m_prompter.texts(QStringLiteral("information")),
              QStringList{exportfiles::successMessage(base() + QStringLiteral(".wav"))});

    // The voice was recreated and given back what the reading had.
    const auto calls = m_engine.fake().calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(m_engine.fake().calls(Op::Reset).size(), 1u);
    EXPECT_EQ(m_engine.currentVoice(), 0);
    EXPECT_EQ(m_engine.rate(), -3);
    EXPECT_EQ(m_engine.volume(), 70);
}

TEST_F(ExporterTest, SaveDialogOffersMp3FirstAndCancelWritesNothing)
{
    m_prompter.chooseNext(QString());
    EXPECT_FALSE(m_exporter.speaktofile({QStringLiteral("你好"), 0, 2, 24}));
    EXPECT_EQ(m_prompter.offeredFilter(), QStringLiteral("MP3文件(*.mp3);;WAV文件(*.wav)"));
    EXPECT_TRUE(m_engine.fake().calls(Op::SpeakToFile).empty());
    EXPECT_TRUE(filesIn(m_dir.path()).isEmpty());
    EXPECT_TRUE(m_prompter.texts(QStringLiteral("information")).isEmpty());
    EXPECT_TRUE(m_prompter.texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(ExporterTest, DialogChoosesTheTypeAndTheNameIsUsedAsTyped)
{
    // A name ending in ".mp3" still gets both extensions; the WAV type writes the WAV alone.
    m_prompter.chooseType(exportfiles::wavFilter());
    m_prompter.chooseNext(base(QStringLiteral("a.mp3")));
    QEventLoop loop;
    QObject::connect(&m_exporter, &Exporter::finished, &loop, &QEventLoop::quit);
    ASSERT_TRUE(m_exporter.speaktofile({QStringLiteral("你好"), 0, 2, 24}));
    loop.exec();
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("a.mp3.wav")});
    // The next dialog starts with the name the last one returned.
    m_prompter.chooseNext(QString());
    m_exporter.speaktofile({QStringLiteral("你好"), 0, 2, 24});
    EXPECT_EQ(m_prompter.startFolder(), base(QStringLiteral("a.mp3")));
}

TEST_F(ExporterTest, EmptyTextStillGivesAWavAndTheMessage)
{
    const ExportOutcome outcome = exportTo({QString(), 0, 0, exportformat::kDefaultIndex}, base(), ExportKind::Wav);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    const auto wav = soundcheck::checkWav(base() + QStringLiteral(".wav"));
    ASSERT_TRUE(wav.ok) << wav.error.toStdString();
    EXPECT_EQ((AudioFormat{wav.sampleRate, wav.bits, wav.channels}), (AudioFormat{32000, 8, 1}));
    EXPECT_EQ(m_prompter.texts(QStringLiteral("information")).size(), 1);
}

TEST_F(ExporterTest, Mp3ExportKeepsTheWavAndReplacesOlderFiles)
{
    writeFile(base() + QStringLiteral(".wav"), "old wav");
    writeFile(base() + QStringLiteral(".mp3"), "old mp3");
    const ExportOutcome outcome = exportTo({QStringLiteral("欢迎光临本店"), 0, 2, 18}, base(), ExportKind::Mp3);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    EXPECT_TRUE(soundcheck::checkWav(base() + QStringLiteral(".wav")).ok);
    const auto mp3 = soundcheck::checkMp3(base() + QStringLiteral(".mp3"), true);
    ASSERT_TRUE(mp3.ok) << mp3.error.toStdString();
    EXPECT_EQ(mp3.sampleRate, 22050);
    EXPECT_EQ(filesIn(m_dir.path()), (QStringList{QStringLiteral("广告 1.mp3"), QStringLiteral("广告 1.wav")}));
    EXPECT_EQ(m_prompter.texts(QStringLiteral("information")),
              QStringList{exportfiles::successMessage(base() + QStringLiteral(".mp3"))});
}

TEST_F(ExporterTest, EngineFailureLeavesNothingAndWarns)
{
    writeFile(base() + QStringLiteral(".wav"), "old wav");
    m_engine.fake().setFileError(QStringLiteral("this voice cannot write files"));
    const ExportOutcome outcome = exportTo({QStringLiteral("你好"), 0, 0, 24}, base(), ExportKind::Mp3);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::SpeechFailed);
    EXPECT_EQ(readAll(base() + QStringLiteral(".wav")), "old wav");
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
    ASSERT_EQ(m_prompter.texts(QStringLiteral("warning")).size(), 1);
    EXPECT_TRUE(m_prompter.texts(QStringLiteral("warning"))[0].contains(QStringLiteral("this voice cannot write files")));
    EXPECT_TRUE(m_prompter.texts(QStringLiteral("information")).isEmpty());
    EXPECT_EQ(m_engine.fake().calls(Op::Reset).size(), 1u);
}

TEST_F(ExporterTest, CancelWhileSpeakingLeavesNothingBehindAndTimersRun)
{
    writeFile(base() + QStringLiteral(".wav"), "old wav");
    m_engine.setChunkDelay(std::chrono::milliseconds(5));
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(10);
    double lastProgress = 0;
    QObject::connect(&m_exporter, &Exporter::progressChanged, [&](double f) {
        lastProgress = f;
        if (f >= 0.2)
            m_exporter.cancel();
    });
    // 2000 characters: 400 chunks of 5 ms, two seconds unless cancelled.
    QElapsedTimer timer;
    timer.start();
    const ExportOutcome outcome = exportTo({QString(2000, QChar(0x4F60)), 0, 0, 24}, base(), ExportKind::Mp3);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Cancelled);
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_GE(lastProgress, 0.2);
    EXPECT_GT(ticks, 5); // the window's timers went on while the speech was written
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
    EXPECT_EQ(readAll(base() + QStringLiteral(".wav")), "old wav");
    EXPECT_TRUE(m_prompter.texts(QStringLiteral("information")).isEmpty());
    EXPECT_TRUE(m_prompter.texts(QStringLiteral("warning")).isEmpty());
    EXPECT_EQ(m_engine.fake().calls(Op::Reset).size(), 1u);
}

TEST_F(ExporterTest, OneExportAtATime)
{
    m_engine.setChunkDelay(std::chrono::milliseconds(5));
    ASSERT_TRUE(m_exporter.start({QString(400, QChar(0x4F60)), 0, 0, 24},
                                 exportfiles::forBaseName(base(), ExportKind::Wav)));
    EXPECT_TRUE(m_exporter.isBusy());
    EXPECT_FALSE(m_exporter.start({QStringLiteral("b"), 0, 0, 24},
                                  exportfiles::forBaseName(base(QStringLiteral("b")), ExportKind::Wav)));
    EXPECT_FALSE(m_exporter.speaktofile({QStringLiteral("b"), 0, 0, 24}));
    QEventLoop loop;
    QObject::connect(&m_exporter, &Exporter::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
}

struct EncoderCase {
    int formatIndex;
    std::size_t frames;
};

TEST(Mp3Encoder, EveryExportRateAndChannelCountDecodesToItsExactLength)
{
    // The info frame at the start tells the decoder the encoder's delay and padding: the length comes back exact.
    const EncoderCase cases[] = {{0, 8000}, {7, 11025}, {9, 5000}, {14, 16000}, {19, 22050},
                                 {21, 1}, {24, 40000}, {31, 44100}, {35, 48000}};
    QTemporaryDir dir;
    for (const EncoderCase& c : cases) {
        const AudioFormat format = exportformat::format(c.formatIndex);
        SCOPED_TRACE(format.name().toStdString());
        std::vector<float> tone(c.frames * static_cast<std::size_t>(format.channels));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * std::sin(2.0f * 3.14159f * 440.0f * float(i / format.channels) / float(format.sampleRate));
        const QString mp3 = dir.filePath(QStringLiteral("f%1.mp3").arg(c.formatIndex));
        Mp3Encoder encoder;
        QString error;
        ASSERT_TRUE(encoder.open(mp3, format.sampleRate, format.channels, &error)) << error.toStdString();
        // In uneven pieces, as the speech comes.
        for (std::size_t done = 0; done < c.frames;) {
            const std::size_t n = std::min<std::size_t>(c.frames - done, 777 + done % 5000);
            ASSERT_TRUE(encoder.write(tone.data() + done * format.channels, n, &error)) << error.toStdString();
            done += n;
        }
        ASSERT_TRUE(encoder.finish(&error)) << error.toStdString();
        const auto info = soundcheck::checkMp3(mp3, true);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.sampleRate, format.sampleRate);
        EXPECT_EQ(info.channels, format.channels);
        EXPECT_EQ(info.frames, static_cast<qint64>(c.frames));
    }
}

TEST(Mp3Encoder, AFolderThatCannotBeWrittenIsAnErrorNotACrash)
{
    QTemporaryDir dir;
    Mp3Encoder encoder;
    QString error;
    EXPECT_FALSE(encoder.open(dir.filePath(QStringLiteral("missing/x.mp3")), 22050, 1, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/x.mp3"))) << error.toStdString();
    const float frame = 0.0f;
    EXPECT_FALSE(encoder.write(&frame, 1, &error));
    EXPECT_FALSE(encoder.finish(&error));
    EXPECT_FALSE(encoder.open(dir.filePath(QStringLiteral("x.mp3")), 22050, 3, &error)) << "three channels";
    EXPECT_TRUE(Mp3Encoder::available(&error)) << error.toStdString();
}

TEST(LameRunner, AWavBecomesAnMp3OfItsLengthAndABadWavNothing)
{
    QTemporaryDir dir;
    FileWritingEngine engine;
    const QString wav = dir.filePath(QStringLiteral("录音.wav"));
    ASSERT_TRUE(engine.speakToFile(QString(50, QLatin1Char('a')), AudioFormat{44100, 16, 2}, wav));
    LameRunner runner;
    const QString mp3 = dir.filePath(QStringLiteral("录音.mp3"));
    const LameResult result = runner.run(wav, mp3);
    ASSERT_TRUE(result.ok()) << result.detail.toStdString();
    const auto info = soundcheck::checkMp3(mp3, true);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ((AudioFormat{info.sampleRate, 16, info.channels}), (AudioFormat{44100, 16, 2}));
    EXPECT_EQ(info.frames, 50 * FileWritingEngine::kFramesPerChar);

    writeFile(dir.filePath(QStringLiteral("bad.wav")), QByteArray(4000, 'x'));
    EXPECT_EQ(runner.run(dir.filePath(QStringLiteral("bad.wav")), dir.filePath(QStringLiteral("bad.mp3"))).status,
              LameResult::Status::BadInput);
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("bad.wav"), QStringLiteral("录音.mp3"), QStringLiteral("录音.wav")}));
}

} // namespace
