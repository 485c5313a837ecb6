// speaktofile against a fake engine that gives real sound, with the MP3 encoded in process: the files left
// behind, the messages, the engine's state afterwards, cancelling; the encoder at every export rate.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/lamerunner.h"
#include "export/mp3encoder.h"
#include "export/soundcheck.h"
#include "export/texts.h"
#include "exporttestsupport.h"
#include "filewritingengine.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace lumora;
using namespace lumora::test;
using Op = FakeSpeechEngine::Op;

namespace {

// Joins the exporter to an engine and a prompter that both record what they are asked. The
// exporter is declared last because it is built from the other two: it is constructed after them
// and destroyed before them.
class ExporterTest : public ::testing::Test {
protected:
    QString base(const QString& name = QStringLiteral("广告 1")) const { return m_dir.filePath(name); }

    // Goes past the save dialog and returns once the outcome is known. Events are still handled
    // while it waits, which the cancelling test relies on.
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
    EXPECT_EQ(m_prompter.texts(test::Box::Information),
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
    EXPECT_TRUE(m_prompter.texts(test::Box::Information).isEmpty());
    EXPECT_TRUE(m_prompter.texts(test::Box::Warning).isEmpty());
}

TEST_F(ExporterTest, DialogChoosesTheTypeAndTheNameIsUsedAsTyped)
{
    // A name ending in ".mp3" chosen as WAV keeps it before ".wav"; the WAV type writes the WAV alone.
    m_prompter.chooseType(exportfiles::wavFilter());
    m_prompter.chooseNext(base(QStringLiteral("a.mp3")));
    QEventLoop loop;
    // Connected before the start, so the end of the export cannot be missed. speaktofile returns
    // as soon as the export is under way, and the loop then runs until finished arrives.
    QObject::connect(&m_exporter, &Exporter::finished, &loop, &QEventLoop::quit);
    ASSERT_TRUE(m_exporter.speaktofile({QStringLiteral("你好"), 0, 2, 24}));
    loop.exec();
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("a.mp3.wav")});
    // The next dialog starts with the name the last one returned.
    m_prompter.chooseNext(QString());
    // This dialog is dismissed; it is opened only to see what it starts with. The remembered name
    // is the one the dialog returned, without the ".wav" added for the file.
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
    EXPECT_EQ(m_prompter.texts(test::Box::Information).size(), 1);
}

TEST_F(ExporterTest, Mp3ExportKeepsTheWavAndReplacesOlderFiles)
{
    ASSERT_TRUE(writeFile(base() + QStringLiteral(".wav"), "old wav"));
    ASSERT_TRUE(writeFile(base() + QStringLiteral(".mp3"), "old mp3"));
    const ExportOutcome outcome = exportTo({QStringLiteral("欢迎光临本店"), 0, 2, 18}, base(), ExportKind::Mp3);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    EXPECT_TRUE(soundcheck::checkWav(base() + QStringLiteral(".wav")).ok);
    const auto mp3 = soundcheck::checkMp3(base() + QStringLiteral(".mp3"), true);
    ASSERT_TRUE(mp3.ok) << mp3.error.toStdString();
    EXPECT_EQ(mp3.sampleRate, 22050);
    EXPECT_EQ(filesIn(m_dir.path()), (QStringList{QStringLiteral("广告 1.mp3"), QStringLiteral("广告 1.wav")}));
    EXPECT_EQ(m_prompter.texts(test::Box::Information),
              QStringList{exportfiles::successMessage(base() + QStringLiteral(".mp3"))});
}

TEST_F(ExporterTest, AWavPastItsLimitIsWrittenAsRf64AndTheMessageSaysSo)
{
    // 18: 22.05 kHz 16-bit mono, 400 bytes a character; 40 characters pass a limit of 8000 bytes.
    m_exporter.setWavLimit(8000);
    const ExportOutcome outcome = exportTo({QString(40, QChar(0x4F60)), 0, 0, 18}, base(), ExportKind::Mp3);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    const auto wav = soundcheck::checkWav(base() + QStringLiteral(".wav"));
    ASSERT_TRUE(wav.ok) << wav.error.toStdString();
    EXPECT_TRUE(wav.rf64);
    EXPECT_GT(wav.frames * 2, 8000); // its data passed the limit
    EXPECT_EQ(fileBytes(base() + QStringLiteral(".wav")).left(4), "RF64");
    EXPECT_TRUE(soundcheck::checkMp3(base() + QStringLiteral(".mp3"), true).ok);
    EXPECT_EQ(m_prompter.texts(test::Box::Information),
              QStringList{exportfiles::successMessage(base() + QStringLiteral(".mp3")) + exporttexts::writtenAsRf64()});
}

TEST_F(ExporterTest, ABrokenMp3IsNeverNamedAsDone)
{
    // The encoder's first piece comes out with a damaged frame: the MP3 must be refused, the older MP3 left as
    // it was, the WAV kept and the user told.
    ASSERT_TRUE(writeFile(base() + QStringLiteral(".mp3"), "old mp3"));
    m_exporter.setMp3OutputFault([](std::size_t piece, std::vector<unsigned char>& bytes) {
        if (piece == 0 && bytes.size() > 2000)
            bytes[bytes.size() / 2] ^= 0xFF, bytes.resize(bytes.size() - 100);
    });
    const ExportOutcome outcome = exportTo({QStringLiteral("欢迎光临本店"), 0, 2, 18}, base(), ExportKind::Mp3);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Mp3Failed);
    EXPECT_EQ(fileBytes(base() + QStringLiteral(".mp3")), "old mp3");
    EXPECT_TRUE(soundcheck::checkWav(base() + QStringLiteral(".wav")).ok);
    EXPECT_EQ(filesIn(m_dir.path()), (QStringList{QStringLiteral("广告 1.mp3"), QStringLiteral("广告 1.wav")}));
    ASSERT_EQ(m_prompter.texts(test::Box::Warning).size(), 1);
    EXPECT_TRUE(m_prompter.texts(test::Box::Warning)[0].endsWith(exporttexts::wavKept(base() + QStringLiteral(".wav"))));
    EXPECT_TRUE(m_prompter.texts(test::Box::Information).isEmpty());
}

TEST_F(ExporterTest, EngineFailureLeavesNothingAndWarns)
{
    ASSERT_TRUE(writeFile(base() + QStringLiteral(".wav"), "old wav"));
    m_engine.fake().setFileError(QStringLiteral("this voice cannot write files"));
    const ExportOutcome outcome = exportTo({QStringLiteral("你好"), 0, 0, 24}, base(), ExportKind::Mp3);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::SpeechFailed);
    EXPECT_EQ(fileBytes(base() + QStringLiteral(".wav")), "old wav");
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
    ASSERT_EQ(m_prompter.texts(test::Box::Warning).size(), 1);
    EXPECT_TRUE(m_prompter.texts(test::Box::Warning)[0].contains(QStringLiteral("this voice cannot write files")));
    EXPECT_TRUE(m_prompter.texts(test::Box::Information).isEmpty());
    EXPECT_EQ(m_engine.fake().calls(Op::Reset).size(), 1u);
}

TEST_F(ExporterTest, CancelWhileSpeakingLeavesNothingBehindAndTimersRun)
{
    ASSERT_TRUE(writeFile(base() + QStringLiteral(".wav"), "old wav"));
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
    // The write stopped before its end: counted in chunks, not in wall time, which a loaded machine stretches.
    EXPECT_LT(m_engine.progressCalls(), 400) << timer.elapsed() << " ms";
    EXPECT_GE(lastProgress, 0.2);
    EXPECT_GT(ticks, 5); // the window's timers went on while the speech was written
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
    EXPECT_EQ(fileBytes(base() + QStringLiteral(".wav")), "old wav");
    EXPECT_TRUE(m_prompter.texts(test::Box::Information).isEmpty());
    EXPECT_TRUE(m_prompter.texts(test::Box::Warning).isEmpty());
    EXPECT_EQ(m_engine.fake().calls(Op::Reset).size(), 1u);
}

// While one export runs, both ways of starting another must answer false and leave the first one
// undisturbed.
TEST_F(ExporterTest, OneExportAtATime)
{
    // 400 characters make at least 80 chunks of 5 ms, some 0.4 seconds, so the first export is
    // still running when the next two are tried.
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
    // The first file is complete and there is no "b.wav": a refused request is dropped, not
    // queued.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("广告 1.wav")});
}

// A format by its index and a length in sample frames, one sample for each channel, not in single
// samples.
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
        // Sized in single samples: the interleaved stereo tone takes twice as many values as it
        // has frames.
        std::vector<float> tone(c.frames * static_cast<std::size_t>(format.channels));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * std::sin(2.0f * 3.14159f * 440.0f * float(i / format.channels) / float(format.sampleRate));
        const QString mp3 = dir.filePath(QStringLiteral("f%1.mp3").arg(c.formatIndex));
        Mp3Encoder encoder;
        QString error;
        ASSERT_TRUE(encoder.open(mp3, format.sampleRate, format.channels, &error)) << error.toStdString();
        // In uneven pieces, as the speech comes.
        for (std::size_t done = 0; done < c.frames;) {
            // The sizes wander so that writes do not line up with the encoder's frames: 777 at
            // first, then 1554, then 3108, then 1216 once the remainder has wrapped past 5000. The
            // last one is cut to what is left.
            const std::size_t n = std::min<std::size_t>(c.frames - done, 777 + done % 5000);
            ASSERT_TRUE(encoder.write(tone.data() + done * format.channels, n, &error)) << error.toStdString();
            done += n;
        }
        // The file can be measured only after finish, as the last samples and the total length are
        // not known before it.
        ASSERT_TRUE(encoder.finish(&error)) << error.toStdString();
        const auto info = soundcheck::checkMp3(mp3, true);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.sampleRate, format.sampleRate);
        EXPECT_EQ(info.channels, format.channels);
        // Holds for a single frame as well as for a whole second: the padding that fills up the
        // last MP3 frame must not show in the length.
        EXPECT_EQ(info.frames, static_cast<qint64>(c.frames));
    }
}

TEST(Mp3Encoder, OutputThatIsNotWholeFailsTheFile)
{
    // Three seconds in pieces of 3000 frames: each fault in the encoders' output, or in the file as written,
    // must make finish fail, never give a file that looks done.
    struct Case {
        const char* name;
        Mp3Encoder::OutputFault fault;
    } cases[] = {
        {"none: the file is whole", {}},
        {"a frame's sync lost in the second piece",
         [](std::size_t piece, std::vector<unsigned char>& b) {
             if (piece == 1)
                 b[0] = 0;
         }},
        {"another bitrate in the third piece",
         [](std::size_t piece, std::vector<unsigned char>& b) {
             if (piece == 2)
                 b[2] = static_cast<unsigned char>((b[2] & 0x0F) | 0x40);
         }},
        {"a stereo frame among the mono ones",
         [](std::size_t piece, std::vector<unsigned char>& b) {
             // Every frame of the piece says stereo; their lengths stay, so only the headers tell.
             for (std::size_t i = 0; piece == 3 && i + 3 < b.size(); ++i) {
                 if (b[i] == 0xFF && (b[i + 1] & 0xE0) == 0xE0)
                     b[i + 3] = static_cast<unsigned char>(b[i + 3] & 0x3F);
             }
         }},
        {"the second piece cut short",
         [](std::size_t piece, std::vector<unsigned char>& b) {
             if (piece == 1)
                 b.resize(b.size() / 3);
         }},
        {"a piece in the middle lost",
         [](std::size_t piece, std::vector<unsigned char>& b) {
             if (piece == 7)
                 b.clear();
         }},
        {"the info frame damaged as it is written",
         [](std::size_t piece, std::vector<unsigned char>& b) {
             if (piece == Mp3Encoder::kInfoFrame)
                 b[b.size() / 2] ^= 0x10;
         }},
    };
    std::vector<float> tone(3 * 22050);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = dir.filePath(QStringLiteral("broken.mp3"));
        Mp3Encoder encoder;
        encoder.setPieceLength(3000);
        encoder.setOutputFault(c.fault);
        QString error;
        ASSERT_TRUE(encoder.open(mp3, 22050, 1, &error)) << error.toStdString();
        bool ok = true;
        for (std::size_t done = 0; done < tone.size() && ok; done += 1000)
            ok = encoder.write(tone.data() + done, std::min<std::size_t>(1000, tone.size() - done), &error);
        ok = ok && encoder.finish(&error);
        EXPECT_EQ(ok, !c.fault) << error.toStdString();
        if (!c.fault) {
            EXPECT_TRUE(soundcheck::checkMp3(mp3, true).ok);
        }
    }
}

/** The MP3 decoded without the encoder's delay and padding, as interleaved floats; empty when it does not decode. */
std::vector<float> decodeMp3(const QString& path, int* channels)
{
    std::vector<float> out;
    // Without a handle the result is empty and channels is not written, so the caller should give
    // it a value beforehand.
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh)
        return out;
    // Gapless mode cuts off the delay and padding named in the info frame. Forced floats are what
    // allow the byte buffer to be read as float below, whatever the decoder would choose by
    // itself.
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
    if (mpg123_open(mh, QFile::encodeName(path).constData()) == MPG123_OK) {
        long rate = 0;
        int encoding = 0;
        // Also fetches the format before the first read; otherwise that read would answer with a
        // new-format notice first.
        mpg123_getformat(mh, &rate, channels, &encoding);
        std::vector<unsigned char> buffer(65536);
        for (;;) {
            std::size_t done = 0;
            // What was read is kept before the result is looked at, because the read that reports
            // the end can still bring samples. An error ends the loop in the same way and shows up
            // with the caller as a wrong length.
            const int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            const auto* samples = reinterpret_cast<const float*>(buffer.data());
            out.insert(out.end(), samples, samples + done / sizeof(float));
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(mh);
    return out;
}

/** The CRC-16 that the info frame's checksums use (polynomial 0x8005 reflected, from 0), bit by bit. */
std::uint16_t infoCrc(const QByteArray& bytes)
{
    // Starts from 0, so empty input gives 0. As a check, the single byte 0x01 gives 0xC0C1.
    std::uint16_t crc = 0;
    for (const char byte : bytes) {
        // Without the cast to unsigned, a byte of 0x80 or more would be negative where char is
        // signed and would flip the upper half of the checksum too.
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// One sound and the piece length asked for, in sample frames. The encoder rounds the length up to
// whole MP3 frames, so the real joins can lie further apart than this number.
struct SeamCase {
    int sampleRate;
    int channels;
    std::size_t pieceLength;
};

TEST(Mp3Encoder, PiecesEncodedApartJoinWithoutASeamAndTheLengthOfTheWhole)
{
    // A voice-like sound (a falling tone in syllables of a few hundred milliseconds, a burst of noise) encoded
    // in short pieces and in one: decoded, both must be the source sample for sample in length and place, and
    // at each join the pieces' error must be the one piece's. A piece's frames kept one too many or too few, a
    // warm-up off the frame grid, or a seam in the windowing is a click of the signal's size at the join.
    const SeamCase cases[] = {{32000, 1, 4608}, {22050, 1, 3000}, {8000, 1, 2304}, {44100, 2, 5000},
                              {48000, 2, 100000}};
    QTemporaryDir dir;
    for (const SeamCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.channels) + " channels, pieces of " +
                     std::to_string(c.pieceLength));
        // Three seconds and 123 frames more, so that the end falls inside an MP3 frame: at 32000
        // Hz that is 96123, or 83 frames of 1152 and a part of the next.
        const std::size_t frames = static_cast<std::size_t>(c.sampleRate) * 3 + 123;
        std::vector<float> source(frames * static_cast<std::size_t>(c.channels));
        // A fixed start value makes the noise, and with it the measured error, the same in each
        // run.
        std::uint32_t noise = 7;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = double(i) / c.sampleRate;
            // The place within a period of 0.3 s: 0.22 s of sound, then 0.08 s of silence. The
            // half sine over the sound is zero at both ends, so the source has no clicks of its
            // own that could pass for a seam.
            const double syllable = std::fmod(t, 0.3);
            double v = syllable < 0.22 ? 0.45 * std::sin(M_PI * syllable / 0.22) *
                                             std::sin(2 * M_PI * (180 - 60 * syllable) * t * 2)
                                       : 0.0;
            if (t > 2.03 && t < 2.2) {
                // The unsigned 32-bit product wraps as intended. The upper 24 bits give a value
                // from 0 to just under 1, which becomes noise between -0.15 and 0.15.
                noise = noise * 1664525u + 1013904223u;
                v = 0.3 * (double(noise >> 8) / double(1u << 24) - 0.5);
            }
            // The second channel is the first one turned over and a little quieter, so exchanged
            // channels would show in the error, which is measured on the first.
            for (int ch = 0; ch < c.channels; ++ch)
                source[i * c.channels + ch] = static_cast<float>(ch == 0 ? v : -0.8 * v);
        }
        // The error against the source in windows of 64 sample frames, the first channel; empty on failure.
        constexpr std::size_t kWindow = 64;
        // Encodes the source with the given piece length, decodes the file again and returns the
        // root mean square error of each window. It is run once with short pieces and once with a
        // single piece, so the two lists can be compared window by window.
        auto encodedError = [&](std::size_t pieceLength, const QString& name) {
            std::vector<double> windows;
            const QString mp3 = dir.filePath(name);
            Mp3Encoder encoder;
            encoder.setPieceLength(pieceLength);
            QString error;
            EXPECT_TRUE(encoder.open(mp3, c.sampleRate, c.channels, &error)) << error.toStdString();
            for (std::size_t done = 0; done < frames;) {
                // Write sizes of 1000, 2000, 4000, then 1334 and so on have nothing to do with the
                // piece length: the encoder has to gather its pieces itself.
                const std::size_t n = std::min<std::size_t>(frames - done, 1000 + done % 3333);
                EXPECT_TRUE(encoder.write(source.data() + done * c.channels, n, &error)) << error.toStdString();
                done += n;
            }
            EXPECT_TRUE(encoder.finish(&error)) << error.toStdString();
            // The info frame's checksum of its own fields (the length, delay and padding of the whole file among
            // them) must hold: a player that checks it would drop the exact length.
            const QByteArray bytes = fileBytes(mp3);
            const qsizetype info = bytes.indexOf("Info");
            EXPECT_GT(info, 0);
            // The checksum is the two bytes at info + 154 and info + 155, stored high byte first.
            // The size is tested beforehand so that a short file fails the test above instead of
            // being read past its end.
            if (info > 0 && bytes.size() > info + 156) {
                const qsizetype lame = info + 120;
                auto be16 = [&](qsizetype at) { return std::uint16_t(quint8(bytes[at]) << 8 | quint8(bytes[at + 1])); };
                EXPECT_EQ(infoCrc(bytes.left(lame + 34)), be16(lame + 34)) << "the info frame's checksum";
            }
            int channels = 0;
            const std::vector<float> decoded = decodeMp3(mp3, &channels);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(decoded.size(), source.size()) << "the decoded length is not the source's";
            // With another length the samples could not be paired by index, and the loop below
            // could run past the end. The empty list then stops the test at the assertions after
            // the two calls.
            if (decoded.size() != source.size())
                return windows;
            double signal = 0, total = 0;
            // Whole windows only: of 96123 frames, 1501 windows use 96064 and the last 59 are left
            // out of both sums.
            for (std::size_t start = 0; start + kWindow <= frames; start += kWindow) {
                double e = 0;
                for (std::size_t i = start; i < start + kWindow; ++i) {
                    const double diff = decoded[i * c.channels] - source[i * c.channels];
                    e += diff * diff;
                    signal += double(source[i * c.channels]) * source[i * c.channels];
                }
                total += e;
                windows.push_back(std::sqrt(e / kWindow));
            }
            // 12 dB means that the signal has about 16 times the energy of the error. This catches
            // a decoded sound that has the right length but the wrong content or place.
            EXPECT_GT(10 * std::log10(signal / total), 12.0) << "the decoded sound is not the source";
            return windows;
        };
        const std::vector<double> pieces = encodedError(c.pieceLength, QStringLiteral("pieces.mp3"));
        // A piece as long as the whole sound leaves no join, so this run gives the error that the
        // encoding itself makes in each window.
        const std::vector<double> whole = encodedError(frames, QStringLiteral("whole.mp3"));
        ASSERT_FALSE(pieces.empty());
        ASSERT_EQ(pieces.size(), whole.size());
        // The joins fall on the frame grid; a seam would spread over the granule of 576 samples on either side.
        const std::size_t frameSize = c.sampleRate >= 32000 ? 1152 : 576;
        // Rounds up to whole MP3 frames: 5000 at 44100 Hz becomes 5 * 1152 = 5760, and 3000 at
        // 22050 Hz becomes 6 * 576 = 3456.
        const std::size_t piece = (c.pieceLength + frameSize - 1) / frameSize * frameSize;
        // 576 / 64 + 1 = 10 windows on either side of a join.
        const std::size_t reach = 576 / kWindow + 1;
        // Looks at each join inside the sound. For pieces of 5760 the first join is in window 90,
        // so windows 80 to 100 are compared. The error may be up to half as large again as in the
        // single piece; the 0.005 on top keeps nearly silent windows from failing over tiny
        // differences.
        for (std::size_t join = piece; join < frames; join += piece) {
            const std::size_t at = join / kWindow;
            // The indices are unsigned, so the lower end is held at 0 rather than subtracted below
            // it; the second condition does the same at the end of the sound.
            for (std::size_t k = at > reach ? at - reach : 0; k <= at + reach && k < pieces.size(); ++k)
                EXPECT_LE(pieces[k], 1.5 * whole[k] + 0.005) << "a seam at sample " << join;
        }
    }
}

/** The ID3v2 title, artist and year of an MP3 as a player reads them (mpg123), UTF-8; empty when it has none. */
struct Mp3TagsRead {
    bool tagged = false;
    QString title, artist, year, date;
};

Mp3TagsRead readMp3Tags(const QString& path)
{
    Mp3TagsRead read;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh)
        return read;
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open(mh, QFile::encodeName(path).constData()) == MPG123_OK && mpg123_scan(mh) == MPG123_OK) {
        mpg123_id3v1* v1 = nullptr;
        mpg123_id3v2* v2 = nullptr;
        if ((mpg123_meta_check(mh) & MPG123_ID3) && mpg123_id3(mh, &v1, &v2) == MPG123_OK && v2) {
            auto text = [](const mpg123_string* s) { return s && s->fill ? QString::fromUtf8(s->p) : QString(); };
            read.tagged = true;
            read.title = text(v2->title);
            read.artist = text(v2->artist);
            read.year = text(v2->year);
            for (std::size_t i = 0; i < v2->texts; ++i) {
                if (std::memcmp(v2->text[i].id, "TDAT", 4) == 0)
                    read.date = text(&v2->text[i].text);
            }
        }
    }
    mpg123_delete(mh);
    return read;
}

TEST(Mp3Encoder, TheTagNamesTheFileAndTheLengthStaysExact)
{
    // A player lists the file by its title (Chinese kept whole), "Lumora" and the day; the info frame after the
    // tag still gives the exact length. Without a title there is no tag at all.
    struct TagCase {
        const char* name;
        Mp3Tags tags;
        bool tagged;
    };
    const TagCase cases[] = {
        {"a Chinese subject", {QStringLiteral("欢迎光临 · 8.5折"), QStringLiteral("Lumora"), QDate(2027, 1, 4)}, true},
        {"no date", {QStringLiteral("closing"), QStringLiteral("Lumora"), QDate()}, true},
        {"no title", {QString(), QStringLiteral("Lumora"), QDate(2027, 1, 4)}, false},
    };
    QTemporaryDir dir;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".mp3"));
        constexpr std::size_t kFrames = 22050 * 2 + 77;
        std::vector<float> tone(kFrames);
        for (std::size_t i = 0; i < kFrames; ++i)
            tone[i] = 0.3f * std::sin(2.0f * 3.14159f * 440.0f * float(i) / 22050.0f);
        Mp3Encoder encoder;
        encoder.setTags(c.tags);
        QString error;
        ASSERT_TRUE(encoder.open(mp3, 22050, 1, &error)) << error.toStdString();
        ASSERT_TRUE(encoder.write(tone.data(), kFrames, &error)) << error.toStdString();
        ASSERT_TRUE(encoder.finish(&error)) << error.toStdString();
        EXPECT_EQ(fileBytes(mp3).startsWith("ID3"), c.tagged);
        const Mp3TagsRead read = readMp3Tags(mp3);
        EXPECT_EQ(read.tagged, c.tagged);
        if (c.tagged) {
            EXPECT_EQ(read.title, c.tags.title);
            EXPECT_EQ(read.artist, QStringLiteral("Lumora"));
            EXPECT_EQ(read.year, c.tags.date.isValid() ? QStringLiteral("2027") : QString());
            EXPECT_EQ(read.date, c.tags.date.isValid() ? QStringLiteral("0401") : QString());
        }
        const auto info = soundcheck::checkMp3(mp3, true);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.frames, static_cast<qint64>(kFrames));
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
    // After the failed open, write and finish must answer false too, so a caller that overlooks
    // the first error does not end in a crash.
    EXPECT_FALSE(encoder.write(&frame, 1, &error));
    EXPECT_FALSE(encoder.finish(&error));
    // The folder exists this time, so the channel count is the one thing left to refuse. The same
    // encoder is used again after its earlier failure.
    EXPECT_FALSE(encoder.open(dir.filePath(QStringLiteral("x.mp3")), 22050, 3, &error)) << "three channels";
    EXPECT_TRUE(Mp3Encoder::available(&error)) << error.toStdString();
}

// Tests the step from WAV to MP3 by itself, with the test engine called directly to supply the WAV
// and no exporter involved.
TEST(LameRunner, AWavBecomesAnMp3OfItsLengthAndABadWavNothing)
{
    QTemporaryDir dir;
    FileWritingEngine engine;
    const QString wav = dir.filePath(QStringLiteral("录音.wav"));
    // 50 characters at 200 frames each give 10000 frames, the length the MP3 must come back with.
    ASSERT_TRUE(engine.speakToFile(QString(50, QLatin1Char('a')), AudioFormat{44100, 16, 2}, wav));
    LameRunner runner;
    const QString mp3 = dir.filePath(QStringLiteral("录音.mp3"));
    const LameResult result = runner.run(wav, mp3);
    ASSERT_TRUE(result.ok()) << result.detail.toStdString();
    const auto info = soundcheck::checkMp3(mp3, true);
    ASSERT_TRUE(info.ok);
    // An MP3 has no bit depth, so 16 is filled in on both sides and the comparison is of the rate
    // and the channels.
    EXPECT_EQ((AudioFormat{info.sampleRate, 16, info.channels}), (AudioFormat{44100, 16, 2}));
    EXPECT_EQ(info.frames, 50 * FileWritingEngine::kFramesPerChar);

    // 4000 bytes of "x" are long enough for a WAV header but are not one. The runner has to say
    // that the input is bad, not that the encoding failed.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("bad.wav")), QByteArray(4000, 'x')));
    EXPECT_EQ(runner.run(dir.filePath(QStringLiteral("bad.wav")), dir.filePath(QStringLiteral("bad.mp3"))).status,
              LameResult::Status::BadInput);
    // There is no "bad.mp3" in the list: the bad input is turned down without leaving an output
    // file, and the input itself is kept.
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("bad.wav"), QStringLiteral("录音.mp3"), QStringLiteral("录音.wav")}));
}

} // namespace
