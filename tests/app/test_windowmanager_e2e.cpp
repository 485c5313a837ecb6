// The real lumora program on an X server of its own (1366×768) with a real window manager (Openbox), at
// scale 1 and 2: the close command's save question answered with Esc leaves the program running with its text,
// the desktop's locale chooses the windows' language, and with LUMORA_SCREENSHOT_DIR set, pictures of the main
// window and the settings dialog (in each language) are written there.
#include "support/lumoraprocess.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::waitUntil;

namespace {

bool haveTools()
{
    // QStandardPaths::findExecutable searches PATH and returns an empty string for a tool it
    // cannot find. One missing tool is enough for false, and SetUp then skips the test instead of
    // failing it.
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

void stop(QProcess& p)
{
    // TearDown also calls this for processes that were never started, for example after a skipped
    // SetUp, and those return here at once.
    if (p.state() == QProcess::NotRunning)
        return;
    // The polite request comes first so that the process can end in its own way. One that ignores
    // it for 5 s is killed, so a single call blocks for about 7 s at the longest.
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

/** Reads the screen from the X server's frame buffer file (XWD, as Xvfb -fbdir keeps it). */
QImage readXwd(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // Header fields are 32-bit big-endian numbers, addressed below as field index times 4. A field
    // past the end of the data reads as 0, so a truncated header ends up as a zero width or depth
    // and is refused further down.
    auto card = [&](qsizetype at) -> quint32 {
        if (at + 4 > data.size())
            return 0;
        const auto* b = reinterpret_cast<const uchar*>(data.constData() + at);
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    };
    const quint32 headerSize = card(0);
    const quint32 width = card(4 * 4);
    const quint32 height = card(5 * 4);
    const quint32 byteOrder = card(7 * 4);
    const quint32 bitsPerPixel = card(11 * 4);
    const quint32 bytesPerLine = card(12 * 4);
    const quint32 masks[3] = {card(14 * 4), card(15 * 4), card(16 * 4)};
    const quint32 colours = card(19 * 4);
    // The pixels follow the header and a colour table of 12 bytes per entry. With a 160-byte
    // header and 256 entries they would start at 160 + 3072 = 3232.
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    // Only 32-bit pixels are decoded. A frame buffer of another depth, an empty one, or a file
    // shorter than its rows need gives a null image, which screenshot reports as a failure.
    if (bitsPerPixel != 32 || width == 0 || height == 0 || start + qsizetype(bytesPerLine) * height > data.size())
        return {};
    // Moves the masked bits down to bit 0 and stretches them to 0..255. Mask 0x00ff0000 on pixel
    // 0x00336699 gives shift 16 and 0x33 unchanged, while a five-bit mask of 0xf800 has a maximum
    // of 31, so 16 becomes 16 * 255 / 31 = 131. A zero mask must return early because the loop
    // would find no set bit to stop at.
    auto channel = [](quint32 pixel, quint32 mask) {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1u))
            ++shift;
        return int(((pixel & mask) >> shift) * 255 / (mask >> shift));
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        // Rows are found through bytesPerLine rather than width * 4, since a row may be padded at
        // its end.
        const auto* line = reinterpret_cast<const uchar*>(data.constData() + start + qsizetype(bytesPerLine) * y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = line + 4 * x;
            // Byte order 0 means the least significant byte comes first: bytes 99 66 33 00 (hex)
            // then make 0x00336699. Any other value is read with the most significant byte first.
            const quint32 pixel = byteOrder == 0 ? quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]
                                                 : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
            out[x] = qRgb(channel(pixel, masks[0]), channel(pixel, masks[1]), channel(pixel, masks[2]));
        }
    }
    return image;
}

// The test parameter is the scale factor given to the program. The fixture owns the three
// processes, and its helpers talk to the windows only through command-line tools, each run with
// the environment that names this X server.
class WindowManager : public testing::TestWithParam<int> {
protected:
    test::TempDataFolder folder;
    // Holds the frame buffer, configuration and runtime folders of one test, and is deleted
    // together with the fixture.
    QTemporaryDir run;
    QProcess xserver;
    QProcess openbox;
    QProcess lumora;
    // Empty until Xvfb has reported its number in SetUp. environment() copies it into DISPLAY, so
    // it must be set before openbox, lumora or one of the tools is started.
    QString display;

    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "needs Xvfb, openbox, xdotool, xprop and xwininfo (scripts/deps.sh test installs them)";
        ASSERT_TRUE(run.isValid());
        // The folders are made before the server starts because -fbdir names a directory that Xvfb
        // puts its file into.
        QDir(run.path()).mkpath(QStringLiteral("fb"));
        QDir(run.path()).mkpath(QStringLiteral("config"));
        QDir(run.path()).mkpath(QStringLiteral("runtime"));
        // The XDG specification wants the runtime folder to be accessible to its owner alone, so
        // group and others get no rights.
        QFile::setPermissions(run.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // An X server of this test's own: the window manager does not touch the other tests' windows.
        xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp"), QStringLiteral("-fbdir"), run.filePath(QStringLiteral("fb"))});
        ASSERT_TRUE(xserver.waitForStarted(5000));
        // With -displayfd 1 the server picks a free display number itself and prints it to
        // standard output once it is ready. The wait also ends when the server exits, so that a
        // failed start does not use up the full 10 s.
        ASSERT_TRUE(waitUntil([&] { return xserver.canReadLine() || xserver.state() == QProcess::NotRunning; }, 10000));
        // A line "99" becomes ":99". If the server printed nothing, only the colon is left and the
        // size check below fails.
        display = QLatin1Char(':') + QString::fromLatin1(xserver.readLine()).trimmed();
        ASSERT_GT(display.size(), 1) << "Xvfb gave no display";

        openbox.setProcessEnvironment(environment());
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(openbox.waitForStarted(5000));
        // A started process does not yet manage windows. A window manager announces itself by
        // setting this property on the root window, and xprop prints "window id" only once it is
        // there.
        ASSERT_TRUE(waitUntil([&] { return tool(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                                           QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                               .contains(QStringLiteral("window id")); },
                              10000))
            << "the window manager runs";

        // No voice information window at the start: the main window is the only one.
        folder.writeSettings("[System]\r\nTts_information=1\r\n");
    }

    void TearDown() override
    {
        // The program and the window manager are clients of the X server, so the server goes last.
        // googletest runs TearDown even after SetUp failed or skipped.
        stop(lumora);
        stop(openbox);
        stop(xserver);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // Openbox looks here for its user configuration, so the settings of whoever runs the test
        // do not change frames or key bindings.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), run.filePath(QStringLiteral("config")));
        // A runtime folder of its own: the program's single-instance lock is not that of the other tests'.
        // The sound server is still reached through PULSE_SERVER.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.filePath(QStringLiteral("runtime")));
        // An inherited platform such as offscreen would keep the program's windows off the X
        // server.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("LUMORA_PROMPTER_LOG")); // the real message boxes
        return env;
    }

    // Runs one program to its end and returns its trimmed standard output. The exit code is not
    // looked at: a tool that fails to start gives an empty string, which callers see as missing
    // text.
    QString tool(const QString& program, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, arguments);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString xdotool(const QStringList& arguments) const { return test::xdotool(arguments, environment()); }
    // No window is named, so the keys go to whichever window has the focus. Callers activate the
    // wanted window first.
    void key(const QString& keys) const { xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys}); }

    /** The program's visible windows whose name matches name. */
    QStringList windows(const QString& name = QStringLiteral(".")) const
    {
        // With --all a window has to match both the process and the name; otherwise either would
        // do. The name is a regular expression, and the default "." accepts every window with a
        // non-empty title. Each id comes on a line of its own, and no match gives an empty list.
        return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(lumora.processId()), QStringLiteral("--name"), name})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    /** The window's rectangle on the screen with the window manager's frame. */
    QRect frameOf(const QString& id) const
    {
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        // A label that is not in the output counts as 0, so a window that has gone yields a
        // zero-sized rectangle. The match is case-sensitive, which keeps "Border width" from being
        // taken for "Width".
        auto field = [&](const QString& name) {
            const auto m = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        QRect r(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                field(QStringLiteral("Width")), field(QStringLiteral("Height")));
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const QString extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        const QStringList parts = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // xwininfo describes the window without its frame, so the four extents are added outwards.
        // A window at 10,40 of 800×600 with extents 1, 1, 20, 5 becomes 9,20 of 802×625. Without
        // the property the list is empty and the bare window is returned.
        if (parts.size() == 4)
            r.adjust(-parts[0].trimmed().toInt(), -parts[2].trimmed().toInt(), parts[1].trimmed().toInt(),
                     parts[3].trimmed().toInt());
        return r;
    }

    /** Writes the window, frame included, to LUMORA_SCREENSHOT_DIR/file when that is set. */
    void screenshot(const QString& id, const QString& file) const
    {
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1365"), QStringLiteral("767")}); // no pointer on the window
        QTest::qWait(700); // the last paint reaches the frame buffer
        const QImage screen = readXwd(run.filePath(QStringLiteral("fb/Xvfb_screen0")));
        // A failed ASSERT here leaves only this helper; the calling test carries on but is still
        // marked as failed.
        ASSERT_FALSE(screen.isNull()) << "the frame buffer of the X server";
        // The area is clipped to the screen because QImage::copy would fill parts outside the
        // image with blank pixels.
        const QRect area = frameOf(id).intersected(screen.rect());
        ASSERT_FALSE(area.isEmpty());
        EXPECT_TRUE(screen.copy(area).save(QDir(dir).absoluteFilePath(file))) << file.toStdString();
    }
};

TEST_P(WindowManager, EscAtTheCloseCommandsSaveQuestionKeepsTheProgramAndItsText)
{
    const int scale = GetParam();
    QProcessEnvironment env = environment();
    // Only the program gets the scale factor. The tools keep reporting X server pixels, so at
    // scale 2 the window has to fit into 683×384 logical pixels to pass the placement check.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    lumora.setProcessEnvironment(env);
    lumora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lumora.start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), {});
    ASSERT_TRUE(lumora.waitForStarted(5000));
    QString main;
    // waitForStarted only says that the process exists, and its window comes later. value(0) is
    // empty while nothing matches, which keeps the wait going.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList found = windows(QStringLiteral("专业版"));
            main = found.value(0);
            return !main.isEmpty();
        },
        15000))
        << "the main window appears";
    const QRect placed = frameOf(main);
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(placed)) << "the window, frame included, is on the screen: "
                                                           << placed.x() << "," << placed.y() << " " << placed.width()
                                                           << "×" << placed.height();

    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    QTest::qWait(300);
    // This text is the unsaved work that the save question in the loop is about.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("Welcome to our store.")});
    QTest::qWait(300);
    screenshot(main, QStringLiteral("main-window-scale%1.png").arg(scale));

    // The close command from the File menu, twice: each time the save question comes, in front and with the
    // keyboard, and Esc at it leaves the program running with the text still unsaved (so it asks again).
    for (int round = 1; round <= 2; ++round) {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
        key(QStringLiteral("alt+f"));
        key(QStringLiteral("c"));
        QString box;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The main window was the only one before, so another id belonging to this process
                // is taken for the question.
                for (const QString& id : windows()) {
                    if (id != main)
                        box = id;
                }
                return !box.isEmpty();
            },
            8000))
            << "round " << round << ": the save question appears";
        // A window can be visible before it gets the focus, hence the wait. Esc sent too early
        // would go to another window.
        EXPECT_TRUE(waitUntil([&] { return xdotool({QStringLiteral("getwindowfocus")}) == box; }, 3000))
            << "round " << round << ": the question has the keyboard";
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return !windows().contains(box); }, 5000)) << "round " << round << ": Esc closes it";
        // Gives a program that wrongly took Esc as consent the time to quit, so that the state
        // check does not pass too early.
        QTest::qWait(500);
        ASSERT_EQ(lumora.state(), QProcess::Running) << "round " << round << ": the program goes on";
        EXPECT_TRUE(windows().contains(main)) << "round " << round << ": with its window";
    }

    // The settings dialog from the Settings menu (its last entry).
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    key(QStringLiteral("alt+s"));
    // Up in a freshly opened menu goes to its last entry, so the test does not depend on how many
    // entries come before it.
    key(QStringLiteral("Up"));
    key(QStringLiteral("Return"));
    QString settings;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The anchors demand the whole title, so a window that merely contains these words
            // does not match.
            settings = windows(QStringLiteral("^系统设置$")).value(0);
            return !settings.isEmpty();
        },
        8000))
        << "the settings dialog opens";
    const QRect dialog = frameOf(settings);
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(dialog)) << "the dialog, frame included, is on the screen: "
                                                           << dialog.x() << "," << dialog.y() << " " << dialog.width()
                                                           << "×" << dialog.height();
    screenshot(settings, QStringLiteral("settings-scale%1.png").arg(scale));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return windows(QStringLiteral("^系统设置$")).isEmpty(); }, 5000));
    EXPECT_EQ(lumora.state(), QProcess::Running);
}

TEST_P(WindowManager, TheFirstStartsVoiceNoticeOpensInFrontOfTheMainWindow)
{
    folder.writeSettings("[System]\r\nTts_information=0\r\n");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(GetParam()));
    lumora.setProcessEnvironment(env);
    lumora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lumora.start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), {});
    ASSERT_TRUE(lumora.waitForStarted(5000));
    QString main;
    QString notice;
    ASSERT_TRUE(waitUntil(
        [&] {
            main = windows(QStringLiteral("专业版")).value(0);
            notice = windows(QStringLiteral("^使用须知$")).value(0);
            return !main.isEmpty() && !notice.isEmpty();
        },
        15000))
        << "the main window and the voice notice appear";
    // The window manager's stacking, bottom to top: the notice above the main window, and it has the keyboard.
    auto stackPosition = [&](const QString& id) {
        const QString stacking =
            tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        const QStringList ids = stacking.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            bool ok = false;
            if (ids[i].trimmed().toULongLong(&ok, 16) == id.toULongLong() && ok)
                return int(i);
        }
        return -1;
    };
    EXPECT_TRUE(waitUntil([&] { return stackPosition(main) >= 0 && stackPosition(notice) > stackPosition(main); },
                          3000))
        << "the notice is above the main window: " << stackPosition(notice) << " over " << stackPosition(main);
    EXPECT_TRUE(waitUntil([&] { return xdotool({QStringLiteral("getwindowfocus")}) == notice; }, 3000))
        << "the notice has the keyboard";
}

// The desktop's locale chooses the language of the program's windows: LANG alone, LANGUAGE and the other locale
// variables unset. With LUMORA_SCREENSHOT_DIR set, the main window and the settings dialog of each language are written
// there.
TEST_P(WindowManager, TheDesktopsLocaleChoosesTheWindowsLanguage)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "the languages are shown at scale 1";
    const struct {
        const char* lang;
        const char* code;
        QString mainTitle;
        QString settingsTitle;
    } cases[] = {
        {"en_US.UTF-8", "en", QStringLiteral("Lumora (Professional)"), QStringLiteral("Settings")},
        {"zh_HK.UTF-8", "zh_HK", QStringLiteral("Lumora(專業版)"), QStringLiteral("系統設置")},
        {"zh_TW.UTF-8", "zh_TW", QStringLiteral("Lumora(專業版)"), QStringLiteral("系統設定")},
        {"zh_CN.UTF-8", "zh_CN", QStringLiteral("Lumora(专业版)"), QStringLiteral("系统设置")},
    };
    // The window titled title, by its _NET_WM_NAME: where the machine lacks the locale, the C library falls
    // back to ASCII and the old WM_NAME, which xdotool's search reads under the window manager, is garbled.
    auto titled = [&](const QString& title) {
        for (const QString& id : windows()) {
            const QString name =
                tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")});
            if (name.section(QLatin1Char('"'), 1, -2) == title)
                return id;
        }
        return QString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        QProcessEnvironment env = environment();
        // The program's environment only: the window manager and xdotool keep the machine's locale.
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        lumora.setProcessEnvironment(env);
        lumora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        lumora.start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), {});
        ASSERT_TRUE(lumora.waitForStarted(5000));
        QString main;
        ASSERT_TRUE(waitUntil(
            [&] {
                main = titled(c.mainTitle);
                return !main.isEmpty();
            },
            15000))
            << "the main window appears with its title in the language";
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
        QTest::qWait(300);
        screenshot(main, QStringLiteral("main-window-%1.png").arg(QLatin1String(c.code)));
        // The settings dialog from the Settings menu (its last entry), as above.
        key(QStringLiteral("alt+s"));
        key(QStringLiteral("Up"));
        key(QStringLiteral("Return"));
        QString settings;
        EXPECT_TRUE(waitUntil(
            [&] {
                settings = titled(c.settingsTitle);
                return !settings.isEmpty();
            },
            8000))
            << "the settings dialog opens with its title in the language";
        if (!settings.isEmpty())
            screenshot(settings, QStringLiteral("settings-%1.png").arg(QLatin1String(c.code)));
        stop(lumora);
    }
}

// The function names the two runs scale1 and scale2 in the test output instead of numbering them
// by index.
INSTANTIATE_TEST_SUITE_P(Scales, WindowManager, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "scale" + std::to_string(info.param); });

} // namespace
