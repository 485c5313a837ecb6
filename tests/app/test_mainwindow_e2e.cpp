// The real lumora program on an X server with a tray host and a private PulseAudio server: hotkeys
// pressed with xdotool while another window has the keyboard, the speech heard on the sink's monitor,
// the tray icon clicked, a second start. Also the X11 key grab itself, against a second client.
#include "app/hotkeys/x11hotkeys.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "storage/datamodule.h"
#include "support/lumoraprocess.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "speech/espeakengine.h"
#include "speech/onnxruntime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace lumora;
using lumora::test::endLumora;
using lumora::test::mainWindowOf;
using lumora::test::startLumora;
using lumora::test::waitUntil;
using lumora::test::xdotool;

namespace {

void key(const QString& name) { xdotool({QStringLiteral("key"), name}); }

bool haveDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

// The loudness of the last ms milliseconds of what the monitor recorded.
double recentRms(const QByteArray& pcm, int ms)
{
    const std::int64_t frames = test::PulseServer::kRate * ms / 1000;
    const std::int64_t all = test::PulseServer::frames(pcm);
    return test::PulseServer::rms(pcm, std::max<std::int64_t>(0, all - frames), std::min(frames, all));
}

TEST(X11Hotkeys, GrabsWithEveryLockCombinationAndRefusesAKeyHeldElsewhere)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X server (scripts/test starts one)";
    X11Hotkeys first;
    X11Hotkeys second;
    ASSERT_TRUE(first.isConnected());
    EXPECT_GE(first.lockCombinations().size(), 4u) << "Caps Lock and Num Lock at least";

    EXPECT_TRUE(first.grab({Qt::Key_F9}).isEmpty());
    EXPECT_EQ(second.grab({Qt::Key_F9}), QList<int>{Qt::Key_F9}) << "another client holds F9";
    EXPECT_TRUE(second.heldKeys().isEmpty());

    QSignalSpy pressed(&first, &GlobalHotkeys::activated);
    key(QStringLiteral("F9"));
    ASSERT_TRUE(pressed.wait(3000));
    EXPECT_EQ(pressed.takeFirst().at(0).toInt(), int(Qt::Key_F9));

    for (const QString& lock : {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}) {
        key(lock);
        key(QStringLiteral("F9"));
        EXPECT_TRUE(pressed.wait(3000)) << "F9 with " << lock.toStdString() << " on";
        pressed.clear();
        key(lock);
    }

    first.release();
    EXPECT_TRUE(second.grab({Qt::Key_F9}).isEmpty()) << "given back, the key is free for others";
}

// xdotool's search ends with an X error when a window it looks at is destroyed meanwhile; the helper asks
// again, so a window that stays in view is found while another client's windows come and go.
TEST(XdotoolSearch, FindsAWindowWhileAnotherClientsWindowsComeAndGo)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X server (scripts/test starts one)";
    QWidget probe;
    probe.setWindowTitle(QStringLiteral("lumora-xdotool-probe"));
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));

    std::atomic<bool> done{false};
    std::thread churn([&] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // A round trip: the requests before it have been carried out.
        auto sync = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
        std::vector<xcb_window_t> windows(64);
        while (!done) {
            for (xcb_window_t& w : windows) {
                w = xcb_generate_id(c);
                xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                  XCB_COPY_FROM_PARENT, 0, nullptr);
                xcb_map_window(c, w);
            }
            sync();
            for (xcb_window_t w : windows)
                xcb_destroy_window(c, w);
            sync();
        }
        xcb_disconnect(c);
    });
    int found = 0;
    for (int i = 0; i < 30; ++i) {
        found += !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^lumora-xdotool-probe$")})
                      .isEmpty();
    }
    done = true;
    churn.join();
    EXPECT_EQ(found, 30) << "searches that missed the window in view";
}

class Program : public ::testing::Test {
protected:
    test::TempDataFolder folder;
    test::PulseServer pulse;
    std::unique_ptr<QProcess> lumora;
    QString window;

    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "needs an X server with a tray host (scripts/test starts them)";
        ASSERT_TRUE(startServer());
    }

    /** Starts the private sound server; false, with a failure that says why, when it does not start. */
    bool startServer()
    {
        // The harness's own sound server holds the session bus name a second server would take, and
        // a server that cannot take it stops: this private one starts without the bus.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QString error;
        const bool started = pulse.start(&error);
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        EXPECT_TRUE(started) << error.toStdString();
        return started;
    }

    void TearDown() override
    {
        if (lumora)
            endLumora(*lumora);
    }

    QString promptLog() const { return folder.path() + QStringLiteral("prompts.log"); }

    /** lumora with its message boxes written to the prompt log; null when it does not start. */
    std::unique_ptr<QProcess> startProgram(const QStringList& arguments = {})
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LUMORA_PROMPTER_LOG"), promptLog());
        return startLumora(env, arguments);
    }

    /** Starts lumora and waits for its main window; the window id in window. */
    void start()
    {
        // The voice notice would open in front of the main window and take the keyboard the tests type with.
        ASSERT_TRUE(SettingsFile(folder.settingsPath()).write(keys::Tts_information, true));
        lumora = startProgram();
        ASSERT_TRUE(lumora);
        ASSERT_TRUE(waitUntil(
            [&] {
                window = mainWindowOf(lumora->processId());
                return !window.isEmpty();
            },
            15000));
    }

    bool mainWindowVisible() { return !mainWindowOf(lumora->processId()).isEmpty(); }

    void typeIntoEditor(const QString& text)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        QTest::qWait(300);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text});
        QTest::qWait(300);
    }
};

TEST_F(Program, F7WhileAnotherWindowHasTheKeyboardReadsAloudAndF11Stops)
{
    start();
    // Many short sentences: the reading would go on for a long time unless F11 stops it.
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Welcome to our store. ");
    typeIntoEditor(text);

    QLineEdit other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const QString otherId = QString::number(other.winId());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherId});
    ASSERT_EQ(xdotool({QStringLiteral("getwindowfocus")}), otherId);

    ASSERT_TRUE(pulse.startRecording());
    QTest::qWait(300);
    EXPECT_LT(recentRms(pulse.recorded(), 250), 0.001) << "silence before the hotkey";
    key(QStringLiteral("F7"));
    EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 250) > 0.01; }, 8000))
        << "the reading is heard on the monitor";
    EXPECT_TRUE(other.hasFocus() || xdotool({QStringLiteral("getwindowfocus")}) == otherId)
        << "the key did not take the keyboard from the other window";

    QTest::qWait(1000);
    key(QStringLiteral("F11"));
    // Stop lets the worker finish the segment it speaks (one short sentence and its pause).
    EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 1000) < 0.001; }, 6000))
        << "F11 stops the reading";
    QTest::qWait(1500);
    EXPECT_LT(recentRms(pulse.recorded(), 1500), 0.001) << "and it stays silent";
}

// A segment without punctuation is up to 500 bytes, some 15 seconds of speech: F11 silences it where it
// is, as it silences the reading between segments.
TEST_F(Program, F11SilencesALongSegmentWithoutPunctuationAtOnce)
{
    start();
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("welcome to our store ");
    typeIntoEditor(text);
    ASSERT_TRUE(pulse.startRecording());
    QTest::qWait(300);
    key(QStringLiteral("F7"));
    ASSERT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 250) > 0.01; }, 8000))
        << "the reading is heard on the monitor";
    QTest::qWait(1500);
    ASSERT_GT(recentRms(pulse.recorded(), 250), 0.01) << "still inside the first segment";

    QElapsedTimer timer;
    timer.start();
    key(QStringLiteral("F11"));
    const bool silent = waitUntil([&] { return recentRms(pulse.recorded(), 100) < 0.001; }, 3000);
    const qint64 ms = timer.elapsed();
    std::printf("silent %lld ms after F11 was sent (the key's way through X included)\n", static_cast<long long>(ms));
    EXPECT_TRUE(silent && ms < 800) << "silent after " << ms << " ms";
    QTest::qWait(1500);
    EXPECT_LT(recentRms(pulse.recorded(), 1500), 0.001) << "and it stays silent";
}

TEST_F(Program, F7ReadsWithTheNaturalVoiceChosenInTheSettings)
{
    if (!speech::OnnxRuntime::shared())
        GTEST_SKIP() << "ONNX Runtime is not installed";
    const QString voices = qEnvironmentVariable("LUMORA_TEST_MODELS", QStringLiteral(LUMORA_TEST_MODELS));
    if (!QFile::exists(voices + QStringLiteral("/en_US-ljspeech-medium/en_US-ljspeech-medium.onnx")))
        GTEST_SKIP() << "the test voice is not there (scripts/neural-runtime.sh test fetches it)";
    // The voice comes after espeak-ng's; its index is where the program lists it.
    const int index = int(speech::espeakVoices().size());
    SettingsFile settings(folder.settingsPath());
    ASSERT_TRUE(settings.write(keys::ModelFolder, voices));
    ASSERT_TRUE(settings.write(keys::Speaker, index));
    // The program's list, as lumora-cli makes it from the same data folder, has the natural voice there.
    QProcess list;
    list.start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora-cli"), {QStringLiteral("voices")});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput())
                    .contains(QStringLiteral("\n%1\tLumora Natural English (US) ljspeech\t").arg(index)));
    start();
    typeIntoEditor(QStringLiteral("Welcome to our store. The train to Oxford leaves at nine."));

    ASSERT_TRUE(pulse.startRecording());
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    key(QStringLiteral("F7"));
    EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 100) > 0.01; }, 8000))
        << "the natural voice is heard on the monitor";
    std::printf("F7 to the natural voice heard: %lld ms (the harness polls the monitor)\n",
                static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 1500) < 0.001; }, 15000)) << "the reading ends";
    QFile log(promptLog());
    EXPECT_FALSE(log.exists() && log.open(QIODevice::ReadOnly) && !log.readAll().isEmpty()) << "no message box";
}

TEST_F(Program, F9SwitchedOffIsLeftToOtherPrograms)
{
    folder.writeSettings("[System]\r\nF9=0\r\n");
    start();
    X11Hotkeys ours;
    ASSERT_TRUE(ours.isConnected());
    EXPECT_TRUE(ours.grab({Qt::Key_F9}).isEmpty()) << "lumora did not take F9";
    EXPECT_EQ(ours.grab({Qt::Key_F7}), QList<int>{Qt::Key_F7}) << "but it holds F7";

    QSignalSpy pressed(&ours, &GlobalHotkeys::activated);
    key(QStringLiteral("F9"));
    EXPECT_TRUE(pressed.wait(3000)) << "F9 reaches the other program";
}

TEST_F(Program, TrayLeftClickHidesAndShowsTheWindow)
{
    start();
    QString tray;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The icon's window in the tray host: of class lumora and named "Lumora" (the main window's
            // name is longer). It carries no process id; this test's program is the only lumora here.
            tray.clear();
            const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--classname"), QStringLiteral("^lumora$")})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                if (xdotool({QStringLiteral("getwindowname"), id}) == QLatin1String("Lumora"))
                    tray = id;
            }
            return !tray.isEmpty();
        },
        10000))
        << "the tray icon is embedded in the tray host";

    auto clickTray = [&] {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), tray, QStringLiteral("8"),
                 QStringLiteral("8")});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    ASSERT_TRUE(mainWindowVisible());
    clickTray();
    EXPECT_TRUE(waitUntil([&] { return !mainWindowVisible(); }, 5000)) << "a left click hides the window";
    clickTray();
    EXPECT_TRUE(waitUntil([&] { return mainWindowVisible(); }, 5000)) << "and the next shows it";
}

TEST_F(Program, ASecondStartWithAFileOpensItInTheFirstWindowWithoutABox)
{
    start();
    const QString file = folder.path() + QStringLiteral("第二次启动.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("欢迎光临。");
    }
    // Named from the second start's own folder, as a file manager or a shell gives it.
    QDir::setCurrent(folder.path());
    auto second = startProgram({QStringLiteral("第二次启动.txt")});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0) << "handed over, nothing to complain about";
    EXPECT_EQ(lumora->state(), QProcess::Running);
    EXPECT_TRUE(mainWindowVisible());
    // The first window opened it: it is the newest entry of the history.
    EXPECT_TRUE(waitUntil(
        [&] {
            TDM dm;
            return dm.open(folder.databasePath()) && !dm.historyFiles().isEmpty()
                   && dm.historyFiles().first() == file;
        },
        10000));
    QFile log(promptLog());
    EXPECT_FALSE(log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(QStringLiteral("程序已经在运行中!")))
        << "the message is in the running window's status bar, not a box";
}

// Lumora started before its sound server (a login where the server comes late); the server then killed and
// started again on the same socket.
class ProgramBeforeItsSoundServer : public Program {
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "needs an X server with a tray host (scripts/test starts them)";
        // Lumora inherits the address of a socket where no server runs yet.
        pulse.applyEnvironment();
    }

    // How many times the window's status bar took a note about the sound server that contains text.
    int notes(const QString& text) const
    {
        QFile log(promptLog());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
            count += line.startsWith(QStringLiteral("note\t")) && line.contains(text) ? 1 : 0;
        return count;
    }
};

TEST_F(ProgramBeforeItsSoundServer, F7IsHeardOnceTheServerAppearsAndAgainAfterItWasKilledAndRestarted)
{
    const QString unavailable = QStringLiteral("声音服务不可用");
    const QString back = QStringLiteral("声音服务已恢复");
    start();
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Welcome to our store. ");
    typeIntoEditor(text);
    EXPECT_TRUE(waitUntil([&] { return notes(unavailable) == 1; }, 8000)) << "the status bar says it waits";

    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(startServer());
        ASSERT_TRUE(waitUntil([&] { return notes(back) == round; }, 10000))
            << "the status bar says the sound is back, round " << round;
        ASSERT_TRUE(pulse.startRecording());
        key(QStringLiteral("F7"));
        EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 250) > 0.01; }, 8000))
            << "F7 is heard, round " << round;
        key(QStringLiteral("F11"));
        EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 1000) < 0.001; }, 6000))
            << "F11 stops the reading, round " << round;
        if (round == 1) {
            pulse.kill();
            EXPECT_TRUE(waitUntil([&] { return notes(unavailable) == 2; }, 8000))
                << "the status bar says the sound went away";
        }
    }
    EXPECT_EQ(lumora->state(), QProcess::Running);
}

} // namespace
