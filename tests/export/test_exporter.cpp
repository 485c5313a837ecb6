// speaktofile and the encoder run against a fake engine that writes real WAV files and the real or a
// fake LAME program: the files left behind, the messages, the engine's state afterwards, cancelling.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/lamerunner.h"
#include "export/soundcheck.h"
#include "exporttestsupport.h"
#include "filewritingengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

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
    EXPECT_EQ(writes[0].format, (AudioFormat{32000, 16, 1}));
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

TEST_F(ExporterTest, CancelWhileEncodingLeavesNoMp3)
{
    FakeLame lame("exec sleep 20\ncp \"$6\" \"$7\"");
    QObject::connect(&m_exporter, &Exporter::stageChanged, [&](ExportStage stage) {
        if (stage == ExportStage::Encoding)
            QTimer::singleShot(100, &m_exporter, &Exporter::cancel);
    });
    QElapsedTimer timer;
    timer.start();
    const ExportOutcome outcome = exportTo({QStringLiteral("你好"), 0, 0, 24}, base(), ExportKind::Mp3);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Cancelled);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
}

struct EncoderRow {
    const char* what;
    QByteArray script; // empty: no LAME program at all
    ExportOutcome::Status status;
    const char* inMessage;
};

TEST_F(ExporterTest, FailingEncoderIsReportedAndTheWavKept)
{
    const EncoderRow rows[] = {
        {"exits 0 writing nothing", "exit 0", ExportOutcome::Status::Mp3Failed, "MP3文件是空的"},
        {"exits 0 writing garbage", "head -c 30000 /dev/urandom > \"$7\"; exit 0", ExportOutcome::Status::Mp3Failed,
         "MP3编码失败(MP3文件"},
        {"exits 0 writing an empty file", ": > \"$7\"", ExportOutcome::Status::Mp3Failed, "MP3文件是空的"},
        {"exits 1", "echo 'Could not find \"x\".' >&2; exit 1", ExportOutcome::Status::Mp3Failed, "Could not find"},
        {"crashes", "kill -SEGV $$", ExportOutcome::Status::Mp3Failed, "异常终止"},
        {"missing", "", ExportOutcome::Status::Mp3Failed, "没有找到MP3编码程序 lame"},
    };
    for (const EncoderRow& row : rows) {
        SCOPED_TRACE(row.what);
        m_prompter.clear();
        writeFile(base() + QStringLiteral(".mp3"), "old mp3");
        FakeLame lame(row.script, row.script.isEmpty());
        const ExportOutcome outcome = exportTo({QStringLiteral("你好"), 0, 0, 24}, base(), ExportKind::Mp3);
        EXPECT_EQ(outcome.status, row.status);
        const QStringList warnings = m_prompter.texts(QStringLiteral("warning"));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(row.inMessage))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("WAV文件已存放在") + base() + QStringLiteral(".wav")));
        EXPECT_TRUE(m_prompter.texts(QStringLiteral("information")).isEmpty());
        EXPECT_TRUE(soundcheck::checkWav(base() + QStringLiteral(".wav")).ok);
        // Nothing new under the MP3's name, and no temporary file left.
        EXPECT_EQ(readAll(base() + QStringLiteral(".mp3")), "old mp3");
        EXPECT_EQ(filesIn(m_dir.path()), (QStringList{QStringLiteral("广告 1.mp3"), QStringLiteral("广告 1.wav")}));
    }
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

TEST(LameRunner, ArgumentsAreOnePathEachWithASpeechBitrate)
{
    QTemporaryDir dir;
    FakeLame lame("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\ncp \"$6\" \"$7\"");
    // A WAV that is no MP3 at all: copying it makes the output check fail, but the arguments are seen.
    const QString wav = dir.filePath(QStringLiteral("-b 8; rm -rf x $(id).wav"));
    FileWritingEngine engine;
    ASSERT_TRUE(engine.speakToFile(QStringLiteral("ab"), {8000, 16, 2}, wav));
    LameRunner runner;
    const QString mp3 = dir.filePath(QStringLiteral("out put.mp3"));
    const LameResult result = runner.run(wav, mp3);
    EXPECT_EQ(result.status, LameResult::Status::BadOutput);
    const QStringList args = QString::fromUtf8(readAll(lame.file(QStringLiteral("args")))).split(QLatin1Char('\n'),
                                                                                                 Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 7) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args[1], QStringLiteral("-b"));
    EXPECT_EQ(args[2], QString::number(LameRunner::kStereoBitrate));
    EXPECT_EQ(args[3], QStringLiteral("--resample"));
    EXPECT_EQ(args[4], QStringLiteral("8"));
    EXPECT_EQ(args[5], wav);
    EXPECT_TRUE(args[6].startsWith(dir.path() + QStringLiteral("/.lumora-"))) << args[6].toStdString();
    EXPECT_FALSE(QFile::exists(mp3));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QFileInfo(wav).fileName()});
}

TEST(LameRunner, BadWavNeverReachesTheEncoder)
{
    QTemporaryDir dir;
    FakeLame lame("touch \"$(dirname \"$0\")/ran\"; exit 0");
    const QString wav = dir.filePath(QStringLiteral("bad.wav"));
    writeFile(wav, QByteArray(4000, 'x'));
    LameRunner runner;
    EXPECT_EQ(runner.run(wav, dir.filePath(QStringLiteral("bad.mp3"))).status, LameResult::Status::BadInput);
    EXPECT_EQ(runner.run(dir.filePath(QStringLiteral("none.wav")), dir.filePath(QStringLiteral("n.mp3"))).status,
              LameResult::Status::BadInput);
    EXPECT_FALSE(QFile::exists(lame.file(QStringLiteral("ran"))));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("bad.wav")});
}

TEST(LameRunner, RealEncoderAtEveryRateGivesAnMp3ThatDecodes)
{
    ASSERT_FALSE(LameRunner::findProgram().isEmpty()) << "the lame package is needed";
    QTemporaryDir dir;
    FileWritingEngine engine;
    for (int index : {0, 7, 9, 14, 19, 21, 24, 31, 35}) {
        const AudioFormat format = exportformat::format(index);
        const QString wav = dir.filePath(QStringLiteral("f%1.wav").arg(index));
        const QString mp3 = dir.filePath(QStringLiteral("f%1.mp3").arg(index));
        ASSERT_TRUE(engine.speakToFile(QString(50, QLatin1Char('a')), format, wav));
        LameRunner runner;
        const LameResult result = runner.run(wav, mp3);
        ASSERT_TRUE(result.ok()) << index << " " << result.detail.toStdString();
        const auto info = soundcheck::checkMp3(mp3, true);
        ASSERT_TRUE(info.ok) << index;
        EXPECT_EQ(info.sampleRate, format.sampleRate) << index;
        EXPECT_EQ(info.channels, format.channels) << index;
    }
}

} // namespace
