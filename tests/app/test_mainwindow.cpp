// The real main window, offscreen: start-up, settings, the close command, the tray and panels, and the
// reading commands with the real worker over a recording speech engine and a clock that moves when told.
#include "app/ui/tf_speaker.h"
#include "app/windowplacement.h"
#include "common/ui/memotext.h"
#include "editor/documentcontroller.h"
#include "reading/positiondisplay.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"
#include "support/recordinghotkeys.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/windowservices.h"
#include "timed/timeannouncer.h"
#include "timed/ui/timedcontroller.h"

#include "ui_tf_speaker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace lumora;
using Op = test::FakeSpeechEngine::Op;
using test::RecordingHotkeys;

namespace {

// Settings are compared byte for byte with the file on disk, whose lines end in CR LF, so literals
// here are written with a bare \n and converted: "[Memo]\n" becomes "[Memo]\r\n". A literal that
// already held \r\n would come out as \r\r\n.
QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

// Every test gets a fresh fixture, hence its own data folder, database and settings file. Nothing
// exists of the window until the test calls make(); ui(), memo(), commands() and the engine and
// hotkeys pointers may be used only after that.
class MainWindow : public ::testing::Test {
protected:
    // The order of these members matters: the window is declared last and so is destroyed first,
    // while the folder, database, prompter and clock that it was given by pointer still exist.
    test::TempDataFolder folder;
    TDM dm;
    test::ScriptedPrompter prompter;
    test::FakeClock clock;
    // Null until make() has run; windowServices takes the address of this pointer, so the test can
    // look into the same engine that the window speaks through.
    test::FakeSpeechEngine* engine = nullptr;
    // A borrowed pointer: the factory in make() hands the object over as a unique_ptr and keeps
    // only this view of it. A second make() replaces it.
    RecordingHotkeys* hotkeys = nullptr;
    // Copied into the recording hotkeys when the window's factory runs, so a test must fill it
    // before make(); a later change has no effect on that window.
    QList<int> refuseKeys;
    // The close command's last step calls the quit service, which here only counts; the test
    // process goes on, and the checks after a close can still run.
    int quits = 0;
    std::unique_ptr<Tf_speaker> window;

    // TearDown runs before any fixture member is destroyed, also after a failed ASSERT, so a
    // worker still reading finds its engine, clock and database alive while the window ends it.
    void TearDown() override { window.reset(); }

    // May be called more than once in a test to imitate a restart: the folder and the open
    // database are kept, so the next window sees what the one before it saved.
    void make(const QByteArray& settings = {})
    {
        // With no settings given the file is left alone, neither emptied nor removed. That gives a
        // first start in a new folder, and a start with the earlier window's settings on a second
        // call.
        if (!settings.isEmpty())
            folder.writeSettings(settings);
        // The database is opened only on the first call. A failing ASSERT here leaves make() but
        // not the test that called it, and window then stays null.
        if (!dm.isOpen()) {
            ASSERT_TRUE(dm.open(folder.databasePath())) << dm.lastError().toStdString();
        }
        MainWindowServices services = test::windowServices(&dm, &prompter, &clock, &engine);
        // The lambda keeps this, which is sound because the fixture outlives the window. The raw
        // pointer has to be taken before the return, since returning h gives up the ownership.
        services.makeHotkeys = [this](QObject* parent) {
            auto h = std::make_unique<RecordingHotkeys>(parent);
            h->refuse = refuseKeys;
            hotkeys = h.get();
            return h;
        };
        services.quit = [this] { ++quits; };
        // The new window is built before the assignment destroys an old one, so tests that call
        // make() again reset the window first; otherwise two windows would share the settings file
        // for a moment.
        window = std::make_unique<Tf_speaker>(services);
    }

    Ui::Tf_speaker& ui() { return *window->ui(); }
    QPlainTextEdit* memo() { return ui().Memo1; }
    ReadingCommands& commands() { return window->readingCommands(); }

    void setText(const QString& text) { memo()->setPlainText(text); }
    // Positions count UTF-16 units of the document. The anchor ends at start and the caret behind
    // the last selected character: select(3, 6) covers positions 3 to 8 with the caret at 9.
    void select(qsizetype start, qsizetype length)
    {
        QTextCursor c = memo()->textCursor();
        c.setPosition(int(start));
        c.setPosition(int(start + length), QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection takes effect only when the cursor is
        // handed back to the editor.
        memo()->setTextCursor(c);
    }
    // Moving without KeepAnchor takes the anchor along, so this also drops a selection left by an
    // earlier step.
    void caretAt(qsizetype pos)
    {
        QTextCursor c = memo()->textCursor();
        c.setPosition(int(pos));
        memo()->setTextCursor(c);
    }

    /** Lets the worker run (its view calls come to this thread) until no worker is left. */
    bool waitForWorkers(int ms = 5000)
    {
        // The limit is real time, not the fake clock: the worker is a real thread, and its
        // progress does not depend on clock.advance().
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // This is also true at the first look when no worker was ever started, so a test has
            // to check what was spoken as well; a true result alone does not prove a reading.
            if (window->readingState().runningWorkers() == 0)
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    /** Waits for count held speakers while the window thread answers the worker's view calls. */
    bool waitForHeld(int count = 1)
    {
        QDeadlineTimer deadline(5000);
        // The wait for the engine is cut into 5 ms slices with event processing between them. One
        // long wait would block this thread, and a worker waiting for an answer from the view
        // would never reach its speech call. The test must have called holdSpeech(true) before the
        // reading starts.
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (engine->waitForHeldSpeakers(count, 5))
                return true;
        }
        return false;
    }
    /** Types text into the editor as a user would (an input method's commit). */
    void type(const QString& text)
    {
        memo()->setFocus();
        QInputMethodEvent event;
        event.setCommitString(text);
        // sendEvent delivers at once, so the text is in the document and its modified flag is set
        // when type() returns. Tests of the save question rely on this.
        QCoreApplication::sendEvent(memo(), &event);
    }

    /** The texts the worker spoke (purge-before-speak calls with a text). */
    QStringList workerSpoke() const
    {
        // Collected in the order of the calls over the engine's whole record, so a second pass of
        // a loop adds to the first. Purges with an empty text are left out because they come from
        // stopping and speak nothing.
        QStringList out;
        for (const auto& call : engine->calls(Op::SpeakPurge)) {
            if (!call.text.isEmpty())
                out.append(call.text);
        }
        return out;
    }
    // Unlike workerSpoke(), this counts empty purges too, so a result of 0 means that the voice
    // was neither used nor silenced.
    int speakCalls() const
    {
        return int(engine->calls(Op::SpeakPurge).size() + engine->calls(Op::SpeakAsync).size());
    }
};

// --- start-up ---

TEST_F(MainWindow, StartsWithTheDefaultsWithoutASettingsFileAndWritesTheEditorColour)
{
    make();
    QSignalSpy voiceInfo(window.get(), &Tf_speaker::voiceInformationRequested);

    EXPECT_EQ(ui().TrackBar2->value(), 2);
    EXPECT_EQ(ui().StaticText6->text(), QStringLiteral("2"));
    EXPECT_EQ(ui().TrackBar1->value(), 100) << "the stored default 120 is clamped by the slider";
    EXPECT_EQ(ui().StaticText9->text(), QStringLiteral("100"));
    EXPECT_EQ(engine->rate(), 2) << "the rate goes through the slider's change action";
    EXPECT_EQ(engine->volume(), 100);
    EXPECT_EQ(ui().SpinEdit1->value(), 2);
    EXPECT_EQ(ui().SpinEdit2->value(), 60);
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 18) << "a new settings file: 22kHz 16Bit Mono, what the voice makes";
    EXPECT_EQ(ui().ComboBox1->currentText(), QStringLiteral("SAFT22kHz16BitMono"));
    EXPECT_EQ(hotkeys->held, (QList<int>{Qt::Key_F7, Qt::Key_F9, Qt::Key_F11, Qt::Key_F5}));
    EXPECT_FALSE(ui().SGrid1->isHidden());
    EXPECT_TRUE(ui().chk_showgrid->isChecked());
    EXPECT_EQ(ui().bj_v->value(), 40);
    EXPECT_EQ(ui().bj_v1->value(), 10);
    EXPECT_EQ(window->bjVolume(), 10);
    EXPECT_EQ(ui().ComBox1->currentIndex(), 0);
    EXPECT_EQ(window->readingConfig().snapshot().markPauseMs, 800);
    EXPECT_FALSE(window->readingConfig().snapshot().pauseTable.entries().isEmpty());
    EXPECT_EQ(window->musicFolder(), folder.path()) << "no Mp3bj and no mp3files: the data folder";

    EXPECT_EQ(ui().flatComboBox1->count(), test::FakeSpeechEngine::lumoraVoices().size());
    EXPECT_EQ(ui().flatComboBox1->currentIndex(), 0);
    EXPECT_EQ(ui().comb_temp->currentText(), QStringLiteral("Lumora Mandarin Female"));
    EXPECT_TRUE(ui().flatComboBox1->currentText().endsWith(QStringLiteral("- Lumora Mandarin Female")));
    EXPECT_EQ(ui().Nreader1->text(), QStringLiteral("[角色&1]"));
    EXPECT_EQ(ui().SGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("主题"));
    EXPECT_TRUE(ui().SGrid1->isColumnHidden(3));
    EXPECT_EQ(ui().SGrid1->model()->rowCount(), dm.draftRows().size());
    EXPECT_TRUE(ui().Panel7->isHidden()) << "the find panel starts collapsed";
    // The date and weekday; the clock's first tick adds the time.
    EXPECT_TRUE(window->statusPanel(1).startsWith(QStringLiteral("2026-03-14 星期六")))
        << window->statusPanel(1).toStdString();
    EXPECT_EQ(memo()->palette().color(QPalette::Base), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(memo()->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_TRUE(window->isMaximized() || window->windowState().testFlag(Qt::WindowMaximized));

    EXPECT_EQ(folder.readSettings(), crlf("[Memo]\nmemocolor=clTeal\n[System]\nYinping=18\n"));
    EXPECT_TRUE(prompter.shown().empty());

    window->show();
    EXPECT_EQ(voiceInfo.count(), 1) << "Tts_information false: the voice information window opens";
}

TEST_F(MainWindow, AppliesTheSettingsFile)
{
    // Several values are awkward on purpose: Rate is beyond the slider's range, Intervaltime is
    // hexadecimal (0x10 is 16), F5 holds a word instead of a number, and memocolor is a number
    // instead of a name. The rest are plain values that differ from the defaults, so a key that is
    // not read shows up.
    make(crlf("[Speaker]\nSpeaker=2\nRate=99\nVolume=35\n"
              "[System]\nShowgrid=0\nF9=0\nF5=True\nReadtimes=5\nIntervaltime=0x10\nDelay2=1500\nYinping=3\n"
              "Playmode=1\ndefault_volume=70\ndefault_volume1=20\nTts_information=1\nPrompt_tone=1\n"
              "[Memo]\nmemocolor=$00FF0000\nfontsize=20\nFontStyle=[fsItalic,fsBold]\n"
              "[character]\nreader2=Lumora Mandarin Male\n"));
    QSignalSpy voiceInfo(window.get(), &Tf_speaker::voiceInformationRequested);

    // The 99 of the file is cut to the slider's maximum of 15, and the engine below gets the cut
    // value, not the stored one.
    EXPECT_EQ(ui().TrackBar2->value(), 15);
    EXPECT_EQ(ui().TrackBar1->value(), 35);
    EXPECT_EQ(engine->rate(), 15);
    EXPECT_EQ(ui().flatComboBox1->currentIndex(), 2);
    EXPECT_EQ(window->voices().currentIndex(), 2);
    EXPECT_TRUE(ui().SGrid1->isHidden());
    EXPECT_FALSE(ui().chk_showgrid->isChecked());
    EXPECT_EQ(hotkeys->held, (QList<int>{Qt::Key_F7, Qt::Key_F11, Qt::Key_F5})) << "F9=0 is not registered";
    EXPECT_TRUE(window->hotkeySwitch(Tf_speaker::Hotkey::F5)) << "True is no integer: the default";
    EXPECT_EQ(ui().SpinEdit1->value(), 5);
    EXPECT_EQ(ui().SpinEdit2->value(), 16);
    EXPECT_EQ(window->readingConfig().snapshot().markPauseMs, 1500);
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 3);
    EXPECT_EQ(ui().ComBox1->currentIndex(), 1);
    EXPECT_EQ(ui().bj_v->value(), 70);
    EXPECT_EQ(ui().bj_v1->value(), 20);
    // The colour number is laid out as blue, green, red from the high byte down, so in $00FF0000
    // the FF is the blue part. Read as RGB it would be red.
    EXPECT_EQ(memo()->palette().color(QPalette::Base), QColor(Qt::blue));
    EXPECT_EQ(memo()->font().pointSize(), 20);
    EXPECT_TRUE(memo()->font().bold());
    EXPECT_TRUE(memo()->font().italic());
    EXPECT_EQ(ui().Nreader2->text(), QStringLiteral("[角色&2]Lumora Mandarin Male"));
    // Roles are numbered from 1 in the settings and on the labels but from 0 in the snapshot:
    // reader2 is roleVoices[1].
    EXPECT_EQ(window->readingConfig().snapshot().roleVoices[1], QStringLiteral("Lumora Mandarin Male"));
    EXPECT_TRUE(ui().promptToneCheckBox->isChecked());
    EXPECT_TRUE(folder.readSettings().contains("memocolor=clBlue")) << "written back as the colour's name";

    window->show();
    EXPECT_EQ(voiceInfo.count(), 0);
    EXPECT_FALSE(ui().promptToneCheckBox->isChecked()) << "every show clears the prompt-tone box";
}

TEST_F(MainWindow, ARefusedHotkeyIsNotedInTheStatusBar)
{
    refuseKeys = {Qt::Key_F11};
    make();
    // F5 comes after F11 in the registration order and is still held, so one refused key does not
    // end the registering of the rest.
    EXPECT_EQ(hotkeys->held, (QList<int>{Qt::Key_F7, Qt::Key_F9, Qt::Key_F5}));
    EXPECT_TRUE(window->statusNote().contains(QStringLiteral("F11"))) << window->statusNote().toStdString();
}

// --- closing ---

TEST_F(MainWindow, CloseCommandAsksToSaveAModifiedTextAndWritesTheVoiceRateAndVolume)
{
    make();
    type(QStringLiteral("欢迎光临"));
    ASSERT_TRUE(memo()->document()->isModified());
    ui().flatComboBox1->setCurrentIndex(3);
    ui().TrackBar2->setValue(-4);
    ui().TrackBar1->setValue(55);
    ui().bj_v->setValue(60);
    prompter.answerNext(false);

    ui().SB_close->trigger();

    EXPECT_EQ(prompter.texts(test::Box::Confirm), QStringList{QStringLiteral("文章已被修改，要保存吗？")});
    EXPECT_TRUE(prompter.texts(test::Box::Save).isEmpty()) << "No ends without saving";
    EXPECT_TRUE(window->readingState().stopRequested());
    EXPECT_FALSE(window->trayIcon()->isVisible());
    EXPECT_EQ(quits, 1);
    const QByteArray file = folder.readSettings();
    EXPECT_TRUE(file.contains("[Speaker]\r\nSpeaker=3\r\nRate=-4\r\nVolume=55\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("Prompt_tone=1\r\ndefault_volume=60\r\ndefault_volume1=10\r\nPlaymode=0\r\n"))
        << file.toStdString();
}

TEST_F(MainWindow, CancelAtTheSaveQuestionCallsTheCloseCommandOff)
{
    make();
    type(QStringLiteral("欢迎光临"));
    const QByteArray before = folder.readSettings();
    ui().TrackBar2->setValue(-4);
    prompter.answerNext(Prompter::Answer::Cancel);

    ui().SB_close->trigger();

    EXPECT_EQ(prompter.texts(test::Box::Confirm), QStringList{QStringLiteral("文章已被修改，要保存吗？")});
    EXPECT_EQ(quits, 0) << "the program goes on";
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("欢迎光临"));
    EXPECT_TRUE(memo()->document()->isModified());
    EXPECT_TRUE(window->trayIcon()->isVisible());
    EXPECT_EQ(folder.readSettings(), before) << "nothing of the close command was done";

    // The next close asks again and ends.
    prompter.answerNext(false);
    ui().SB_close->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindow, CloseCommandWithAnUnchangedTextAsksNothing)
{
    make();
    setText(QStringLiteral("欢迎光临"));
    memo()->document()->setModified(false);
    // Uses the tray menu's exit entry instead of SB_close, which shows that it runs the same close
    // command and reaches quit once.
    ui().trayExitAction->trigger();
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindow, TheTitleBarCloseOnlyMinimises)
{
    make();
    window->show();
    // close() returns false when the window refuses the close event; the window then has to stay
    // alive and appear minimised after the events have run.
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->trayIcon()->isVisible());
    EXPECT_FALSE(folder.readSettings().contains("Speaker=")) << "nothing is saved by minimising";
}

// --- tray and panels ---

TEST_F(MainWindow, TrayClickHidesAndShowsAndTheMenuDoesTheSame)
{
    // With Tts_information=0 every show emits the request, which makes the signal a counter of
    // shows: one for show(), a second for the tray click that brings the window back.
    make(crlf("[System]\nTts_information=0\n"));
    QSignalSpy voiceInfo(window.get(), &Tf_speaker::voiceInformationRequested);
    window->show();
    // The activation handler is called directly, as no real tray icon can be clicked on the
    // offscreen platform.
    window->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible());
    window->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(voiceInfo.count(), 2) << "showing again opens the voice information window again";

    ui().trayHideAction->trigger();
    EXPECT_FALSE(window->isVisible());
    // The two menu entries behave as a pair that mirrors the window's visibility, so each trigger
    // has to check one and uncheck the other.
    EXPECT_TRUE(ui().trayHideAction->isChecked());
    EXPECT_FALSE(ui().trayShowAction->isChecked());
    ui().trayShowAction->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(ui().trayShowAction->isChecked());
    EXPECT_FALSE(ui().trayHideAction->isChecked());
}

TEST_F(MainWindow, TrayClickBringsAMinimisedWindowToTheFront)
{
    make();
    window->show();
    // Minimising keeps the maximised flag beside the minimised one; the tray click must remove
    // only the latter, or the window would come back at its normal size.
    window->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMinimized());
    window->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized()) << "it comes back in the state it had";
    // The same click has two meanings that depend on the state: a minimised window is brought
    // back, one already in view is hidden.
    window->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible()) << "in view, the click hides it";
}

TEST_F(MainWindow, PlacementIsRestoredFittedToTheScreenAndSavedByTheCloseCommand)
{
    // Saved on a larger screen: it comes back inside this one, not maximised, the splitter as it was.
    make(crlf("[Window]\nGeometry=1500,900,1200,800\nMaximized=0\nSplitter=300,100\n"));
    const QRect available = window->screen()->availableGeometry();
    // Before it is on the screen its frame is not known: room is left for a title bar and borders.
    const QRect room = roomFor(available, frameAtLeast(QMargins(), available), window->devicePixelRatio());
    EXPECT_FALSE(window->isMaximized());
    // The estimated frame is added to the geometry because the real one exists only after show();
    // the check with frameGeometry() follows below.
    EXPECT_TRUE(available.contains(window->geometry().marginsAdded(frameAtLeast(QMargins(), available))));
    // boundedTo limits width and height separately. In a room of 780 by 560 the saved 1200 by 800
    // becomes 780 by 560; in a room of 1900 by 760 it becomes 1200 by 760.
    EXPECT_EQ(window->geometry().size(), QSize(1200, 800).boundedTo(room.size()));
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(window->frameGeometry())) << "whole on the screen, frame included";
    const QList<int> restored = ui().Splitter1->sizes();
    ASSERT_EQ(restored.size(), 2);
    // The saved 300 and 100 are taken as a ratio of 3 to 1 and not as pixels; the tolerance covers
    // rounding to whole pixels.
    EXPECT_NEAR(double(restored[0]) / restored[1], 3.0, 0.1) << "the splitter's share, at this window's size";

    // The close command writes the window's place in [Window].
    window->move(available.topLeft() + QPoint(7, 9));
    // An even split differs clearly from the restored 3 to 1, so the old value written back by
    // mistake would not pass.
    ui().Splitter1->setSizes({200, 200});
    // Place and sizes are read back instead of using the numbers asked for: the splitter spreads
    // the sizes over the width it has, and the window system may adjust a move.
    const QRect placed = window->geometry();
    const QList<int> sizes = ui().Splitter1->sizes();
    memo()->document()->setModified(false);
    ui().SB_close->trigger();
    window.reset();
    const QByteArray file = folder.readSettings();
    // All three keys are expected together and in this order, with the geometry as x, y, width,
    // height.
    const QByteArray expected = QStringLiteral("[Window]\r\nGeometry=%1,%2,%3,%4\r\nMaximized=0\r\nSplitter=%5,%6\r\n")
                                    .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                                    .arg(sizes[0]).arg(sizes[1]).toUtf8();
    EXPECT_TRUE(file.contains(expected)) << file.toStdString();

    // A maximised window keeps its normal place for when it is restored.
    make();
    EXPECT_FALSE(window->isMaximized());
    // The place goes through the same fitting on the way in, so the expected value is the saved
    // rectangle after fitInto(), which may differ from the rectangle itself when the first window
    // lay close to an edge.
    EXPECT_EQ(window->geometry(), fitInto(placed, room)) << "the place saved, fitted to this screen";
    window->show();
    window->showMaximized();
    QCoreApplication::processEvents();
    ui().SB_close->trigger();
    window.reset();
    EXPECT_TRUE(folder.readSettings().contains("Maximized=1\r\n"));
    make();
    EXPECT_TRUE(window->isMaximized());
}

TEST_F(MainWindow, TheFileMenuHasTheDesktopsKeys)
{
    make("[System]\r\nTts_information=1\r\n"); // no voice notice in front of the window, with the keyboard
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const struct {
        QAction* action;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {ui().N35, Qt::Key_N, Qt::ControlModifier},
        {ui().N11, Qt::Key_O, Qt::ControlModifier},
        {ui().N12, Qt::Key_S, Qt::ControlModifier},
        {ui().N21, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        EXPECT_EQ(c.action->shortcut(), QKeySequence(c.modifiers | c.key));
        QSignalSpy triggered(c.action, &QAction::triggered);
        QTest::keyClick(ui().Memo1, c.key, c.modifiers);
        EXPECT_EQ(triggered.count(), 1) << "the key runs the command from the editor";
    }

    // 以另一种编码重新打开 is a document command: above the export commands and 退出, never below 退出.
    const QList<QAction*> items = ui().fileMenu->actions();
    auto at = [&](const QString& name) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i]->objectName() == name)
                return i;
        }
        return qsizetype(-1);
    };
    EXPECT_EQ(at(QStringLiteral("reopenEncodingAction")), at(QStringLiteral("N21")) + 1);
    EXPECT_EQ(items.back(), ui().fileExitAction) << "退出 ends the menu";
}

TEST_F(MainWindow, PanelTogglesAndTheGridBox)
{
    make();
    ui().SB_panel->trigger();
    // isHidden() and not !isVisible(): the window is never shown in this test, so isVisible()
    // would be false for every child whatever the toggle did.
    EXPECT_TRUE(ui().Panel2->isHidden());
    ui().SB_panel->trigger();
    EXPECT_FALSE(ui().Panel2->isHidden());

    // Image1 opens the find panel and Image2 collapses it; each hides itself and shows the other,
    // so exactly one of the two can be clicked at a time.
    ui().Image1->click();
    EXPECT_FALSE(ui().Panel7->isHidden());
    EXPECT_EQ(ui().Panel7->height(), 129);
    EXPECT_TRUE(ui().Image1->isHidden());
    EXPECT_FALSE(ui().Image2->isHidden());
    ui().Image2->click();
    EXPECT_TRUE(ui().Panel7->isHidden());
    EXPECT_FALSE(ui().Image1->isHidden());

    // The box writes Showgrid at each click, unlike the voice, rate and volume, which wait for the
    // close command.
    ui().chk_showgrid->click();
    EXPECT_TRUE(ui().SGrid1->isHidden());
    EXPECT_TRUE(folder.readSettings().contains("Showgrid=0"));
    ui().chk_showgrid->click();
    EXPECT_FALSE(ui().SGrid1->isHidden());
    EXPECT_TRUE(folder.readSettings().contains("Showgrid=1"));

    ui().SpeedButton1->click();
    EXPECT_TRUE(ui().Panel9->isHidden());
}

TEST_F(MainWindow, LoopDefaultsButtonWritesTheLoopSettings)
{
    make();
    ui().SpinEdit1->setValue(7);
    ui().SpinEdit2->setValue(30);
    ui().btn_ok->click();
    const QByteArray file = folder.readSettings();
    EXPECT_TRUE(file.contains("Readtimes=7\r\nIntervaltime=30\r\n")) << file.toStdString();
    EXPECT_EQ(prompter.texts(test::Box::Information), QStringList{QStringLiteral("参数已设为默认！ ")});
}

// --- reading command guards ---

enum class Cmd { N1, Play, Jexu, N41, L1, N2, N22, Repeat1, N36, Repeat };

struct GuardCase {
    const char* name;
    Cmd command;
    const char* text;    // the editor's text
    bool voice;          // a voice is selected
    bool selectSome;     // the whole text is selected first
    const char* warning; // the box shown, or empty
    test::Box kind = test::Box::Warning; // the kind of that box
};

// Calls the handlers directly and not through menu actions, so an action that happens to be
// disabled cannot hide a missing guard. There is no default branch, which lets the compiler warn
// when a new Cmd is not handled.
void run(ReadingCommands& c, Cmd cmd)
{
    switch (cmd) {
    case Cmd::N1: c.N1Click(); break;
    case Cmd::Play: c.ToolButton9Click(); break;
    case Cmd::Jexu: c.SB_jexuClick(); break;
    case Cmd::N41: c.N41Click(); break;
    case Cmd::L1: c.L1Click(); break;
    case Cmd::N2: c.N2Click(); break;
    case Cmd::N22: c.N22Click(); break;
    case Cmd::Repeat1: c.SB_repeat1Click(); break;
    case Cmd::N36: c.N36Click(); break;
    case Cmd::Repeat: c.ToolButton13Click(); break;
    }
}

// MainWindow is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in Test a second time.
class ReadingGuards : public MainWindow, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ReadingGuards, RefuseWithTheirMessageAndStartNothing)
{
    const GuardCase& g = GetParam();
    make();
    setText(QString::fromUtf8(g.text));
    if (!g.voice)
        ui().flatComboBox1->setCurrentIndex(-1);
    if (g.selectSome)
        memo()->selectAll();
    window->updatePositionDisplay();
    engine->clearCalls();

    run(commands(), static_cast<Cmd>(g.command));
    QCoreApplication::processEvents();

    if (*g.warning)
        EXPECT_EQ(prompter.texts(g.kind), QStringList{QString::fromUtf8(g.warning)});
    else
        EXPECT_TRUE(prompter.shown().empty()) << prompter.shown().front().text.toStdString();
    EXPECT_EQ(speakCalls(), 0);
    EXPECT_EQ(window->readingState().runningWorkers(), 0);
    EXPECT_FALSE(commands().readcycled().isActive());
    EXPECT_TRUE(ui().SB_play->isEnabled()) << "a refused command leaves the controls enabled";
}

const GuardCase kGuards[] = {
    {"N1_NoVoice", Cmd::N1, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"Play_NoVoice", Cmd::Play, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"Jexu_NoVoice", Cmd::Jexu, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"N41_NoVoice", Cmd::N41, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"L1_NoVoice", Cmd::L1, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"N2_NoVoice", Cmd::N2, "欢迎光临。", false, true, "请选择语音引擎!", test::Box::Warning},
    {"N22_NoVoice", Cmd::N22, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"Repeat1_NoVoice", Cmd::Repeat1, "欢迎光临。", false, false, "请选择语音引擎!", test::Box::Warning},
    {"N36_NoVoice", Cmd::N36, "欢迎光临。", false, true, "请选择语音引擎!", test::Box::Warning},
    {"Repeat_NoVoice", Cmd::Repeat, "欢迎光临。", false, true, "请选择语音引擎!", test::Box::Warning},
    {"N36_NoSelection", Cmd::N36, "欢迎光临。", true, false, "请选择所要朗读的内容!", test::Box::Information},
    {"Repeat_NoSelection", Cmd::Repeat, "欢迎光临。", true, false, "请选择所要朗读的内容!", test::Box::Information},
    // The no-selection box comes before the voice test.
    {"Repeat_NoSelectionNoVoice", Cmd::Repeat, "欢迎光临。", false, false, "请选择所要朗读的内容!",
     test::Box::Information},
    // A blank editor: the caret commands test it before the voice, so nothing at all is said.
    {"N1_Blank", Cmd::N1, " \n\t\n ", false, false, ""},
    {"Jexu_Blank", Cmd::Jexu, "", true, false, ""},
    {"N41_Blank", Cmd::N41, "  ", true, false, ""},
    {"Repeat1_BlankNoVoice", Cmd::Repeat1, " \n ", false, false, ""},
    {"N36_BlankSelection", Cmd::N36, " \n ", true, true, ""},
    {"N22_Blank", Cmd::N22, "\n\n", true, false, ""},
    {"L1_BlankLine", Cmd::L1, "   ", true, false, ""},
    {"N2_BlankSelection", Cmd::N2, "  \t", true, true, ""},
};

// The row's name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Commands, ReadingGuards, ::testing::ValuesIn(kGuards),
                         [](const auto& info) { return std::string(info.param.name); });

// --- worker readings, direct readings, stop ---

TEST_F(MainWindow, AOneLineFileOfTenMegabytesOpensEditsReadsFindsAndSavesAsItWas)
{
    // One line of 10 MB, as a program's output or a pasted page can be; a word of its own near the end
    // for the find. Before, such a line stopped the window for minutes.
    const QString phrase = QStringLiteral("各位顾客，欢迎光临本商场，今日特价商品在一楼大厅，请注意安全。Welcome! ");
    QString line;
    // The phrase has 40 characters: 31 of 3 bytes in UTF-8 and 9 of 1 byte, 102 bytes in all. The
    // loop ends after 100,000 copies, at 4,000,000 characters and 10,200,000 bytes.
    while (line.size() < 4'000'000)
        line += phrase;
    // This is 3,995,000, a multiple of 40, so the word goes in between two whole phrases and does
    // not split one.
    const qsizetype wordAt = line.size() - 5000;
    line.insert(wordAt, QStringLiteral("独一无二"));
    // Saving ends every line with CR LF, so the file has its one line end.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // Guards the premise of the test: were the phrase changed to one with fewer bytes per
    // character, the time limits below would prove less than they claim.
    ASSERT_GE(bytes.size(), 10'000'000);
    const QString path = folder.path() + QStringLiteral("one-line.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    make();
    memo()->resize(1000, 700);
    window->show();
    QApplication::processEvents();

    // Opened and shown within a bound that a slow machine keeps (it takes well under a second here).
    QElapsedTimer t;
    t.start();
    // The file dialog's answer is queued first, as the open command asks for it while trigger() is
    // running.
    prompter.chooseNext(path);
    ui().SB_open->trigger();
    QApplication::processEvents();
    EXPECT_LT(t.elapsed(), 10'000) << "open and show";

    // Typing in the middle of the line, and scrolling to its end, take no time that grows with the line.
    QTextDocument* doc = memo()->document();
    // Positions in the document need not equal positions in the text, so every position goes
    // through memotext in both directions. The start of the selection is used, which is the caret
    // itself when nothing is selected and the beginning of the word after a find.
    auto caret = [&] { return memotext::toText(doc, memo()->textCursor().selectionStart()); };
    auto setCaret = [&](qsizetype pos) {
        QTextCursor c(doc);
        c.setPosition(memotext::toDocument(doc, pos));
        memo()->setTextCursor(c);
    };
    auto editorText = [&] { return memotext::rawText(doc).replace(QChar::ParagraphSeparator, QLatin1Char('\n')); };
    const qsizetype middle = line.size() / 2;
    setCaret(middle);
    t.restart();
    type(QStringLiteral("字"));
    QApplication::processEvents();
    EXPECT_LT(t.elapsed(), 2'000) << "a keystroke";
    EXPECT_EQ(caret(), middle + 1);
    // The strings are compared inside ASSERT_TRUE, because ASSERT_EQ would print both of them,
    // millions of characters each, on a failure.
    ASSERT_TRUE(editorText() == line.left(middle) + QStringLiteral("字") + line.mid(middle));
    // Takes the typed character out again; wordAt and the other offsets below are counted in the
    // original line.
    memo()->undo();
    ASSERT_TRUE(editorText() == line);
    t.restart();
    ui().SB_bott->trigger();
    QApplication::processEvents();
    EXPECT_LT(t.elapsed(), 2'000) << "to the end";
    EXPECT_EQ(caret(), line.size());

    // Reading from the caret starts at the caret's character of the text.
    const qsizetype from = line.indexOf(QStringLiteral("欢迎"), middle + 777);
    // The search began at 2,000,002 + 777 = 2,000,779, and the next phrase starts at 2,000,800
    // with the word 5 characters in, so the caret goes to 2,000,805. That lies in the middle of a
    // sentence, and a reading that went back to its start would speak a different first segment.
    setCaret(from);
    engine->holdSpeech(true);
    ui().SB_play->trigger();
    ASSERT_TRUE(waitForHeld());
    // Stopped while the first segment is held; otherwise the worker would go on through the
    // remaining half of the text.
    ui().SB_stop->trigger();
    // The hold is switched off before the release, so that nothing the worker says after the held
    // segment can be caught again.
    engine->holdSpeech(false);
    engine->releaseSpeech();
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(workerSpoke(), QStringList{QStringLiteral("欢迎光临本商场，")});

    // Find from the top selects the word where it is in the text.
    ui().Fedit->setText(QStringLiteral("独一无二"));
    ui().CheckBox4->setChecked(true);
    ui().SpeedButton2->click();
    QApplication::processEvents();
    // The word was inserted at wordAt, and the file was opened, edited and undone since; an equal
    // position shows that the text's own counting survived all of it.
    EXPECT_EQ(caret(), wordAt);
    EXPECT_EQ(memotext::selectedText(memo()->textCursor()), QStringLiteral("独一无二"));

    // Save writes the bytes that were read; so does Save As to another file.
    memo()->document()->setModified(true);
    // The document was marked modified although its text equals the file, so the command has a
    // reason to write; the bytes must still come out the same, including the single CR LF at the
    // end.
    ui().SB_save->trigger();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == bytes) << "save";
    const QString copy = folder.path() + QStringLiteral("copy.txt");
    prompter.chooseNext(copy);
    ui().N21->trigger();
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copied.readAll() == bytes) << "save as";
}

TEST_F(MainWindow, ReadFromTheStartDisablesTheControlsUntilTheWorkerEnds)
{
    make();
    setText(QStringLiteral("第一句。第二句。"));
    // Position 4 is the start of the second sentence. The command must ignore it: a reading from
    // the caret would speak only 第二句。
    caretAt(4);
    // Holding the first segment keeps the worker alive for as long as the checks of the disabled
    // controls need; without it the reading might be over before they run.
    engine->holdSpeech(true);
    ui().SB_jexu->trigger();
    ASSERT_TRUE(waitForHeld());
    EXPECT_FALSE(ui().SB_play->isEnabled());
    EXPECT_FALSE(ui().SpinEdit1->isEnabled());
    EXPECT_FALSE(ui().btn_ok->isEnabled());
    // Stop and the voice list are the exceptions that stay usable during a worker reading.
    EXPECT_TRUE(ui().SB_stop->isEnabled());
    EXPECT_TRUE(ui().flatComboBox1->isEnabled());
    EXPECT_TRUE(window->readingState().readingBusy());
    engine->holdSpeech(false);
    engine->releaseSpeech();
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(workerSpoke(), (QStringList{QStringLiteral("第一句。"), QStringLiteral("第二句。")}));
    EXPECT_TRUE(ui().SB_play->isEnabled());
    EXPECT_FALSE(window->readingState().readingBusy());
}

TEST_F(MainWindow, TheReadingHighlightIsNoSelectionSoBackSpaceKeepsTheSegment)
{
    // The segment being read is highlighted, not selected: BackSpace during the reading and after it acts
    // on the caret alone, as it does on any caret, and never takes the highlighted segment away.
    make();
    window->show();
    setText(QStringLiteral("第一句。第二句。"));
    auto highlighted = [&] {
        const QList<QTextEdit::ExtraSelection> shown = memo()->extraSelections();
        return shown.isEmpty() ? QString() : memotext::selectedText(shown.first().cursor);
    };
    engine->holdSpeech(true);
    ui().SB_jexu->trigger();
    ASSERT_TRUE(waitForHeld());
    EXPECT_EQ(highlighted(), QStringLiteral("第一句。"));
    EXPECT_FALSE(memo()->textCursor().hasSelection());
    EXPECT_EQ(memo()->textCursor().position(), 0) << "the caret stands at the segment being read";
    QTest::keyClick(memo(), Qt::Key_Backspace);
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("第一句。第二句。"));

    engine->holdSpeech(false);
    engine->releaseSpeech();
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(workerSpoke(), (QStringList{QStringLiteral("第一句。"), QStringLiteral("第二句。")}));
    EXPECT_EQ(highlighted(), QStringLiteral("第二句。")) << "the last segment stays highlighted";
    EXPECT_EQ(memo()->textCursor().position(), 8) << "the caret rests behind the text read";
    EXPECT_FALSE(memo()->textCursor().hasSelection());
    QTest::keyClick(memo(), Qt::Key_Backspace);
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("第一句。第二句")) << "one character, not the segment";
    EXPECT_EQ(highlighted(), QString()) << "an edit takes the highlight away";

}

TEST_F(MainWindow, AMarkWithATypoIsReadAsTextWithANoteInTheStatusBar)
{
    make();
    setText(QStringLiteral("你好。【语速快】再见。后面。"));
    ui().SB_jexu->trigger();
    ASSERT_TRUE(waitForWorkers());
    QCoreApplication::processEvents();
    EXPECT_EQ(workerSpoke(),
              (QStringList{QStringLiteral("你好。"), QStringLiteral("【语速快】再见。"), QStringLiteral("后面。")}));
    EXPECT_TRUE(window->statusNote().contains(QStringLiteral("标记有误，已按文字朗读：【语速快】")))
        << window->statusNote().toStdString();

    // The next reading without a bad mark takes the note away.
    setText(QStringLiteral("你好。"));
    ui().SB_jexu->trigger();
    ASSERT_TRUE(waitForWorkers());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->statusNote().contains(QStringLiteral("【语速快】")));
}

TEST_F(MainWindow, TheHistoryListShowsAFileOpenedInThisRunAtItsTop)
{
    make();
    const QString a = folder.path() + QStringLiteral("a.txt");
    const QString b = folder.path() + QStringLiteral("b.txt");
    for (const QString& path : {a, b}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text\n");
    }
    auto listed = [&] {
        QStringList out;
        for (int i = 0; i < ui().ListBox1->count(); ++i)
            out.append(ui().ListBox1->item(i)->text());
        return out;
    };
    for (const QString& path : {a, b, a}) {
        clock.advance(1000);
        prompter.chooseNext(path);
        ui().SB_open->trigger();
    }
    EXPECT_EQ(listed(), (QStringList{a, b})) << "newest first, each file once";
    ui().ListBox1->setCurrentRow(1);
    ui().O1->trigger();
    EXPECT_EQ(window->documents()->currentFileName(), b) << "the entry opens the file it shows";
}

// Stop silences the worker's segment where it is (a long run without punctuation sounds for seconds),
// not after it; F7, which stops and then reads from the start, starts its reading at once.
TEST_F(MainWindow, StopSilencesTheWorkersSegmentAtOnce)
{
    const QString first = QStringLiteral("很长的一段没有标点的话，");
    const struct {
        const char* name;
        std::function<void()> stop;
        bool readsAgain;
    } cases[] = {
        {"stop button", [this] { ui().SB_stop->trigger(); }, false},
        {"F11", [this] { hotkeys->press(Qt::Key_F11); }, false},
        {"F7", [this] { hotkeys->press(Qt::Key_F7); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        setText(first + QStringLiteral("第二句。"));
        engine->holdSpeech(true);
        ui().N1->trigger();
        ASSERT_TRUE(waitForHeld());
        engine->clearCalls();

        c.stop();

        // The stop's empty purge is made at once, on the window thread; it lets the held segment go.
        const auto purges = engine->calls(Op::SpeakPurge);
        ASSERT_FALSE(purges.empty());
        EXPECT_TRUE(purges.front().text.isEmpty()) << "the voice is silenced";
        EXPECT_EQ(purges.front().thread, std::this_thread::get_id());
        if (!c.readsAgain) {
            ASSERT_TRUE(waitForWorkers(2000)) << "the silenced worker ends without its segment being let go";
            EXPECT_FALSE(window->readingState().readingBusy());
            EXPECT_TRUE(workerSpoke().isEmpty()) << "nothing more after the stop";
        } else {
            // Still holding: the new reading's first segment comes only if the old worker has ended.
            QDeadlineTimer deadline(2000);
            while (workerSpoke().isEmpty() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(workerSpoke(), QStringList{first}) << "F7's reading starts at once";
            engine->holdSpeech(false);
            engine->releaseSpeech();
            ASSERT_TRUE(waitForWorkers());
            EXPECT_EQ(workerSpoke(), (QStringList{first, QStringLiteral("第二句。")}));
        }
        engine->holdSpeech(false);
        engine->releaseSpeech();
        window.reset();
    }
}

TEST_F(MainWindow, ClosingWhileAWorkerReadsEndsAndJoinsItAtOnce)
{
    // The close command and the window going both end a reading that is held in its first segment; the
    // worker's thread is joined before they return (no event loop runs meanwhile).
    for (const bool command : {true, false}) {
        SCOPED_TRACE(command ? "close command" : "window destroyed");
        make();
        setText(QStringLiteral("第一句。第二句。第三句。"));
        // Prevents the save question, for which no answer is queued in this test.
        memo()->document()->setModified(false);
        engine->holdSpeech(true);
        ui().N1->trigger();
        ASSERT_TRUE(waitForHeld());
        // Both references point into the window and are used only before window.reset(); they let
        // the checks run right after the command without going through the window again.
        ReadingState& state = window->readingState();
        ReadingCommands& readingCommands = commands();
        if (command) {
            // The speech is neither released nor are events processed here, so the command has to
            // end the held segment by itself. If it only waited for the worker, this line would
            // not return.
            ui().SB_close->trigger();
            EXPECT_EQ(state.runningWorkers(), 0);
            EXPECT_EQ(readingCommands.workers().threads(), 0);
            EXPECT_EQ(workerSpoke(), QStringList{QStringLiteral("第一句。")});
            EXPECT_EQ(quits, 1);
        }
        // In the second pass this is the whole test: the destructor meets a held worker and must
        // end and join it. In the first pass the worker is already gone.
        window.reset();
        quits = 0;
    }
}

TEST_F(MainWindow, StopSilencesADirectReadingAtOnce)
{
    make();
    setText(QStringLiteral("欢迎光临，请慢走。"));
    select(0, 4);
    ui().N2->trigger();
    // A direct reading goes out with SpeakAsync from this thread and a worker's with SpeakPurge,
    // so the operation tells which way a text was spoken.
    const auto spoken = engine->calls(Op::SpeakAsync);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("欢迎光临"));
    EXPECT_FALSE(window->readingState().readingBusy()) << "a direct reading leaves the controls free";
    EXPECT_TRUE(ui().SB_play->isEnabled());

    ui().SB_stop->trigger();
    const auto calls = engine->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().op, Op::SpeakPurge);
    EXPECT_TRUE(calls.back().text.isEmpty()) << "the empty purge silences the voice";
    EXPECT_FALSE(window->readingState().stopRequested()) << "no worker to stop";
}

TEST_F(MainWindow, DirectReadingsRefuseWhileAReadingIsBusy)
{
    make();
    setText(QStringLiteral("欢迎光临"));
    memo()->selectAll();
    // Only the flag is set, with no worker behind it. Text, voice and selection are all in order,
    // so the flag is the one thing that can refuse the two commands.
    window->readingState().setReadingBusy(true);
    ui().N2->trigger();
    ui().L1->trigger();
    EXPECT_TRUE(engine->calls(Op::SpeakAsync).empty());
}

TEST_F(MainWindow, CurrentLineReadsOnlyTheDisplayedLineOfAWrappedLine)
{
    make();
    window->resize(900, 700);
    window->show();
    setText(QString(60, QChar(u'字')) + QStringLiteral("。"));
    QCoreApplication::processEvents();
    const QTextBlock block = memo()->document()->firstBlock();
    // How many characters fit on a line depends on the font, so the premise is tested and the
    // expected text below is taken from the layout instead of being written out.
    ASSERT_GT(block.layout()->lineCount(), 1) << "the line must wrap for this test";
    const QTextLine second = block.layout()->lineAt(1);
    // The block is the first in the document, so an offset in it is also a document position. One
    // character in, the column is 2 bytes + 1 = 3.
    caretAt(second.textStart() + 1);
    window->updatePositionDisplay();
    EXPECT_EQ(window->statusPanel(0), QStringLiteral("   2:3")) << "one character into the line: column 3 bytes";

    ui().L1->trigger();
    const auto spoken = engine->calls(Op::SpeakAsync);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, block.text().mid(second.textStart(), second.textLength()));
}

TEST_F(MainWindow, CantoneseVoiceMakesTheDirectReadingTraditional)
{
    make();
    setText(QStringLiteral("国语"));
    // Changing the voice is enough: the conversion to traditional characters is applied to the
    // text on its way to the engine, when the command runs.
    ui().flatComboBox1->setCurrentIndex(2); // Lumora Cantonese Female
    memo()->selectAll();
    ui().N2->trigger();
    const auto spoken = engine->calls(Op::SpeakAsync);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("國語"));
    EXPECT_EQ(spoken[0].voice, 2);
}

TEST_F(MainWindow, BookmarkStoresTheGb18030OffsetAndReadingResumesThere)
{
    make();
    // 中 and 文 are 2 bytes each; 㐀 (Extension A) is 4.
    setText(QStringLiteral("中文㐀\nabc。def。"));
    // The editor menu's 记录书签位置 and the Edit menu's do the same.
    for (QAction* bookmark : {ui().N39, ui().N3}) {
        SCOPED_TRACE(bookmark->objectName().toStdString());
        QFile::remove(folder.settingsPath());
        caretAt(5); // before "bc"
        window->updatePositionDisplay();
        EXPECT_EQ(window->statusPanel(0), QStringLiteral("   2:2"));
        bookmark->trigger();
        const QByteArray file = folder.readSettings();
        EXPECT_TRUE(file.contains("[Position]\r\nLastposi=10\r\nLine=1\r\n")) << file.toStdString();
    }

    caretAt(0);
    ui().N41->trigger();
    EXPECT_TRUE(ui().SB_play->isEnabled()) << "the controls stay enabled for the bookmark reading";
    ASSERT_TRUE(waitForWorkers());
    ASSERT_FALSE(workerSpoke().isEmpty());
    EXPECT_EQ(workerSpoke().front(), QStringLiteral("bc。"));
}

TEST_F(MainWindow, ReadFromTheBookmarkWithoutOneReadsFromTheCaret)
{
    make();
    setText(QStringLiteral("第一句。第二句。"));
    caretAt(4);
    // No bookmark has been stored in this new folder, so the caret at 4 decides, and only the
    // second sentence is spoken.
    ui().N41->trigger();
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(workerSpoke(), QStringList{QStringLiteral("第二句。")});
}

TEST_F(MainWindow, RateAndVolumeSlidersSetTheVoice)
{
    make();
    ui().TrackBar2->setValue(-7);
    ui().TrackBar1->setValue(30);
    EXPECT_EQ(engine->rate(), -7);
    EXPECT_EQ(engine->volume(), 30);
    EXPECT_EQ(ui().StaticText6->text(), QStringLiteral("-7"));
    EXPECT_EQ(ui().StaticText9->text(), QStringLiteral("30"));
}

TEST_F(MainWindow, EveryReadingAndTheTimeAnnouncementStartAtTheSlidersRate)
{
    make();
    ui().TrackBar2->setValue(2);
    setText(QStringLiteral("【语速10】第一句。"));
    caretAt(0);
    ui().N1->trigger();
    ASSERT_TRUE(waitForWorkers());
    ASSERT_FALSE(engine->calls(Op::SpeakPurge).empty());
    EXPECT_EQ(engine->calls(Op::SpeakPurge).back().rate, 10) << "the mark holds within its reading";

    setText(QStringLiteral("第二句。"));
    caretAt(0);
    ui().N1->trigger();
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(engine->calls(Op::SpeakPurge).back().text, QStringLiteral("第二句。"));
    EXPECT_EQ(engine->calls(Op::SpeakPurge).back().rate, 2) << "the next reading starts at the slider's rate";

    setText(QStringLiteral("【语速10】第三句。"));
    caretAt(0);
    ui().N1->trigger();
    ASSERT_TRUE(waitForWorkers());
    TimeAnnouncer& announcer = window->timed().announcer();
    announcer.announcetime(QStringLiteral("3"), QStringLiteral("08:00:00"));
    clock.advance(TimeAnnouncer::kVoiceDelayMs);
    announcer.speakDue();
    ASSERT_FALSE(engine->calls(Op::SpeakAsync).empty());
    EXPECT_EQ(engine->calls(Op::SpeakAsync).back().rate, 2) << "the time is said at the slider's rate";
}

// --- hotkeys ---

TEST_F(MainWindow, HotkeysRunTheirCommandsAndASwitchedOffKeyIsNotHeld)
{
    // F9 is tested in two ways below: the key is not registered, and a press that reaches the
    // window all the same is refused by its switch.
    make(crlf("[System]\nF9=0\n"));
    setText(QStringLiteral("第一句。第二句。"));
    caretAt(4);
    hotkeys->press(Qt::Key_F7);
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(workerSpoke(), (QStringList{QStringLiteral("第一句。"), QStringLiteral("第二句。")}))
        << "F7 reads from the beginning";

    hotkeys->press(Qt::Key_F9);
    window->hotkeyPressed(Qt::Key_F9); // even when it arrives, its switch is off
    EXPECT_FALSE(commands().readcycled().isActive());

    // Starts a direct reading, which leaves no worker, so the effect of F11 is visible as the last
    // call in the engine's record.
    select(0, 4);
    ui().N2->trigger();
    hotkeys->press(Qt::Key_F11);
    EXPECT_EQ(engine->calls().back().op, Op::SpeakPurge) << "F11 stops";

    QSignalSpy music(window.get(), &Tf_speaker::musicToggleRequested);
    hotkeys->press(Qt::Key_F5);
    ASSERT_EQ(music.count(), 1);
    EXPECT_TRUE(music.at(0).at(0).toBool()) << "no music playing: F5 starts it";
}

TEST_F(MainWindow, F5StartsAndStopsTheMusicOfTheMp3filesFolder)
{
    const QString own = folder.path() + QStringLiteral("mp3files/");
    ASSERT_TRUE(QDir().mkpath(own));
    QFile file(own + QStringLiteral("a.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4000, '\x5a')); // not sound: the path is shown, nothing plays
    file.close();
    make();
    EXPECT_EQ(window->musicFolder(), own);
    EXPECT_EQ(ui().BJListBox1->count(), 1);
    EXPECT_FALSE(window->timer(Tf_speaker::Timer::MusicVolume).isActive()) << "no stream: no 20 ms timer";

    hotkeys->press(Qt::Key_F5);
    EXPECT_TRUE(window->bjPlaying());
    EXPECT_EQ(window->statusPanel(3), own + QStringLiteral("a.mp3"));
    EXPECT_TRUE(window->timer(Tf_speaker::Timer::MusicPosition).isActive());
    hotkeys->press(Qt::Key_F5);
    EXPECT_FALSE(window->bjPlaying());
    EXPECT_FALSE(window->timer(Tf_speaker::Timer::MusicPosition).isActive());
}

TEST_F(MainWindow, VoiceBoxAndRoleListsShowChineseAndEnglishFirstAndOtherLanguagesUnderAHeader)
{
    // Another language comes first in the engine's order; the stored Speaker (2) names the Japanese voice.
    const QString backend = QStringLiteral("espeak-ng");
    const QList<VoiceInfo> voices = {
        {QStringLiteral("espeak-ng Afrikaans"), QStringLiteral("af"), QString(), backend},
        {QStringLiteral("Lumora Mandarin Female"), QStringLiteral("cmn"), QStringLiteral("female"), backend},
        {QStringLiteral("espeak-ng Japanese"), QStringLiteral("ja"), QString(), backend},
        {QStringLiteral("Lumora English (US) Male"), QStringLiteral("en-US"), QStringLiteral("male"), backend},
    };
    folder.writeSettings("[Speaker]\r\nSpeaker=2\r\n");
    ASSERT_TRUE(dm.open(folder.databasePath()));
    MainWindowServices services = test::windowServices(&dm, &prompter, &clock);
    services.makeSpeech = [&](PcmSink*) {
        auto made = std::make_unique<test::FakeSpeechEngine>(voices, &clock);
        engine = made.get();
        return made;
    };
    window = std::make_unique<Tf_speaker>(services);

    auto listed = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
        return out;
    };
    const QStringList want{QStringLiteral("女声 国语 - Lumora Mandarin Female"),
                           QStringLiteral("男声 美英 - Lumora English (US) Male"), QStringLiteral("其他语言"),
                           QStringLiteral("espeak-ng Afrikaans"), QStringLiteral("espeak-ng Japanese")};
    QComboBox* box = ui().flatComboBox1;
    EXPECT_EQ(listed(box), want);
    EXPECT_EQ(box->currentText(), QStringLiteral("espeak-ng Japanese")) << "Speaker still names its voice";
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(2)->flags() & Qt::ItemIsSelectable) << "the header is not a voice to choose";
    EXPECT_FALSE(model->item(2)->flags() & Qt::ItemIsEnabled);
    box->setCurrentIndex(1);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentText(), QStringLiteral("espeak-ng Afrikaans")) << "the arrow keys pass over the header";

    // The English voice, second in the box, is the engine's voice 3: the reading and Speaker use that.
    box->setCurrentIndex(1);
    setText(QStringLiteral("你好。"));
    ui().SB_jexu->trigger();
    ASSERT_TRUE(waitForWorkers());
    ASSERT_FALSE(engine->calls(Op::SpeakPurge).empty());
    EXPECT_EQ(engine->calls(Op::SpeakPurge).front().voice, 3);
    memo()->document()->setModified(false);
    ui().SB_close->trigger();
    EXPECT_TRUE(folder.readSettings().contains("Speaker=3")) << folder.readSettings().toStdString();

    // The roles tab lists the voices in the same order under the same header.
    auto* role = window->findChild<QComboBox*>(QStringLiteral("comb_reader1"));
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(listed(role), want);
    auto* roleModel = qobject_cast<QStandardItemModel*>(role->model());
    ASSERT_NE(roleModel, nullptr);
    EXPECT_FALSE(roleModel->item(2)->flags() & Qt::ItemIsSelectable);
}

TEST_F(MainWindow, F9LoopsTheWholeText)
{
    make();
    setText(QStringLiteral("第一句。"));
    hotkeys->press(Qt::Key_F9);
    EXPECT_TRUE(commands().readcycled().isActive());
    // The three characters and the full stop. No tick is made here, so the loop is armed but
    // nothing has been read.
    EXPECT_EQ(commands().loopRangeLength(), 4);
}

// --- loop reading ---

class LoopReading : public MainWindow {
protected:
    // Needs make() first. The interval is in seconds, while clock.advance() takes milliseconds.
    // Both spin boxes are set before the command is triggered, and the selection must be made
    // after setText(), which would discard it.
    void startRangeLoop(int count, int interval)
    {
        setText(QStringLiteral("开头。循环这一段。结尾。"));
        ui().SpinEdit1->setValue(count);
        ui().SpinEdit2->setValue(interval);
        select(3, 6); // 循环这一段。
        ui().SB_repeat->trigger();
    }
    /** One timer tick, then the worker it may have started runs to its end. */
    void tick()
    {
        // The handler is called directly, so a pass does not have to wait for the real timer of
        // 1000 ms; whether a pass is due is decided by the fake clock.
        commands().readcycledTimer();
        ASSERT_TRUE(waitForWorkers());
    }
};

// The first tick reads pass 1 without any waiting. The clock stands still while it reads, so the
// interval counts from that moment: after 60,000 ms nothing happens, after 60,999 ms pass 2 is
// read, and the tick after that ends the loop.
TEST_F(LoopReading, PassesComeAfterTheIntervalAndReselectTheRange)
{
    make();
    startRangeLoop(2, 60);
    EXPECT_TRUE(commands().readcycled().isActive());
    EXPECT_EQ(commands().readcycled().interval(), 1000);
    EXPECT_EQ(speakCalls(), 0) << "nothing is spoken before the first tick";

    tick();
    EXPECT_EQ(commands().loopPass(), 1);
    EXPECT_EQ(workerSpoke(), QStringList{QStringLiteral("循环这一段。")});
    EXPECT_FALSE(ui().SB_play->isEnabled()) << "between passes the controls stay disabled";
    EXPECT_FALSE(window->readingState().readingBusy());

    // Covers 开头。 instead; the second pass must still speak the range remembered when the loop was
    // started.
    select(0, 3); // a selection made meanwhile does not change the range
    clock.advance(60000);
    tick();
    EXPECT_EQ(commands().loopPass(), 1) << "exactly the interval is not more than it";
    clock.advance(999);
    tick();
    EXPECT_EQ(commands().loopPass(), 2);
    EXPECT_EQ(workerSpoke(), (QStringList{QStringLiteral("循环这一段。"), QStringLiteral("循环这一段。")}));

    tick();
    EXPECT_FALSE(commands().readcycled().isActive()) << "the last pass ends the loop at the next tick";
    EXPECT_TRUE(ui().SB_play->isEnabled());
}

TEST_F(LoopReading, TheStatusBarShowsThePassAndTheSecondsBeforeTheNext)
{
    make();
    auto note = [&] {
        for (const QString& part : window->statusNote().split(QStringLiteral("；")))
            if (part.startsWith(QStringLiteral("第 ")))
                return part.trimmed();
        return QString();
    };
    startRangeLoop(3, 12);
    EXPECT_EQ(note(), QStringLiteral("第 1/3 遍"));
    engine->holdSpeech(true);
    commands().readcycledTimer();
    ASSERT_TRUE(waitForHeld());
    EXPECT_EQ(note(), QStringLiteral("第 1/3 遍")) << "while the first pass reads";
    engine->holdSpeech(false);
    engine->releaseSpeech();
    ASSERT_TRUE(waitForWorkers());

    struct Step {
        qint64 advanceMs;
        const char* want;
    };
    const Step steps[] = {
        {0, "第 2/3 遍，12 秒后继续"},
        {5000, "第 2/3 遍，7 秒后继续"},
        {6500, "第 2/3 遍，1 秒后继续"},
        {500, "第 2/3 遍，1 秒后继续"}, // exactly the interval: the pass starts at the next tick
        {1, "第 2/3 遍"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.want);
        clock.advance(s.advanceMs);
        commands().readcycledTimer();
        EXPECT_EQ(note(), QString::fromUtf8(s.want));
    }
    ASSERT_TRUE(waitForWorkers());
    ui().SB_stop->trigger();
    EXPECT_EQ(note(), QString()) << "Stop ends the loop and its note";
}

TEST_F(LoopReading, CountOneReadsOnceAndEndsAtTheNextTick)
{
    make();
    startRangeLoop(1, 60);
    tick();
    EXPECT_EQ(workerSpoke().size(), 1);
    // The loop does not end with its last pass but at the tick that finds no pass left, so the
    // timer is still running here.
    EXPECT_TRUE(commands().readcycled().isActive());
    tick();
    EXPECT_FALSE(commands().readcycled().isActive());
    EXPECT_EQ(workerSpoke().size(), 1);
    EXPECT_TRUE(ui().SB_repeat->isEnabled());
}

TEST_F(LoopReading, StopBetweenPassesEndsTheLoop)
{
    make();
    startRangeLoop(3, 5);
    tick();
    // No worker is running at this point, so stopping has to switch off the timer itself and free
    // the controls without a worker's help.
    ui().SB_stop->trigger();
    EXPECT_FALSE(commands().readcycled().isActive());
    EXPECT_TRUE(ui().SB_play->isEnabled());
    // Well past the interval of 5 seconds, so a loop that was still armed would be due for its
    // second pass.
    clock.advance(10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(workerSpoke().size(), 1);
}

TEST_F(LoopReading, APassEndingBeforeMidnightIsFollowedAfterTheInterval)
{
    make();
    // The interval must be measured with the date. From 23:59:40 to 00:00:05 are 25 s, less than
    // 30, and with 6 more it is 31, so pass 2 is read; by the time of day alone the difference
    // would be negative.
    clock.setNow(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 40)));
    startRangeLoop(2, 30);
    tick();
    clock.advance(25000); // 00:00:05 of the next day
    tick();
    EXPECT_EQ(commands().loopPass(), 1);
    clock.advance(6000);
    tick();
    EXPECT_EQ(commands().loopPass(), 2);
}

TEST_F(LoopReading, WholeTextLoopFromTheMenuSelectsEverything)
{
    make();
    setText(QStringLiteral("甲。乙。"));
    ui().SpinEdit1->setValue(1);
    ui().N22->trigger();
    EXPECT_EQ(commands().loopRangeStart(), 0);
    // The range covers both sentences with their full stops, although nothing was selected
    // beforehand; the worker then speaks it as two segments.
    EXPECT_EQ(commands().loopRangeLength(), 4);
    tick();
    EXPECT_EQ(workerSpoke(), (QStringList{QStringLiteral("甲。"), QStringLiteral("乙。")}));
}

// --- the position display ---

TEST(PositionDisplay, CountsColumnsInGb18030BytesAndReadsTheLineBack)
{
    // The column is the number of GB18030 bytes before the caret plus 1: an empty start gives 1,
    // 中a gives 2 + 1 + 1 = 4, and 㐀 with its 4 bytes gives 5.
    EXPECT_EQ(positionDisplayText(1, u""), QStringLiteral("   1:1"));
    EXPECT_EQ(positionDisplayText(12, u"中a"), QStringLiteral("   12:4"));
    EXPECT_EQ(positionDisplayText(3, u"㐀"), QStringLiteral("   3:5"));
    EXPECT_EQ(positionDisplayLine(u"   12:4"), 12);
    // Displayed lines start at 1, so 0 can stand for a text from which no line can be read.
    EXPECT_EQ(positionDisplayLine(u""), 0);
    EXPECT_EQ(positionDisplayLine(u"abc"), 0);
}

} // namespace
