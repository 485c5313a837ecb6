/*
 * Exports speech to WAV files in a temporary folder and reads them back to check format, length,
 * loudness and content. The tests share a fixture that gives each of them an empty folder and an
 * engine of its own, so files and voice settings do not carry over. Besides the sound, they check
 * what an export leaves in the folder: a cancelled or failed one must add no file and must keep an
 * earlier file byte for byte. Progress is followed through the callback, whose return value
 * decides whether the export goes on.
 */
#include "speechtestutil.h"

#include "speech/espeakengine.h"
#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::speech;
using lumora::test::readWav;
using lumora::test::rms;
using lumora::test::fileBytes;

namespace {

// Mixes Chinese and English, so that an export has to speak both scripts.
const QString kText = QStringLiteral("欢迎光临 Welcome");

class SpeechFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Hidden files are listed too, so that a temporary file with a leading dot would also be
    // noticed.
    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir m_dir;
    // Has no sink for playback: these tests only write files.
    EspeakEngine m_engine{nullptr};
};

TEST_F(SpeechFile, WritesEachOfTheThirtySixFormats)
{
    QString error;
    ASSERT_TRUE(m_engine.speakToFile(kText, AudioFormat{22050, 16, 1}, path(QStringLiteral("ref.wav")), {}, {}, &error))
        << qPrintable(error);
    // The length of this one export is the measure for the formats below; more than a second of it
    // keeps the 1 % tolerance above 10 ms.
    const double reference = readWav(path(QStringLiteral("ref.wav"))).seconds();
    ASSERT_GT(reference, 1.0);
    for (int i = 0; i < AudioFormat::kCount; ++i) {
        const AudioFormat format = AudioFormat::fromIndex(i);
        const QString file = path(format.name() + QStringLiteral(".wav"));
        ASSERT_TRUE(m_engine.speakToFile(kText, format, file, {}, {}, &error)) << qPrintable(error);
        const lumora::test::WavContents wav = readWav(file);
        ASSERT_TRUE(wav.opened) << qPrintable(format.name());
        EXPECT_EQ(wav.sampleRate, format.sampleRate) << qPrintable(format.name());
        EXPECT_EQ(wav.channels, format.channels) << qPrintable(format.name());
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16))
            << qPrintable(format.name());
        // Converting to another sample rate must not change the duration: a file with the wrong
        // rate in its header would play too long or too short.
        EXPECT_NEAR(wav.seconds(), reference, 0.01 * reference) << qPrintable(format.name());
        EXPECT_GT(rms(wav.samples), 0.02) << qPrintable(format.name());
        if (format.channels == 2) {
            bool same = true;
            // Stereo samples are interleaved, left then right, so each pair is compared and the
            // loop moves on by two.
            for (std::size_t s = 0; s + 1 < wav.samples.size() && same; s += 2)
                same = wav.samples[s] == wav.samples[s + 1];
            EXPECT_TRUE(same) << "both channels carry the voice: " << qPrintable(format.name());
        }
    }
    // One file per format plus ref.wav: 36 + 1 = 37.
    EXPECT_EQ(folderEntries().size(), AudioFormat::kCount + 1) << "no temporary file is left behind";
}

TEST_F(SpeechFile, ReportsProgressInOrderUpToTheEnd)
{
    QString text;
    // Forty sentences make the export long enough to report progress between its start and its
    // end.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("欢迎光临本商场，今天全场商品八折优惠。");
    std::vector<double> fractions;
    ASSERT_TRUE(m_engine.speakToFile(text, AudioFormat::fromIndex(24), path(QStringLiteral("long.wav")), {},
                                     [&](double f) {
                                         fractions.push_back(f);
                                         return true;
                                     }));
    ASSERT_GE(fractions.size(), 3u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // At least one report must lie well inside the range; an export that reported only 0 and 1
    // would pass the checks above.
    EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0.05 && f < 0.95; }));
}

TEST_F(SpeechFile, CancellingLeavesNothingBehindAndAnExistingFileUntouched)
{
    const QString target = path(QStringLiteral("announcement.wav"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the earlier export");
    }
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("欢迎光临本商场，今天全场商品八折优惠。");
    struct Case {
        const char* name;
        std::function<bool(double)> progress;
    };
    // The callback returns false to cancel. The second case stops at the first report of 0.3 or
    // more. The third refuses only the report of 1.0, so that report has to come before the
    // finished file replaces the target.
    const Case cases[] = {
        {"at the start", [](double) { return false; }},
        {"half way", [](double f) { return f < 0.3; }},
        {"at the end", [](double f) { return f < 1.0; }},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(m_engine.speakToFile(longText, AudioFormat::fromIndex(24), target, {}, c.progress, &error))
            << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(m_engine.lastError(), error);
        // The old file must survive even the cancel at the very end, when all the speech has been
        // made.
        EXPECT_EQ(fileBytes(target), QByteArray("the earlier export")) << c.name;
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("announcement.wav")}) << c.name;
    }
    // Without a cancel the file is replaced.
    ASSERT_TRUE(m_engine.speakToFile(kText, AudioFormat::fromIndex(24), target));
    // Format 24 is 32 kHz, 8 bit, mono; the earlier content was no WAV file at all.
    EXPECT_EQ(readWav(target).sampleRate, 32000);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("announcement.wav")});
}

TEST_F(SpeechFile, AFolderThatCannotBeWrittenGivesAClearMessage)
{
    QString error;
    const QString missing = path(QStringLiteral("no such folder/out.wav"));
    EXPECT_FALSE(m_engine.speakToFile(kText, AudioFormat::fromIndex(24), missing, {}, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no such folder"))) << qPrintable(error);
    // Here the target is the folder itself, which cannot be opened as a file.
    EXPECT_FALSE(m_engine.speakToFile(kText, AudioFormat::fromIndex(24), m_dir.path(), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // 24 bits is not among the export formats, so the request fails although the path could be
    // written.
    EXPECT_FALSE(m_engine.speakToFile(kText, AudioFormat{44100, 24, 1}, path(QStringLiteral("x.wav")), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(SpeechFile, AnEmptyTextStillMakesAValidFile)
{
    const QString target = path(QStringLiteral("empty.wav"));
    ASSERT_TRUE(m_engine.speakToFile(QString(), AudioFormat::fromIndex(0), target));
    const lumora::test::WavContents wav = readWav(target);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.sampleRate, 8000);
    // The file has a header with the format's sample rate and no sound data.
    EXPECT_TRUE(wav.samples.empty());
}

TEST_F(SpeechFile, ExportUsesTheCurrentVoiceRateAndVolume)
{
    const QString normal = path(QStringLiteral("normal.wav"));
    const QString fast = path(QStringLiteral("fast.wav"));
    const QString quiet = path(QStringLiteral("quiet.wav"));
    ASSERT_TRUE(m_engine.speakToFile(kText, AudioFormat{22050, 16, 1}, normal));
    m_engine.setRate(10);
    ASSERT_TRUE(m_engine.speakToFile(kText, AudioFormat{22050, 16, 1}, fast));
    // Back to normal speed, so that the quiet export is compared for its volume and not for its
    // rate.
    m_engine.setRate(0);
    m_engine.setVolume(20);
    ASSERT_TRUE(m_engine.speakToFile(kText, AudioFormat{22050, 16, 1}, quiet));
    // Rate 10 means 550 instead of 175 words per minute, about a third of the time; the limit of
    // 0.6 leaves room for pauses that shrink less.
    EXPECT_LT(readWav(fast).seconds(), 0.6 * readWav(normal).seconds());
    EXPECT_LT(rms(readWav(quiet).samples), 0.3 * rms(readWav(normal).samples));
}

} // namespace
