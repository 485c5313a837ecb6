// The recorder window offscreen over the offline engine: its controls follow the recorder, closing hides
// it (and asks about a running recording), the help page; and the main window's SB_outwav2 opens it.
#include "app/ui/tf_speaker.h"
#include "music/musicplayer.h"
#include "reading/readingcommands.h"
#include "audio/offlineaudioengine.h"
#include "recorder/recordertestsupport.h"
#include "recorder/recordingfile.h"
#include "recorder/ui/tfrecunit1.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/windowservices.h"

#include "ui_tf_speaker.h"
#include "ui_tfrecunit1.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class RecorderWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine has to be able to record before the window is made, because the tests expect
        // its input list to be filled without any further call.
        ASSERT_TRUE(engine.init());
        ASSERT_TRUE(engine.recordInit());
        RecorderHooks hooks;
        // A reading is just counted here; the music hook stays empty, so no test of this fixture
        // starts music.
        hooks.readFromStart = [this] { ++readings; };
        window = std::make_unique<TFrecunit1>(engine, prompter, std::move(hooks));
        // Takes the place of the desktop's viewer and keeps the address for the help test.
        // Returning true reports that the page was opened.
        window->setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    Ui::TFrecunit1& ui() { return *window->ui(); }

    // The folder, engine and prompter are declared before the window and so outlive it, as the
    // window works over them.
    TempDataFolder data{false};
    OfflineAudioEngine engine;
    ScriptedPrompter prompter;
    std::unique_ptr<TFrecunit1> window;
    QList<QUrl> opened;
    int readings = 0;
};

TEST_F(RecorderWindow, ControlsFollowTheRecording)
{
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("录音程序(录制电脑发的声音)"));
    ASSERT_EQ(ui().ComboBox1->count(), 1);
    EXPECT_EQ(ui().ComboBox1->currentText(), OfflineAudioEngine::monitorName());
    EXPECT_EQ(ui().Label1->text(), QStringLiteral("(录音音量：100)"));
    EXPECT_EQ(ui().Edit1->text(), data.path() + QStringLiteral("Temp"));

    // A child widget is not visible while its window is hidden, so the checks on ImgRecord mean
    // something only after this.
    window->show();
    EXPECT_FALSE(ui().bass_stop->isEnabled());
    EXPECT_FALSE(ui().bass_play->isEnabled());
    EXPECT_TRUE(ui().bass_rec1->isEnabled());
    EXPECT_FALSE(ui().ImgRecord->isVisible());

    ui().TrackBar1->setValue(60);
    EXPECT_EQ(ui().Label1->text(), QStringLiteral("录音音量：60"));
    RecordInputState input;
    ASSERT_TRUE(engine.recordInput(0, &input));
    // The track bar runs in percent and the engine in fractions of one: 60 becomes 0.6.
    EXPECT_FLOAT_EQ(input.volume, 0.6f);

    ui().bass_rec2->click();
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(window->controller().state(), RecorderState::Recording);
    for (QPushButton* b : {ui().bass_rec1, ui().bass_rec2, ui().bass_rec3, ui().bass_play})
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_TRUE(ui().bass_stop->isEnabled());
    EXPECT_TRUE(ui().ImgRecord->isVisible());
    EXPECT_TRUE(window->Timer1().isActive());
    EXPECT_EQ(window->Timer1().interval(), 1000);
    // Kept as an image so that the pictures of the next two ticks can be compared with it by
    // content.
    const QImage before = ui().ImgRecord->pixmap().toImage();
    ASSERT_FALSE(before.isNull());
    QSignalSpy tick(&window->Timer1(), &QTimer::timeout);
    // Waits for a real tick, which shows that the running timer reaches the handler. The 3 s limit
    // leaves room over the 1000 ms interval.
    ASSERT_TRUE(tick.wait(3000));
    // The first tick reports 0 and the second 1, so the text lags one behind the number of ticks.
    EXPECT_EQ(ui().StatusBar1->currentMessage(), QStringLiteral("已录音：0 秒"));
    const QImage odd = ui().ImgRecord->pixmap().toImage();
    ASSERT_FALSE(odd.isNull());
    EXPECT_NE(odd, before) << "the microphone blinks: mic2 on the first tick of the window";
    // Calls the handler directly instead of waiting another second. No events are processed
    // between the two checks, so a real tick cannot slip in and upset the count.
    window->controller().Timer1Timer();
    EXPECT_EQ(ui().StatusBar1->currentMessage(), QStringLiteral("已录音：1 秒"));
    EXPECT_EQ(ui().ImgRecord->pixmap().toImage(), before) << "and mic1 on the next";

    // The offline engine moves on when told to: 4410 frames put 0.1 s of sound into the recording
    // before it is stopped.
    engine.render(4410);
    ui().bass_stop->click(); // the save dialog is cancelled
    EXPECT_FALSE(ui().ImgRecord->isVisible());
    EXPECT_FALSE(window->Timer1().isActive());
    // Cancelling the save does not discard the recording, so it can still be played.
    EXPECT_TRUE(ui().bass_play->isEnabled());
    EXPECT_FALSE(ui().bass_stop->isEnabled());
    EXPECT_TRUE(ui().bass_rec3->isEnabled());
}

TEST_F(RecorderWindow, ClosingHidesItAndARunningRecordingIsStoppedWithAQuestion)
{
    window->show();
    ui().bass_rec1->click();
    engine.render(4410);
    prompter.answerNext(false);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompter.texts(test::Box::Confirm).size(), 1);
    EXPECT_EQ(window->controller().state(), RecorderState::Idle);
    EXPECT_FALSE(window->Timer1().isActive());

    window->show(); // the same window again
    EXPECT_TRUE(ui().bass_rec1->isEnabled());
    EXPECT_FALSE(ui().bass_stop->isEnabled());
    EXPECT_FALSE(ui().bass_play->isEnabled());
}

TEST_F(RecorderWindow, HelpIsAPageOfItsOwnOpenedInTheViewer)
{
    // With any earlier page removed, the page read below must have been written by this click.
    QFile::remove(TFrecunit1::helpPath());
    ui().Button4->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(TFrecunit1::helpPath()));
    const QString page = QString::fromUtf8(fileBytes(TFrecunit1::helpPath()));
    EXPECT_TRUE(page.contains(QStringLiteral("监视器")));
    EXPECT_TRUE(page.contains(QStringLiteral("pavucontrol")));
    EXPECT_TRUE(prompter.shown().empty());
}

TEST(MainWindowRecorder, SB_outwav2OpensOneRecorderAndTheStartMendsALeftRecording)
{
    TempDataFolder folder;
    {
        QFile left(folder.path() + QStringLiteral("Temp.wav"));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(recordingformat::header(0) + QByteArray(176400, '\1'));
    }
    TDM dm;
    ASSERT_TRUE(dm.open(folder.databasePath()));
    ScriptedPrompter prompter;
    FakeClock clock;
    FakeSpeechEngine* speech = nullptr;
    Tf_speaker main(windowServices(&dm, &prompter, &clock, &speech));
    EXPECT_TRUE(main.statusNote().contains(folder.path() + QStringLiteral("Temp.wav"))) << qPrintable(main.statusNote());
    EXPECT_EQ(wavSizes(folder.path() + QStringLiteral("Temp.wav")).data, 176400u);

    TFrecunit1* recorder = main.recorder();
    ASSERT_NE(recorder, nullptr) << "made at start-up";
    EXPECT_FALSE(recorder->isVisible());
    main.ui()->SB_outwav2->trigger();
    EXPECT_TRUE(recorder->isVisible());
    recorder->close();
    main.ui()->SB_outwav2->trigger();
    EXPECT_EQ(main.recorder(), recorder) << "one window, shown again";
    EXPECT_TRUE(recorder->isVisible());

    // "朗读、录音" reads the text from its beginning.
    main.ui()->Memo1->setPlainText(QStringLiteral("欢迎光临。"));
    recorder->ui()->bass_rec2->click();
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& t : speech->spokenTexts())
            if (t.contains(QStringLiteral("欢迎光临")))
                return true;
        return false;
    })) << "the reading ran";
    EXPECT_EQ(recorder->controller().state(), RecorderState::Recording);
    prompter.answerNext(false);
    recorder->close();
    EXPECT_EQ(recorder->controller().state(), RecorderState::Idle);
    main.readingCommands().SB_stopClick();
    ASSERT_TRUE(waitUntil([&] { return main.readingState().runningWorkers() == 0; }));

    // "音乐、朗读、录音": the background music too, unless its folder is empty.
    QDir(folder.path()).mkpath(QStringLiteral("music/full"));
    QDir(folder.path()).mkpath(QStringLiteral("music/empty"));
    {
        QFile song(folder.path() + QStringLiteral("music/full/a.wav"));
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.write(recordingformat::header(176400) + QByteArray(176400, char(0)));
    }
    for (const bool withMusic : {false, true}) {
        main.music().setFolder(folder.path() + (withMusic ? QStringLiteral("music/full") : QStringLiteral("music/empty")));
        const auto before = speech->spokenTexts().size();
        recorder->show();
        recorder->ui()->bass_rec3->click();
        EXPECT_EQ(main.bjPlaying(), withMusic);
        EXPECT_TRUE(waitUntil([&] { return speech->spokenTexts().size() > before; }))
            << "the reading ran; " << qPrintable(speech->spokenTexts().join(QStringLiteral("|"))) << " "
            << qPrintable(prompter.texts(test::Box::Warning).join(QStringLiteral("|")));
        EXPECT_EQ(recorder->controller().state(), RecorderState::Recording) << "music " << withMusic;
        prompter.answerNext(false);
        recorder->close();
        main.readingCommands().SB_stopClick();
        main.music().bj_stopClick();
        ASSERT_TRUE(waitUntil([&] { return main.readingState().runningWorkers() == 0; }));
    }

    // The close command during a recording stops it and asks whether to keep it.
    recorder->ui()->bass_rec1->click();
    ASSERT_EQ(recorder->controller().state(), RecorderState::Recording);
    main.ui()->Memo1->document()->setModified(false);
    prompter.clear();
    prompter.answerNext(false);
    main.SB_closeClick();
    EXPECT_EQ(prompter.texts(test::Box::Confirm), QStringList{recordertexts::keepQuestion()});
    EXPECT_EQ(recorder->controller().state(), RecorderState::Idle);
    EXPECT_EQ(wavSizes(folder.path() + QStringLiteral("Temp.wav")).riff,
              wavSizes(folder.path() + QStringLiteral("Temp.wav")).data + 36)
        << "the file is complete";
}

} // namespace
