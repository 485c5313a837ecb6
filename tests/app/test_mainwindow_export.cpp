// The main window's export commands, offscreen: SB_outwav, WAV1 and N14 with a scripted save dialog,
// over an engine that records its calls and writes a real WAV, and over the real espeak-ng engine with
// the in-process MP3 encoder; the format list from the settings file and from the settings dialog.
#include "conversion/traditional.h"
#include "app/ui/tf_speaker.h"
#include "recorder/ui/tfrecunit1.h"
#include "export/exportfiles.h"
#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "export/ui/exportcontroller.h"
#include "export/exporttestsupport.h"
#include "export/filewritingengine.h"
#include "speech/speechengines.h"
#include "storage/datamodule.h"
#include "app/ui/tfdelaytime.h"
#include "support/fakeclock.h"
#include "support/recordinghotkeys.h"
#include "support/tempdatafolder.h"
#include "support/windowservices.h"

#include "ui_tf_speaker.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace lumora;
using Op = test::FakeSpeechEngine::Op;

namespace {

// Runs a Tf_speaker through its export commands and checks what comes out: the files in a
// temporary folder, the calls the fake engine recorded, the messages shown and which actions are
// enabled. A test calls make() before it uses ui(), memo() or exporter(), since these dereference
// the window. The save dialog's answers are queued in the prompter before the command is
// triggered. The export is still running when trigger() returns, so the test handles events in
// waitForExport() and only then reads outcomes, which a slot on Exporter::finished fills.
enum class Engine { FileWriting, Espeak };

class MainWindowExport : public ::testing::Test {
protected:
    test::TempDataFolder folder;
    TDM dm;
    test::ExportPrompter prompter;
    test::FakeClock clock;
    QTemporaryDir out;
    // Not owned: the engine belongs to whoever called makeSpeech. It stays null with
    // Engine::Espeak, so tests of the real voice must not use it, and it dangles once the window
    // that owned the engine is gone.
    test::FileWritingEngine* engine = nullptr;
    std::unique_ptr<Tf_speaker> window;
    std::vector<ExportOutcome> outcomes;

    // Members are destroyed in reverse order, so outcomes would go before window. Resetting the
    // window here ends the connection that appends to outcomes while the vector still exists.
    void TearDown() override { window.reset(); }

    // A failed assertion in here returns only from make(), not from the test, and leaves the
    // window as it was. Empty settings mean that no settings file is written.
    void make(Engine kind = Engine::FileWriting, const QByteArray& settings = {})
    {
        // The file has to be in place before the window is constructed, because the window takes
        // its settings at start.
        if (!settings.isEmpty())
            folder.writeSettings(settings);
        // One test calls make() several times; the database is opened by the first call and shared
        // by the later windows.
        if (!dm.isOpen()) {
            ASSERT_TRUE(dm.open(folder.databasePath())) << dm.lastError().toStdString();
        }
        MainWindowServices services = test::windowServices(&dm, &prompter, &clock);
        services.makeSpeech = [this, kind](PcmSink* sink) -> std::unique_ptr<SpeechEngine> {
            if (kind == Engine::Espeak)
                return createSpeechEngine(sink, false);
            // The raw pointer is taken before ownership moves to the caller. The fake writes files
            // itself and is not given the sink.
            auto e = std::make_unique<test::FileWritingEngine>();
            engine = e.get();
            return e;
        };
        // Hotkeys that refuse none: the start leaves no note about them.
        services.makeHotkeys = [](QObject* parent) { return std::make_unique<test::RecordingHotkeys>(parent); };
        window = std::make_unique<Tf_speaker>(services);
        // With the window as context object the slot runs on the window's thread and the
        // connection ends with the window, so a second make() does not record an outcome twice.
        QObject::connect(&window->exports().exporter(), &Exporter::finished, window.get(),
                         [this](const ExportOutcome& o) { outcomes.push_back(o); });
    }

    Ui::Tf_speaker& ui() { return *window->ui(); }
    QPlainTextEdit* memo() { return ui().Memo1; }
    Exporter& exporter() { return window->exports().exporter(); }
    QString base(const QString& name) const { return out.filePath(name); }

    // Puts the anchor at start and the cursor length characters later; a line break counts as one
    // character, and length 0 leaves an empty selection.
    void select(int start, int length)
    {
        QTextCursor c = memo()->textCursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        memo()->setTextCursor(c);
    }

    /** Runs the window's events until the export has ended (or ms pass); true when it ended. */
    bool waitForExport(int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        // The exporter needs this thread's event loop to finish, so the wait handles events
        // instead of sleeping.
        while (exporter().isBusy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass delivers what was queued while the last events were handled, before the
        // caller looks at outcomes or the actions.
        QCoreApplication::processEvents();
        return !exporter().isBusy();
    }

    /** Waits for a held speaker while the window thread answers the worker's calls to the editor. */
    bool waitForHeldReading()
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The wait is only 5 ms at a time, because a worker that is waiting for an answer from
            // this thread cannot go on until events are handled again.
            if (engine->fake().waitForHeldSpeakers(1, 5))
                return true;
        }
        return false;
    }

    // The order is toolbar, menu, selection, and the result is compared whole with kAllOn or
    // kAllOff, so one action in the wrong state fails the check. asReadExportAction is not among
    // them.
    std::vector<bool> exportActionsEnabled()
    {
        return {ui().SB_outwav->isEnabled(), ui().WAV1->isEnabled(), ui().N14->isEnabled()};
    }
};

const std::vector<bool> kAllOn{true, true, true};
const std::vector<bool> kAllOff{false, false, false};

// --- the three commands with the recording engine ---

TEST_F(MainWindowExport, EachCommandWritesItsTextWithTheVoiceRateAndFormatOfTheControls)
{
    const QString text = QStringLiteral("第一句话。\n第二句话<&>。");
    struct Case {
        const char* name;
        QAction* Ui::Tf_speaker::*action;
        int selStart, selLength;
        QString want;
    };
    const Case cases[] = {
        {"toolbar", &Ui::Tf_speaker::SB_outwav, 2, 3, text},
        {"menu", &Ui::Tf_speaker::WAV1, 2, 3, text},
        {"selection", &Ui::Tf_speaker::N14, 6, 6, QStringLiteral("第二句话<&")},
        {"multi-line selection", &Ui::Tf_speaker::N14, 3, 5, QStringLiteral("话。\n第二")},
        {"empty selection", &Ui::Tf_speaker::N14, 4, 0, QString()},
    };
    make(Engine::FileWriting, "[System]\nYinping=31\n");
    const QList<VoiceInfo> voices = engine->voices();
    memo()->setPlainText(text);
    ui().flatComboBox1->setCurrentIndex(3);
    ui().TrackBar2->setValue(7);
    // Readings go on with the voice and rate they had.
    const int voiceBefore = engine->currentVoice();
    const int rateBefore = engine->rate();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->fake().clearCalls();
        prompter.clear();
        outcomes.clear();
        select(c.selStart, c.selLength);
        const QString name = base(QString::fromLatin1(c.name));
        prompter.chooseType(exportfiles::wavFilter());
        prompter.chooseNext(name);

        (ui().*c.action)->trigger();
        EXPECT_EQ(exportActionsEnabled(), kAllOff) << "the export commands are off while the export runs";
        ASSERT_TRUE(waitForExport());
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].ok()) << outcomes[0].message.toStdString();

        const auto files = engine->fake().calls(Op::SpeakToFile);
        ASSERT_EQ(files.size(), 1u);
        // Voice 3 is Cantonese: it is given the text in traditional characters.
        EXPECT_EQ(files[0].text, exportfiles::markupFor(conversion::toTraditional(c.want), voices.at(3).language));
        EXPECT_TRUE(files[0].markup);
        EXPECT_EQ(files[0].voice, 3);
        EXPECT_EQ(files[0].rate, 7);

        const auto wav = soundcheck::checkWav(name + QStringLiteral(".wav"));
        ASSERT_TRUE(wav.ok) << wav.error.toStdString();
        EXPECT_EQ((AudioFormat{wav.sampleRate, wav.bits, wav.channels}), exportformat::format(31));
        // The fake's tone at its own rate, resampled to the format's.
        EXPECT_NEAR(double(wav.frames),
                    double(files[0].text.size() * test::FileWritingEngine::kFramesPerChar) * wav.sampleRate /
                        test::FileWritingEngine::kStreamRate,
                    2.0);
        EXPECT_FALSE(QFile::exists(name + QStringLiteral(".mp3")));
        EXPECT_EQ(prompter.texts(test::Box::Information),
                  QStringList{exportfiles::successMessage(name + QStringLiteral(".wav"))});
        EXPECT_EQ(exportActionsEnabled(), kAllOn);
        EXPECT_EQ(engine->currentVoice(), voiceBefore);
        EXPECT_EQ(engine->rate(), rateBefore);
    }
}

TEST_F(MainWindowExport, CancelledSaveDialogWritesNothingAndSaysNothing)
{
    make();
    memo()->setPlainText(QStringLiteral("不导出"));
    for (QAction* action : {ui().SB_outwav, ui().WAV1, ui().N14}) {
        prompter.chooseNext(QString());
        action->trigger();
        QCoreApplication::processEvents();
        EXPECT_FALSE(exporter().isBusy());
    }
    EXPECT_EQ(prompter.texts(test::Box::Save).size(), 3) << "each command showed the dialog";
    EXPECT_TRUE(engine->fake().calls(Op::SpeakToFile).empty());
    EXPECT_TRUE(test::filesIn(out.path()).isEmpty());
    EXPECT_TRUE(prompter.texts(test::Box::Information).isEmpty());
    EXPECT_TRUE(prompter.texts(test::Box::Warning).isEmpty());
    EXPECT_EQ(exportActionsEnabled(), kAllOn);
}

TEST_F(MainWindowExport, TimersRunAndControlsStayOffWhileTheExportRuns)
{
    make();
    engine->setChunkDelay(std::chrono::milliseconds(30));
    // 60 characters of markup and more: about 12 chunks, well over a few ticks of a 20 ms timer on the
    // window's thread.
    memo()->setPlainText(QString(60, QChar(u'字')));
    QTimer windowTimer;
    windowTimer.start(20);
    QSignalSpy ticks(&windowTimer, &QTimer::timeout);
    prompter.chooseType(exportfiles::wavFilter());
    prompter.chooseNext(base(QStringLiteral("long")));
    ui().SB_outwav->trigger();
    ASSERT_TRUE(exporter().isBusy());
    EXPECT_TRUE(window->exports().progressDialog().isVisible());

    // A reading that ends meanwhile enables its controls; the export's stay off.
    window->readingCommands().btn_enable();
    EXPECT_EQ(exportActionsEnabled(), kAllOff);
    // A second command meanwhile is not a second export.
    window->exports().WAV1Click();

    ASSERT_TRUE(waitForExport());
    EXPECT_GE(ticks.count(), 1) << "the window's timers ran during the export";
    EXPECT_EQ(engine->fake().calls(Op::SpeakToFile).size(), 1u);
    EXPECT_EQ(prompter.texts(test::Box::Save).size(), 1);
    EXPECT_FALSE(window->exports().progressDialog().isVisible());
    EXPECT_EQ(exportActionsEnabled(), kAllOn);
}

TEST_F(MainWindowExport, ARunningReadingIsStoppedBeforeTheExportTakesTheVoice)
{
    make();
    memo()->setPlainText(QStringLiteral("正在朗读的文章。第二句。"));
    // The hold is never lifted in this test, so the reading cannot run out by itself; it has to be
    // ended by the export command.
    engine->fake().holdSpeech(true);
    ui().SB_jexu->trigger();
    ASSERT_TRUE(waitForHeldReading());
    EXPECT_FALSE(ui().SB_outwav->isEnabled()) << "the reading holds the toolbar button";

    prompter.chooseType(exportfiles::wavFilter());
    prompter.chooseNext(base(QStringLiteral("during")));
    // The menu action is used because the toolbar action is off during a reading and would ignore
    // trigger().
    ui().WAV1->trigger();
    // No events are handled between trigger() and this check, so the worker must have ended inside
    // the command itself.
    EXPECT_EQ(window->readingState().runningWorkers(), 0) << "the worker ended before the export began";
    ASSERT_TRUE(waitForExport());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].ok()) << outcomes[0].message.toStdString();

    // Nothing of the reading was spoken once the export had the voice.
    const auto calls = engine->fake().calls();
    // The first SpeakToFile marks the moment from which the export has the voice.
    const auto file = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == Op::SpeakToFile; });
    ASSERT_NE(file, calls.end());
    // Calls with empty text are let through, since they speak nothing; only a call with words
    // counts as reading on.
    for (auto it = file; it != calls.end(); ++it)
        EXPECT_FALSE((it->op == Op::SpeakPurge || it->op == Op::SpeakAsync) && !it->text.isEmpty())
            << it->text.toStdString();
    EXPECT_FALSE(window->readingState().readingBusy());
    EXPECT_EQ(exportActionsEnabled(), kAllOn);
}

// --- the format list ---

TEST_F(MainWindowExport, FormatFollowsTheSettingAtStartAndTheSettingsDialogsSave)
{
    struct Case {
        std::optional<QByteArray> settings; // none: no settings file before the start
        int want;
        const char* stored; // Yinping in the file afterwards; null: no such key
    };
    const Case cases[] = {
        {std::nullopt, 18, "Yinping=18"}, // a new file: 22kHz 16Bit Mono, what the voice makes
        {QByteArray("[System]\n"), 24, nullptr}, // a file of an earlier start keeps the format it had
        {QByteArray("[System]\nYinping=0\n"), 0, "Yinping=0"},
        {QByteArray("[System]\nYinping=35\n"), 35, "Yinping=35"},
        {QByteArray("[System]\nYinping=99\n"), 24, "Yinping=99"},
        {QByteArray("[System]\nYinping=-1\n"), 24, "Yinping=-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings->toStdString() : std::string("no file"));
        window.reset();
        QFile::remove(folder.settingsPath());
        make(Engine::FileWriting, c.settings.value_or(QByteArray()));
        EXPECT_EQ(ui().ComboBox1->count(), 36);
        EXPECT_EQ(ui().ComboBox1->itemText(35), QStringLiteral("SAFT48kHz16BitStereo"));
        EXPECT_EQ(ui().ComboBox1->currentIndex(), c.want);
        EXPECT_EQ(window->exports().formatIndex(), c.want);
        const QByteArray file = folder.readSettings();
        if (c.stored)
            EXPECT_TRUE(file.contains(c.stored)) << file.toStdString();
        else
            EXPECT_FALSE(file.contains("Yinping")) << file.toStdString();
    }

    // The settings dialog's export tab saves another format: the next export uses it without a restart.
    TFdelaytime* dialog = window->settingsDialog();
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_TRUE(list && save);
    list->setCurrentIndex(13);
    save->click();
    EXPECT_TRUE(folder.readSettings().contains("Yinping=13"));
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 13);

    memo()->setPlainText(QStringLiteral("格式"));
    prompter.chooseType(exportfiles::wavFilter());
    prompter.chooseNext(base(QStringLiteral("format")));
    ui().SB_outwav->trigger();
    ASSERT_TRUE(waitForExport());
    const auto wav = soundcheck::checkWav(base(QStringLiteral("format.wav")));
    ASSERT_TRUE(wav.ok) << wav.error.toStdString();
    EXPECT_EQ((AudioFormat{wav.sampleRate, wav.bits, wav.channels}), exportformat::format(13));
}

// --- the real engine and encoder ---

TEST_F(MainWindowExport, Mp3OfTheEditorTextWithTheRealVoiceAtTheSliderRate)
{
    make(Engine::Espeak, "[System]\nYinping=19\n");
    ASSERT_GT(ui().flatComboBox1->count(), 0) << "espeak-ng gives voices";
    memo()->setPlainText(QStringLiteral("今天天气很好，我们一起去公园散步吧。"));

    // The same text at a slow and a fast rate: the fast one is markedly shorter.
    qint64 frames[2] = {0, 0};
    const int rates[2] = {-5, 10};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rates[i]);
        prompter.clear();
        ui().TrackBar2->setValue(rates[i]);
        const QString name = base(QStringLiteral("语音%1").arg(i));
        prompter.chooseType(exportfiles::mp3Filter());
        prompter.chooseNext(name);
        ui().SB_outwav->trigger();
        ASSERT_TRUE(waitForExport(60000));
        ASSERT_EQ(prompter.texts(test::Box::Information),
                  QStringList{exportfiles::successMessage(name + QStringLiteral(".mp3"))})
            << prompter.texts(test::Box::Warning).join(u'\n').toStdString();
        const auto wav = soundcheck::checkWav(name + QStringLiteral(".wav"));
        ASSERT_TRUE(wav.ok) << "the WAV is kept beside the MP3";
        EXPECT_EQ((AudioFormat{wav.sampleRate, wav.bits, wav.channels}), exportformat::format(19));
        EXPECT_TRUE(soundcheck::checkMp3(name + QStringLiteral(".mp3"), true).ok);
        frames[i] = wav.frames;
    }
    EXPECT_GT(frames[1], 0);
    EXPECT_LT(double(frames[1]), 0.7 * double(frames[0])) << frames[0] << " frames at -5, " << frames[1] << " at 10";
    EXPECT_EQ(test::filesIn(out.path()).size(), 4) << "no temporary file is left";
}

TEST_F(MainWindowExport, AsReadCommandRendersTheReadingWithThePlayersMusic)
{
    // The player's folder holds a tone: 44.1 kHz stereo, amplitude 0.25.
    QDir(out.path()).mkpath(QStringLiteral("music"));
    {
        QByteArray data;
        for (int i = 0; i < 44100 * 20; ++i) {
            // 8192 of 32768 is the amplitude 0.25 that the final check starts from.
            const auto v = static_cast<qint16>(8192 * std::sin(2 * M_PI * 1000.0 * i / 44100.0));
            // Both channels get the same sample, so the check at the end can look at one of them.
            for (int c = 0; c < 2; ++c)
                data.append(reinterpret_cast<const char*>(&v), 2);
        }
        auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
        // The file is closed at the end of this block, so the tone is complete on disk before
        // make() creates the window.
        QFile f(base(QStringLiteral("music/tone.wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 20 s of 16-bit stereo are 44100 * 20 * 4 = 3528000 bytes. The 36 added for RIFF covers
        // WAVE (4), the fmt chunk (24) and the data header (8); 176400 is 44100 frames of 4 bytes
        // each second.
        f.write("RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(176400) +
                u16(4) + u16(16) + "data" + u32(data.size()) + data);
    }
    // The two volumes differ so that the level measured at the end tells which one was applied to
    // the music.
    make(Engine::Espeak, "[System]\nYinping=31\nMp3bj=" + QFile::encodeName(base(QStringLiteral("music"))) +
                             "\ndefault_volume=50\ndefault_volume1=20\n");
    memo()->setPlainText(QStringLiteral("欢迎光临。谢谢。"));
    const QString name = base(QStringLiteral("带音乐"));
    prompter.chooseType(exportfiles::wavFilter());
    prompter.chooseNext(name);
    ASSERT_TRUE(ui().asReadExportAction->isEnabled());
    ui().asReadExportAction->trigger();
    EXPECT_FALSE(ui().asReadExportAction->isEnabled()) << "off while the export runs";
    ASSERT_TRUE(waitForExport(60000));
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].ok()) << outcomes[0].message.toStdString();
    EXPECT_TRUE(ui().asReadExportAction->isEnabled());
    // The recorder window's button does the same.
    const QString again = base(QStringLiteral("带音乐2"));
    prompter.chooseType(exportfiles::wavFilter());
    prompter.chooseNext(again);
    ASSERT_NE(window->recorder(), nullptr);
    auto* recorder = window->recorder()->findChild<QPushButton*>(QStringLiteral("asReadButton"));
    ASSERT_NE(recorder, nullptr);
    recorder->click();
    ASSERT_TRUE(waitForExport(60000));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].ok()) << outcomes[1].message.toStdString();
    EXPECT_EQ(outcomes[1].segments.size(), 2u);

    // The reading's segments with the delivered table's 800 ms after 。, and the music under them at the
    // reading volume (20), then the tail.
    const ExportOutcome& o = outcomes[0];
    ASSERT_EQ(o.segments.size(), 2u);
    EXPECT_NEAR(o.segments[0].end - o.segments[0].speechEnd, 0.8, 0.001);
    EXPECT_NEAR(o.seconds, o.segments[1].end + ReadingRenderer::kTailMs / 1000.0, 0.001);
    QFile wav(name + QStringLiteral(".wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // Skips the 4 bytes of the chunk name and the 4 of its size to reach the first sample.
    const qsizetype data = bytes.indexOf("data") + 8;
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData() + data);
    // The pause lasts 0.8 s, so 0.4 s after the speech ends is its middle, where only music is
    // left. The result is a frame index at 44.1 kHz.
    const auto mid = static_cast<qsizetype>((o.segments[0].speechEnd + 0.4) * 44100);
    int peak = 0;
    // 882 frames are 20 ms, or 20 periods of the 1 kHz tone, enough to meet its peak. Samples are
    // interleaved, so 2 * k is the left channel.
    for (qsizetype k = mid - 441; k < mid + 441; ++k)
        peak = std::max(peak, std::abs(int(samples[2 * k])));
    // 0.25 * 0.20 gives 0.05. Music at the other volume, 50, would give 0.125, far outside the
    // tolerance of 0.005.
    EXPECT_NEAR(peak / 32768.0, 0.25 * 0.20, 0.005) << "the music in the pause after 。";
}

} // namespace
