// The recorder's logic on the offline engine: the WAV file as it is written, the buttons, the clock, saving,
// the encoder's result, repair of a file left by a killed recording, a write failure mid-recording.
#include "audio/offlineaudioengine.h"
#include "export/exportfiles.h"
#include "export/exporttestsupport.h"
#include "export/lamerunner.h"
#include "recorder/recordercontroller.h"
#include "recorder/recordingfile.h"
#include "recorder/recordertestsupport.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <sys/resource.h>

using namespace lumora;
using namespace lumora::test;
using namespace lumora::recordingformat;

namespace {

// A WAV of constant samples at the recorder's own format.
QByteArray constantWav(int frames, std::int16_t value)
{
    // header() takes the size of the samples in bytes, at 4 bytes a frame: 3 seconds are 132300
    // frames or 529200 bytes.
    QByteArray wav = header(std::uint32_t(frames) * 4);
    QByteArray samples(frames * 4, '\0');
    auto* s = reinterpret_cast<std::int16_t*>(samples.data());
    for (int i = 0; i < frames * 2; ++i)
        s[i] = value;
    return wav + samples;
}

// The offline engine with three inputs: "Mic" (on), "Monitor of Speakers", "Line in" (on).
class ThreeInputEngine : public OfflineAudioEngine {
public:
    QString recordInputName(int index) const override
    {
        static const QStringList names{QStringLiteral("Mic"), QStringLiteral("Monitor of Speakers"),
                                       QStringLiteral("Line in")};
        return index >= 0 && index < names.size() ? names.at(index) : QString();
    }
    bool recordInput(int index, RecordInputState* state) const override
    {
        // An index out of range is refused before the arrays are touched, and the caller's state
        // stays as it was.
        if (index < 0 || index > 2)
            return false;
        *state = {on[index], volume[index]};
        return true;
    }
    bool setRecordInputOn(int index, bool value) override
    {
        if (index < 0 || index > 2)
            return false;
        on[index] = value;
        return true;
    }
    bool setRecordInputVolume(int index, float value) override
    {
        if (index < 0 || index > 2)
            return false;
        volume[index] = value;
        return true;
    }
    int recordMonitorInput() const override { return monitor; }

    // Public, so that tests can set and read the switches directly. The monitor starts switched
    // off and "Line in" is the last input that is on, so a choice of 1 can only come from
    // recordMonitorInput().
    bool on[3] = {true, false, true};
    float volume[3] = {1.0f, 1.0f, 1.0f};
    // An index into the names, or -1 for no monitor.
    int monitor = 1;
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.init());
        ASSERT_TRUE(engine.recordInit());
        makeController();
    }

    void makeController(RecorderHooks hooks = {})
    {
        // The old controller goes first; assigning the new one straight away would have both alive
        // on the same engine for a moment.
        controller.reset();
        controller = std::make_unique<RecorderController>(engine, prompter, std::move(hooks));
        // Listing also selects an input, and without a selected one the record buttons do nothing.
        controller->listInputs();
    }

    QString temp() const { return data.path() + QStringLiteral("Temp.wav"); }

    // Renders seconds of the mix in 100 ms blocks and waits until the writer has put them in the file.
    void renderSeconds(double seconds)
    {
        // Read before rendering, so that the helper can be called several times in one recording:
        // the second call of one second expects 44 + 176400 + 176400 bytes. A failed assertion
        // below leaves only this helper, and the calling test goes on.
        const auto before = controller->writer().takenBytes();
        // Rounds to the nearest whole block: 0.25 s gives int(2.5 + 0.5) = 3 blocks.
        const int blocks = int(seconds * 10 + 0.5);
        for (int i = 0; i < blocks; ++i)
            engine.render(4410);
        const qint64 expected = kHeaderBytes + before + qint64(blocks) * 4410 * 4;
        ASSERT_TRUE(waitUntil([&] { return fileSize(temp()) == expected; }))
            << "the samples are in the file as they come: " << fileSize(temp()) << " of " << expected;
    }

    // The order matters: members are destroyed from the last to the first, so the controller goes
    // while its engine, prompter and folder still exist.
    TempDataFolder data{false};
    OfflineAudioEngine engine;
    ExportPrompter prompter;
    std::unique_ptr<RecorderController> controller;
};

TEST(RecordingFormat, HeaderIsTheRecordersLayout)
{
    const QByteArray h = header(176400);
    ASSERT_EQ(h.size(), 44);
    EXPECT_EQ(h.left(4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 + 176400 = 176436. With no
    // samples it is 36, which is how a running recording is told from a finished one.
    EXPECT_EQ(le32(h, 4), 176436u);
    EXPECT_EQ(h.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(h, 16), 16u);
    // Reads four bytes and keeps the lower two, so the offset must lie at least four bytes before
    // the end.
    const auto le16 = [&](int at) { return le32(h, at) & 0xffff; };
    EXPECT_EQ(le16(20), 1u) << "PCM";
    EXPECT_EQ(le16(22), 2u) << "channels";
    EXPECT_EQ(le32(h, 24), 44100u);
    // Bytes a second, 44100 frames of 4 bytes; it only happens to equal the data size given to
    // header() above.
    EXPECT_EQ(le32(h, 28), 176400u);
    EXPECT_EQ(le16(32), 4u);
    EXPECT_EQ(le16(34), 16u);
    EXPECT_EQ(h.mid(36, 4), "data");
    EXPECT_EQ(le32(h, 40), 176400u);
    EXPECT_EQ(le32(header(0), 4), 36u) << "while recording";
}

QByteArray samples(int bytes);

// Blocks come in any size, a frame split between two of them: after every block the file is the recorder's
// 44-byte header with the sizes of the whole frames so far, followed by exactly those frames; finish() drops
// a partial last frame.
TEST(RecordingFile, EveryBlockLeavesAWholeWavOfTheFramesSoFar)
{
    struct Row {
        const char* name;
        std::vector<int> blocks; // bytes per append
    };
    const std::vector<Row> rows = {
        {"no block", {}},
        {"whole frames", {4000, 400, 4}},
        {"a frame split in two", {4002, 2, 4000}},
        {"a frame over three blocks", {1, 1, 2, 4001, 3}},
        {"ends inside a frame", {4000, 4003}},
        {"single bytes", {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Temp.wav"));
        int total = 0;
        for (int b : row.blocks)
            total += b;
        const QByteArray all = samples(total);
        RecordingFile file;
        ASSERT_TRUE(file.open(path)) << row.name << ": " << qPrintable(file.errorText());
        EXPECT_EQ(fileBytes(path), header(0)) << row.name;
        int given = 0;
        for (int b : row.blocks) {
            ASSERT_TRUE(file.append(all.constData() + given, std::size_t(b))) << row.name;
            given += b;
            EXPECT_EQ(file.dataBytes(), given) << row.name;
            const int whole = given / 4 * 4;
            const QByteArray now = fileBytes(path);
            EXPECT_EQ(now.left(44), header(std::uint32_t(whole))) << row.name << " after " << given << " bytes";
            EXPECT_EQ(now.mid(44), all.left(whole)) << row.name << " after " << given << " bytes";
        }
        ASSERT_TRUE(file.finish()) << row.name;
        const int whole = total / 4 * 4;
        EXPECT_EQ(file.dataBytes(), whole) << row.name;
        EXPECT_EQ(fileBytes(path), header(std::uint32_t(whole)) + all.left(whole)) << row.name;
        EXPECT_EQ(RecordingFile::repair(path).status, RecordingFile::RepairStatus::Intact) << row.name;
    }
}

std::uint64_t le64(const QByteArray& bytes, int at) { return le32(bytes, at) | std::uint64_t(le32(bytes, at + 4)) << 32; }

// What a file's header says of its sizes, in either form, against the file itself.
struct HeaderSizes {
    bool rf64 = false;
    std::uint64_t riff = 0; ///< the RIFF (or ds64) size of the whole file less 8
    std::uint64_t data = 0;
    QByteArray samples; ///< the bytes after the data chunk's header
};

HeaderSizes headerSizes(const QByteArray& file)
{
    HeaderSizes h;
    h.rf64 = file.startsWith("RF64");
    if (!h.rf64) {
        h.riff = le32(file, 4);
        h.data = le32(file, 40);
        h.samples = file.mid(44);
        return h;
    }
    EXPECT_EQ(le32(file, 4), 0xFFFFFFFFu);
    EXPECT_EQ(file.mid(12, 4), "ds64");
    h.riff = le64(file, 20);
    h.data = le64(file, 28);
    const int at = int(file.indexOf("data", 36));
    EXPECT_GT(at, 0);
    EXPECT_EQ(le32(file, at + 4), 0xFFFFFFFFu) << "RF64's data chunk leaves its size to ds64";
    h.samples = file.mid(at + 8);
    return h;
}

// Past what a WAV's 32-bit sizes hold (here a small limit stands in for 4 GiB) the recording goes on as
// RF64 with every sample; up to it, the file stays the plain 44-byte-header WAV. Either way the header's
// sizes are the file's own after every block, the file plays back whole, and the start repair leaves it be.
TEST(RecordingFile, PastTheWavLimitItGoesOnAsRf64WithEverySample)
{
    OfflineAudioEngine engine;
    ASSERT_TRUE(engine.init());
    struct Row {
        const char* name;
        std::vector<int> blocks;
        bool rf64;
    };
    const std::vector<Row> rows = {
        {"below the limit", {2000, 1996}, false},
        {"exactly at the limit", {2000, 2000}, false},
        {"one frame past it", {2000, 2000, 4}, true},
        {"past it inside a block split in a frame", {3998, 4002, 400}, true},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Temp.wav"));
        int total = 0;
        for (int b : row.blocks)
            total += b;
        const QByteArray all = samples(total);
        RecordingFile file;
        file.setWavLimit(4000);
        ASSERT_TRUE(file.open(path)) << row.name;
        int given = 0;
        for (int b : row.blocks) {
            ASSERT_TRUE(file.append(all.constData() + given, std::size_t(b))) << row.name << qPrintable(file.errorText());
            given += b;
            const QByteArray now = fileBytes(path);
            const HeaderSizes h = headerSizes(now);
            EXPECT_EQ(h.riff + 8, std::uint64_t(now.size())) << row.name << " after " << given;
            EXPECT_EQ(h.data, std::uint64_t(given / 4 * 4)) << row.name << " after " << given;
            EXPECT_EQ(h.samples, all.left(given / 4 * 4)) << row.name << " after " << given;
        }
        ASSERT_TRUE(file.finish()) << row.name;
        EXPECT_EQ(file.isRf64(), row.rf64) << row.name;
        const QByteArray bytes = fileBytes(path);
        const HeaderSizes h = headerSizes(bytes);
        EXPECT_EQ(h.rf64, row.rf64) << row.name;
        if (!row.rf64) {
            EXPECT_EQ(bytes, header(std::uint32_t(total / 4 * 4)) + all.left(total / 4 * 4)) << row.name;
        }
        EXPECT_EQ(h.riff + 8, std::uint64_t(bytes.size())) << row.name;
        EXPECT_EQ(h.samples, all.left(total / 4 * 4)) << row.name;
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".rf64"))) << row.name << ": no copy is left";

        const AudioHandle stream = engine.createFileStream(path);
        ASSERT_NE(stream, 0u) << row.name;
        EXPECT_EQ(engine.length(stream), total / 4 * 4) << row.name;
        engine.freeStream(stream);

        // The MP3 is made from either form.
        LameRunner lame;
        const LameResult mp3 = lame.run(path, dir.filePath(QStringLiteral("out.mp3")));
        EXPECT_TRUE(mp3.ok()) << row.name << ": " << qPrintable(mp3.detail);

        const RecordingFile::Repair r = RecordingFile::repair(path);
        EXPECT_NE(r.status, RecordingFile::RepairStatus::Repaired) << row.name;
        EXPECT_NE(r.status, RecordingFile::RepairStatus::Failed) << row.name;
        EXPECT_EQ(fileBytes(path), bytes) << row.name << ": the start repair leaves a whole file alone";
    }
}

TEST_F(RecorderTest, TheFileHasItsHeaderAtStartAndGrowsWithItsSizesWhileRecording)
{
    const AudioHandle tone = engine.createMemoryStream(constantWav(44100 * 3, 8000));
    ASSERT_TRUE(engine.play(tone, false));

    controller->bass_rec1Click();
    ASSERT_EQ(controller->state(), RecorderState::Recording);
    EXPECT_EQ(fileSize(temp()), 44);
    WavSizes sizes = wavSizes(temp());
    EXPECT_TRUE(sizes.read);
    EXPECT_EQ(sizes.riff, 36u);
    EXPECT_EQ(sizes.data, 0u);

    renderSeconds(1.0);
    // The header follows the samples while the recording runs (it is rewritten just after each block).
    EXPECT_TRUE(waitUntil([&] { return wavSizes(temp()).data == 176400u; }))
        << "the sizes cover what is in the file: " << wavSizes(temp()).data;
    EXPECT_EQ(wavSizes(temp()).riff, 36u + 176400u);
    renderSeconds(1.0);

    controller->bass_stopClick(); // the save dialog is cancelled
    EXPECT_EQ(fileSize(temp()), 44 + 176400 * 2);
    sizes = wavSizes(temp());
    EXPECT_EQ(sizes.riff, 36u + 176400u * 2);
    EXPECT_EQ(sizes.data, 176400u * 2);
    const QByteArray bytes = fileBytes(temp());
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData() + 44);
    EXPECT_EQ(samples[0], 8000);
    EXPECT_EQ(samples[2 * 88199 + 1], 8000) << "the last frame is what played";
    EXPECT_EQ(prompter.texts(test::Box::Save).size(), 1) << "stop offers to save";
    EXPECT_TRUE(prompter.texts(test::Box::Error).isEmpty());

    // What the stop made playable is the file itself.
    ASSERT_NE(controller->recStream(), 0u);
    EXPECT_EQ(engine.length(controller->recStream()), 176400 * 2);
}

TEST_F(RecorderTest, ButtonsClockAndMicrophoneFollowTheRecording)
{
    const RecorderButtons idle{true, false, false};
    const RecorderButtons recording{false, false, true};
    const RecorderButtons stopped{true, true, false};
    EXPECT_EQ(controller->buttons(), idle);
    EXPECT_FALSE(controller->micVisible());
    EXPECT_EQ(controller->fileName(), data.path() + QStringLiteral("Temp"));

    controller->Timer1Timer(); // tick 1 of the window's life, before any recording
    controller->bass_rec1Click();
    EXPECT_EQ(controller->buttons(), recording);
    EXPECT_TRUE(controller->micVisible());
    EXPECT_TRUE(controller->clockRunning());
    controller->bass_rec1Click(); // pressing again while recording changes nothing
    EXPECT_EQ(controller->state(), RecorderState::Recording);
    controller->FormShow(); // shown again while recording: the recording can still be stopped
    EXPECT_EQ(controller->buttons(), recording);

    const struct {
        QString status;
        int picture;
    } ticks[] = {
        {QStringLiteral("已录音：0 秒"), 1}, // tick 2: even
        {QStringLiteral("已录音：1 秒"), 2},
        {QStringLiteral("已录音：2 秒"), 1},
    };
    for (const auto& t : ticks) {
        controller->Timer1Timer();
        EXPECT_EQ(controller->statusText(), t.status);
        EXPECT_EQ(controller->micPicture(), t.picture) << qPrintable(t.status);
    }

    renderSeconds(0.5);
    controller->bass_stopClick();
    EXPECT_EQ(controller->state(), RecorderState::Stopped);
    EXPECT_EQ(controller->buttons(), stopped);
    EXPECT_FALSE(controller->micVisible());
    EXPECT_FALSE(controller->clockRunning());
    const AudioHandle first = controller->recStream();
    ASSERT_NE(first, 0u);
    controller->bass_playClick();
    EXPECT_TRUE(engine.isPlaying(first));

    // A new recording throws the last one away, its playable stream with it; its clock starts at 0 again.
    controller->bass_rec1Click();
    EXPECT_EQ(controller->recStream(), 0u);
    EXPECT_EQ(engine.length(first), -1) << "the old stream is freed";
    controller->Timer1Timer();
    EXPECT_EQ(controller->statusText(), QStringLiteral("已录音：0 秒"));
    renderSeconds(0.2);
    controller->bass_stopClick();
    EXPECT_EQ(fileSize(temp()), 44 + 4410 * 4 * 2) << "the file holds the new recording only";

    controller->FormShow();
    EXPECT_EQ(controller->buttons(), idle) << "showing the window disables play and stop";
    controller->FormClose();
    EXPECT_EQ(controller->state(), RecorderState::Idle);
    EXPECT_EQ(controller->recStream(), 0u);
    EXPECT_TRUE(prompter.texts(test::Box::Confirm).isEmpty()) << "no question without a recording";
}

TEST_F(RecorderTest, NoInputSelectedDoesNothingAndAnEngineThatCannotRecordSaysSo)
{
    controller->ComboBox1Change(-1);
    controller->bass_rec1Click();
    EXPECT_EQ(controller->state(), RecorderState::Idle);
    EXPECT_TRUE(prompter.shown().empty());

    controller->ComboBox1Change(0);
    engine.recordFree(); // the engine refuses recordStart now
    controller->bass_rec1Click();
    EXPECT_EQ(prompter.texts(test::Box::Error), QStringList{QStringLiteral("不能录音!")});
    EXPECT_EQ(controller->state(), RecorderState::Idle);
    EXPECT_EQ(controller->buttons(), (RecorderButtons{true, false, false}));
    EXPECT_FALSE(controller->micVisible());
}

TEST_F(RecorderTest, TheRecordingButtonsRunTheMusicAndTheReadingFirst)
{
    QStringList calls;
    engine.recordFree(); // what ran is seen even when recording then fails
    struct Row {
        const char* name;
        bool withMusic; // an empty music folder: the hook plays nothing, but is still no error
        void (RecorderController::*press)();
        QStringList expected;
    };
    // Only rec3 asks for music, and it comes before the reading. In the last row the music hook is
    // left unset, and the reading must still run.
    const Row rows[] = {
        {"rec1", true, &RecorderController::bass_rec1Click, {}},
        {"rec2", true, &RecorderController::bass_rec2Click, {QStringLiteral("read")}},
        {"rec3", true, &RecorderController::bass_rec3Click, {QStringLiteral("music"), QStringLiteral("read")}},
        {"rec3 without music", false, &RecorderController::bass_rec3Click, {QStringLiteral("read")}},
    };
    for (const Row& row : rows) {
        // The hooks of all rows write to this one list through a reference.
        calls.clear();
        RecorderHooks hooks;
        hooks.readFromStart = [&] { calls << QStringLiteral("read"); };
        if (row.withMusic)
            hooks.playMusic = [&] { calls << QStringLiteral("music"); };
        // Hooks are handed over when a controller is made, so each row needs a new one.
        makeController(std::move(hooks));
        ((*controller).*row.press)();
        // The comparison of lists includes the order, so a reading started before the music would
        // fail.
        EXPECT_EQ(calls, row.expected) << row.name;
    }
}

// The offline engine whose file streams cannot be made.
class NoStreamEngine : public OfflineAudioEngine {
public:
    // 0 is the handle for no stream. Only streams from files fail; the recording itself runs as
    // usual.
    AudioHandle createFileStream(const QString&) override { return 0; }
};

TEST(RecorderStream, ARecordingThatCannotBeMadePlayableSaysSoAndCanStillBeSaved)
{
    TempDataFolder data(false);
    NoStreamEngine engine;
    ASSERT_TRUE(engine.init() && engine.recordInit());
    ExportPrompter prompter;
    RecorderController controller(engine, prompter, {});
    controller.listInputs();
    controller.bass_rec1Click();
    ASSERT_EQ(controller.state(), RecorderState::Recording);
    engine.render(4410);
    prompter.chooseType(exportfiles::wavFilter());
    prompter.chooseNext(data.path() + QStringLiteral("kept"));
    controller.bass_stopClick();
    EXPECT_EQ(prompter.texts(test::Box::Error),
              QStringList{QStringLiteral("Error creating stream from recorded data!")});
    EXPECT_EQ(controller.state(), RecorderState::Stopped);
    EXPECT_EQ(controller.buttons(), (RecorderButtons{true, false, false})) << "nothing to play";
    EXPECT_FALSE(controller.micVisible());
    EXPECT_FALSE(controller.clockRunning());
    EXPECT_EQ(prompter.texts(test::Box::Information),
              QStringList{QStringLiteral("声音录制完毕,保存在：") + data.path() + QStringLiteral("kept.wav")})
        << "saving still proceeds";
    EXPECT_EQ(fileBytes(data.path() + QStringLiteral("kept.wav")), fileBytes(controller.recordingPath()));
}

TEST(RecorderInputs, TheMonitorIsChosenAndTheOthersSwitchedOff)
{
    TempDataFolder data(false);
    ThreeInputEngine engine;
    ExportPrompter prompter;
    RecorderController controller(engine, prompter, {});
    controller.listInputs();
    EXPECT_EQ(controller.inputNames(), (QStringList{QStringLiteral("Mic"), QStringLiteral("Monitor of Speakers"),
                                                    QStringLiteral("Line in")}));
    EXPECT_EQ(controller.selectedInput(), 1) << "the computer's own sound, not the last input that is on";
    EXPECT_FALSE(engine.on[0]);
    EXPECT_TRUE(engine.on[1]);
    EXPECT_FALSE(engine.on[2]);

    // Selecting an input by hand follows the same rule as the listing: the chosen one is switched
    // on and the others off.
    controller.ComboBox1Change(2);
    EXPECT_FALSE(engine.on[1]);
    EXPECT_TRUE(engine.on[2]);
    // The level read from the engine, 1.0, is shown as 100 in brackets; once the bar is moved the
    // brackets go.
    EXPECT_EQ(controller.levelCaption(), QStringLiteral("(录音音量：100)"));
    // The bar runs in percent, so 40 becomes 0.4, and only the selected input gets it.
    controller.TrackBar1Change(40);
    EXPECT_FLOAT_EQ(engine.volume[2], 0.4f);
    EXPECT_FLOAT_EQ(engine.volume[1], 1.0f);
    EXPECT_EQ(controller.levelCaption(), QStringLiteral("录音音量：40"));

    // Without a monitor, the last input that is on.
    engine.monitor = -1;
    // Input 0 is now the only one on. The earlier choice was 2, so this also shows that a second
    // listing chooses afresh.
    engine.on[0] = true;
    engine.on[1] = false;
    engine.on[2] = false;
    controller.listInputs();
    EXPECT_EQ(controller.selectedInput(), 0);
}

TEST_F(RecorderTest, SavedFilesGetTheirExtensionOnce)
{
    const AudioHandle tone = engine.createMemoryStream(constantWav(44100 * 10, 3000));
    ASSERT_TRUE(engine.play(tone, false));
    QDir(data.path()).mkdir(QStringLiteral("out"));
    const QString out = data.path() + QStringLiteral("out/");
    const struct {
        QString typed;
        bool mp3;
        QString saved;
    } rows[] = {
        {out + QStringLiteral("a"), false, out + QStringLiteral("a.wav")},
        {out + QStringLiteral("b.wav"), false, out + QStringLiteral("b.wav")},
        {out + QStringLiteral("c"), true, out + QStringLiteral("c.mp3")},
        {out + QStringLiteral("录音2.mp3"), true, out + QStringLiteral("录音2.mp3")},
    };
    for (const auto& row : rows) {
        prompter.clear();
        prompter.chooseType(row.mp3 ? exportfiles::mp3Filter() : exportfiles::wavFilter());
        prompter.chooseNext(row.typed);
        controller->bass_rec1Click();
        renderSeconds(0.5);
        QSignalSpy encoded(controller.get(), &RecorderController::encodingFinished);
        controller->bass_stopClick();
        if (row.mp3) {
            EXPECT_FALSE(controller->buttons().record) << "no new recording replaces Temp.wav while it is encoded";
            ASSERT_TRUE(encoded.wait(30000)) << qPrintable(row.typed);
            EXPECT_TRUE(encoded.at(0).at(0).toBool());
            EXPECT_TRUE(controller->buttons().record);
            EXPECT_GT(fileSize(row.saved), 1000);
        } else {
            EXPECT_EQ(fileBytes(row.saved), fileBytes(temp())) << qPrintable(row.saved);
        }
        EXPECT_EQ(controller->fileName(), row.saved);
        EXPECT_EQ(prompter.texts(test::Box::Information),
                  QStringList{QStringLiteral("声音录制完毕,保存在：") + row.saved});
        EXPECT_EQ(fileSize(temp()), 44 + 4410 * 4 * 5) << "Temp.wav stays";
    }
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.mp3"),
                                         QStringLiteral("录音2.mp3")}));
}

TEST_F(RecorderTest, AFailingEncoderIsReportedAndTheRecordingKept)
{
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("taken.mp3/inside")));
    const struct {
        const char* name;
        QString typed; // the MP3 cannot be written under typed + ".mp3"
    } rows[] = {
        {"its folder is missing", data.path() + QStringLiteral("missing/x")},
        {"a folder stands in its place", data.path() + QStringLiteral("taken")},
    };
    const AudioHandle tone = engine.createMemoryStream(constantWav(44100 * 5, 3000));
    ASSERT_TRUE(engine.play(tone, false));
    for (const auto& row : rows) {
        prompter.clear();
        prompter.chooseType(exportfiles::mp3Filter());
        prompter.chooseNext(row.typed);
        controller->bass_rec1Click();
        renderSeconds(0.3);
        QSignalSpy encoded(controller.get(), &RecorderController::encodingFinished);
        controller->bass_stopClick();
        ASSERT_TRUE(encoded.wait(10000)) << row.name;
        EXPECT_FALSE(encoded.at(0).at(0).toBool()) << row.name;
        EXPECT_TRUE(prompter.texts(test::Box::Information).isEmpty()) << row.name;
        const QStringList warnings = prompter.texts(test::Box::Warning);
        ASSERT_EQ(warnings.size(), 1) << row.name;
        EXPECT_TRUE(warnings.at(0).contains(row.typed + QStringLiteral(".mp3"))) << qPrintable(warnings.at(0));
        EXPECT_TRUE(warnings.at(0).contains(temp())) << "says where the recording still is";
        EXPECT_FALSE(QFileInfo(row.typed + QStringLiteral(".mp3")).isFile()) << row.name;
        EXPECT_EQ(wavSizes(temp()).data, 4410u * 4 * 3) << row.name;
        EXPECT_EQ(fileSize(temp()), 44 + 4410 * 4 * 3) << row.name;
        EXPECT_TRUE(controller->buttons().record) << "recording again is possible";
    }
}

TEST_F(RecorderTest, ClosingDuringARecordingStopsItAndAsksWhetherToKeepIt)
{
    for (const bool keep : {false, true}) {
        prompter.clear();
        prompter.answerNext(keep);
        controller->bass_rec1Click();
        renderSeconds(0.4);
        controller->FormClose();
        EXPECT_EQ(controller->state(), RecorderState::Idle);
        EXPECT_EQ(prompter.texts(test::Box::Confirm).size(), 1);
        EXPECT_EQ(prompter.texts(test::Box::Save).size(), keep ? 1 : 0) << "keep " << keep;
        // The channel is stopped: what is rendered now reaches no file.
        engine.render(44100);
        EXPECT_EQ(fileSize(temp()), 44 + 4410 * 4 * 4);
        EXPECT_EQ(wavSizes(temp()).data, 4410u * 4 * 4);
        EXPECT_EQ(controller->buttons(), (RecorderButtons{true, false, false}));
    }
}

struct RepairRow {
    const char* name;
    QByteArray bytes; // the file; empty: no file
    RecordingFile::RepairStatus status;
    // Compared only for Repaired and Intact; in the other rows it is 0 and means nothing.
    std::int64_t dataBytes;
    // Whether the bytes on disk may differ afterwards. Rows with a foreign file say false: such a
    // file must be left exactly as it was.
    bool changed;
};

class RecordingRepair : public ::testing::TestWithParam<RepairRow> {};

TEST_P(RecordingRepair, MendsOnlyARecordingLeftUnpatched)
{
    const RepairRow& row = GetParam();
    TempDataFolder data(false);
    const QString path = data.path() + QStringLiteral("Temp.wav");
    if (!row.bytes.isEmpty()) {
        // The file is closed at the end of this block, which flushes what QFile still buffers;
        // repair() would otherwise see a shorter file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(row.bytes);
    }
    const RecordingFile::Repair r = RecordingFile::repair(path);
    EXPECT_EQ(r.status, row.status);
    // Without a file there is only the status to check.
    if (row.bytes.isEmpty())
        return;
    const QByteArray after = fileBytes(path);
    EXPECT_EQ(after != row.bytes, row.changed);
    if (row.status == RecordingFile::RepairStatus::Repaired || row.status == RecordingFile::RepairStatus::Intact) {
        EXPECT_EQ(r.dataBytes, row.dataBytes);
        EXPECT_EQ(after.size(), 44 + row.dataBytes);
        // The whole header is compared, so a repair may change the two sizes and nothing else in
        // it.
        EXPECT_EQ(after.left(44), header(std::uint32_t(row.dataBytes)));
        // Cut to the length of the whole frames: of 4003 bytes, 4000 stay and the last 3, a broken
        // frame, are dropped.
        EXPECT_EQ(after.mid(44), row.bytes.mid(44, int(row.dataBytes))) << "the samples stay as they were";
    }
}

QByteArray samples(int bytes)
{
    QByteArray s(bytes, '\0');
    // The values run 1, 8, 15 and so on, with neighbours always different, so samples moved by a
    // few bytes would not compare equal.
    for (int i = 0; i < bytes; ++i)
        s[i] = char(i * 7 + 1);
    return s;
}

QByteArray monoHeader()
{
    QByteArray h = header(0);
    // Byte 22 is the low byte of the channel count. The sizes still look like those of a killed
    // recording, so only the layout can tell repair() to keep off.
    h[22] = 1;
    return h;
}

// A header with no samples is Intact because its sizes, 36 and 0, are already right. The text row
// is longer than 44 bytes, so it must be refused for its content; the "RIFF" row is refused for
// its length.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingRepair,
    ::testing::Values(
        RepairRow{"killed mid-recording", header(0) + samples(4000), RecordingFile::RepairStatus::Repaired, 4000, true},
        RepairRow{"killed mid-frame", header(0) + samples(4003), RecordingFile::RepairStatus::Repaired, 4000, true},
        RepairRow{"killed before any sample", header(0), RecordingFile::RepairStatus::Intact, 0, false},
        RepairRow{"finished recording", header(4000) + samples(4000), RecordingFile::RepairStatus::Intact, 4000, false},
        RepairRow{"another WAV layout", monoHeader() + samples(4000), RecordingFile::RepairStatus::Foreign, 0, false},
        RepairRow{"not a WAV", QByteArray("some text that is no recording at all, longer than a header"),
                  RecordingFile::RepairStatus::Foreign, 0, false},
        RepairRow{"shorter than a header", QByteArray("RIFF"), RecordingFile::RepairStatus::Foreign, 0, false},
        RepairRow{"no file", QByteArray(), RecordingFile::RepairStatus::NoFile, 0, false}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names: "killed
        // mid-recording" becomes "killed_mid_recording". The row names must stay distinct after
        // this.
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// A recording longer than a WAV can describe (its writer was killed past 4 GiB) is mended once: its header
// then says the most it can, and the next start finds it intact instead of "repairing" it again.
TEST(RecordingRepair, AFileLongerThanAWavIsMendedOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Temp.wav"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header(0));
        // Sparse: the length without the disk space.
        ASSERT_TRUE(f.resize(44 + recordingformat::kMaxDataBytes + 4 * 1000));
    }
    const RecordingFile::Repair first = RecordingFile::repair(path);
    EXPECT_EQ(first.status, RecordingFile::RepairStatus::Repaired);
    EXPECT_EQ(first.dataBytes, recordingformat::kMaxDataBytes);
    const RecordingFile::Repair again = RecordingFile::repair(path);
    EXPECT_EQ(again.status, RecordingFile::RepairStatus::Intact);
    EXPECT_EQ(again.dataBytes, recordingformat::kMaxDataBytes);
    EXPECT_EQ(QFileInfo(path).size(), 44 + recordingformat::kMaxDataBytes + 4 * 1000) << "no byte is cut";
}

TEST_F(RecorderTest, TheStartRepairNamesTheRecordingAndItsLength)
{
    {
        // In a block of its own so that the file is closed and complete before the repair reads
        // it.
        QFile f(temp());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header(0) + QByteArray(176400 * 2, '\1'));
    }
    // 352800 bytes at 176400 a second are the 2.0 seconds the note has to name.
    const QString note = controller->repairLeftRecording();
    EXPECT_TRUE(note.contains(temp())) << qPrintable(note);
    EXPECT_TRUE(note.contains(QStringLiteral("2.0"))) << qPrintable(note);
    EXPECT_EQ(wavSizes(temp()).data, 176400u * 2);
    // An empty note means there is nothing to tell the user, so the repair can run at each start.
    EXPECT_TRUE(controller->repairLeftRecording().isEmpty()) << "a mended file needs nothing more";
}

// The file size limit stands in for a full disk: both stop the writes of the recording with an error.
TEST_F(RecorderTest, AWriteFailureStopsTheRecordingKeepsWhatWasWrittenAndSaysWhere)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const qint64 limit = 44 + 176400; // one second of sound
    rlimit small = previous;
    small.rlim_cur = rlim_t(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    controller->bass_rec1Click();
    ASSERT_EQ(controller->state(), RecorderState::Recording);
    for (int i = 0; i < 20; ++i)
        engine.render(4410);
    const bool stopped = waitUntil([&] { return controller->state() == RecorderState::Stopped; });
    setrlimit(RLIMIT_FSIZE, &previous);
    ASSERT_TRUE(stopped) << "the recording stops by itself";

    const QStringList warnings = prompter.texts(test::Box::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.at(0).contains(temp())) << qPrintable(warnings.at(0));
    EXPECT_TRUE(warnings.at(0).contains(QStringLiteral("1.0"))) << "the seconds kept: " << qPrintable(warnings.at(0));
    EXPECT_EQ(fileSize(temp()), limit);
    EXPECT_EQ(wavSizes(temp()).data, 176400u) << "what was written is a whole WAV";
    EXPECT_EQ(controller->buttons(), (RecorderButtons{true, true, false}));
    EXPECT_EQ(prompter.texts(test::Box::Save).size(), 1) << "and can be saved";
}

// The offline engine whose input can go away as the sound server's do: the callback hears of it once.
class LosingEngine : public OfflineAudioEngine {
public:
    AudioHandle recordStart(int sampleRate, int channels, RecordCallback callback) override
    {
        // Copied before the line below moves the callback into the engine; the other way round,
        // the copy could be empty.
        m_callback = callback;
        return OfflineAudioEngine::recordStart(sampleRate, channels, std::move(callback));
    }
    void loseInput()
    {
        // On another thread, as the audio thread tells it; the engine's own recording then ends.
        std::thread([this] { m_callback(nullptr, 0); }).join();
        // The join above has seen the callback return, so the engine's recording is not freed
        // while the callback still runs.
        OfflineAudioEngine::recordFree();
    }

private:
    // Set by recordStart(), so loseInput() may be called only after a recording has been started.
    RecordCallback m_callback;
};

TEST(RecorderLost, AnInputLostMidRecordingStopsItKeepsWhatWasRecordedAndOffersIt)
{
    TempDataFolder data{false};
    LosingEngine engine;
    ExportPrompter prompter;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.recordInit());
    RecorderController controller(engine, prompter, {});
    controller.listInputs();
    const QString temp = data.path() + QStringLiteral("Temp.wav");

    controller.bass_rec1Click();
    ASSERT_EQ(controller.state(), RecorderState::Recording);
    for (int i = 0; i < 10; ++i)
        engine.render(4410);
    ASSERT_TRUE(waitUntil([&] { return fileSize(temp) == 44 + 176400; }));
    engine.loseInput();
    ASSERT_TRUE(waitUntil([&] { return controller.state() == RecorderState::Stopped; })) << "it stops by itself";

    const QStringList warnings = prompter.texts(test::Box::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.at(0).contains(QStringLiteral("声音服务中断"))) << qPrintable(warnings.at(0));
    EXPECT_TRUE(warnings.at(0).contains(temp)) << qPrintable(warnings.at(0));
    EXPECT_TRUE(warnings.at(0).contains(QStringLiteral("1.0"))) << qPrintable(warnings.at(0));
    EXPECT_EQ(wavSizes(temp).data, 176400u) << "the second recorded is a whole WAV";
    EXPECT_EQ(controller.buttons(), (RecorderButtons{true, true, false}));
    EXPECT_EQ(prompter.texts(test::Box::Save).size(), 1) << "and can be saved";
}

TEST_F(RecorderTest, ARecordingFileThatCannotBeMadeIsReported)
{
    // A folder where the file should be: it cannot be replaced by a file.
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("Temp.wav/x")));
    controller->bass_rec1Click();
    EXPECT_EQ(controller->state(), RecorderState::Idle);
    const QStringList errors = prompter.texts(test::Box::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).startsWith(QStringLiteral("不能录音!"))) << qPrintable(errors.at(0));
    EXPECT_TRUE(errors.at(0).contains(temp()));
}

} // namespace
