// The main window's placement: fitted to the screen and kept in the settings file's [Window] section.
#include "app/windowplacement.h"

#include "settings/settingsfile.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumora;

TEST(WindowPlacement, FitIntoMovesAndShrinksIntoTheAvailableArea)
{
    const QRect screen(0, 0, 1366, 740); // 1366x768 without a 28-pixel panel
    const QRect second(1366, 0, 1920, 1050);
    struct Case {
        const char* name;
        QRect window;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"fits already", QRect(10, 20, 800, 600), screen, QRect(10, 20, 800, 600)},
        {"the designed 1200x800 on a 768 screen", QRect(0, 0, 1200, 800), screen, QRect(0, 0, 1200, 740)},
        {"off the bottom right", QRect(1000, 600, 800, 400), screen, QRect(566, 340, 800, 400)},
        {"off the top left", QRect(-300, -50, 800, 400), screen, QRect(0, 0, 800, 400)},
        {"larger both ways", QRect(50, 50, 4000, 3000), screen, screen},
        {"on the second screen", QRect(3000, 900, 800, 400), second, QRect(2486, 650, 800, 400)},
        {"invalid stays", QRect(), screen, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitInto(c.window, c.available), c.expected);
    }
}

TEST(WindowPlacement, RoomLeavesTheFrameAndRoundsInwards)
{
    const QRect screen(0, 0, 1366, 740);
    const QMargins frame(2, 24, 2, 2);
    struct Case {
        const char* name;
        QRect available;
        QMargins frame;
        qreal ratio;
        QRect expected;
    };
    const Case cases[] = {
        {"scale 1: the area less the frame", screen, frame, 1.0, QRect(2, 24, 1362, 714)},
        {"no frame at scale 1", screen, QMargins(), 1.0, screen},
        // 683 logical pixels at scale 2 may be 1365 device pixels as well as 1366: one is kept free.
        {"scale 2", QRect(0, 0, 683, 370), frame, 2.0, QRect(2, 24, 678, 343)},
        // 1093 logical pixels at 1.25 are 1366.25 device pixels, a quarter more than the screen has; a
        // margin of 2 is 2.5 device pixels, so 3 are kept free.
        {"scale 1.25", QRect(0, 0, 1093, 614), frame, 1.25, QRect(3, 24, 1087, 587)},
        {"scale 1.5", QRect(0, 0, 911, 512), QMargins(1, 16, 1, 1), 1.5, QRect(2, 16, 907, 494)},
        {"a second screen to the right at 1.25", QRect(1093, 0, 1093, 614), frame, 1.25, QRect(1096, 24, 1087, 587)},
        {"a panel above at 1.25", QRect(0, 22, 1093, 592), frame, 1.25, QRect(3, 47, 1087, 564)},
        {"a frame larger than the area", QRect(0, 0, 20, 20), QMargins(10, 10, 10, 10), 1.0, QRect()},
        {"invalid area", QRect(), frame, 1.0, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roomFor(c.available, c.frame, c.ratio), c.expected);
    }
}

// Device pixels as the toolkit makes them from logical ones: position and size each scaled and rounded.
QRect toDevice(const QRect& r, qreal ratio)
{
    return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
}

TEST(WindowPlacement, AWindowAsLargeAsTheRoomIsWholeOnTheScreenAtEveryScale)
{
    // The screen and the frame are given in device pixels, as the display and the window manager know them;
    // the program sees them in logical pixels, rounded, and takes at least a title bar's and borders' worth.
    const QRect devices[] = {QRect(0, 0, 1366, 768), QRect(0, 28, 1366, 740), QRect(0, 0, 1920, 1050),
                             QRect(0, 0, 1365, 767)};
    const QMargins frames[] = {QMargins(), QMargins(2, 2, 2, 2), QMargins(1, 23, 1, 1), QMargins(5, 31, 5, 5)};
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        for (const QRect& device : devices) {
            for (const QMargins& deviceFrame : frames) {
                SCOPED_TRACE(testing::Message() << "scale " << ratio << ", screen " << device.x() << "," << device.y()
                                                << " " << device.width() << "×" << device.height() << ", frame "
                                                << deviceFrame.left() << "," << deviceFrame.top());
                const QRect area(qRound(device.x() / ratio), qRound(device.y() / ratio),
                                 qRound(device.width() / ratio), qRound(device.height() / ratio));
                const QMargins known(qRound(deviceFrame.left() / ratio), qRound(deviceFrame.top() / ratio),
                                     qRound(deviceFrame.right() / ratio), qRound(deviceFrame.bottom() / ratio));
                const QMargins frame = frameAtLeast(known, area);
                const QRect room = roomFor(area, frame, ratio);
                ASSERT_TRUE(room.isValid());
                const QRect outer = toDevice(room, ratio).marginsAdded(deviceFrame);
                EXPECT_TRUE(device.contains(outer))
                    << "the window with its frame at " << outer.x() << "," << outer.y() << " " << outer.width() << "×"
                    << outer.height();
                // The rounding costs a few device pixels, not a margin of safety: at most three logical pixels
                // go each way.
                const QRect exact = area.marginsRemoved(frame);
                EXPECT_GE(room.width(), exact.width() - 3);
                EXPECT_GE(room.height(), exact.height() - 3);
                if (ratio == 1.0) {
                    EXPECT_EQ(room, exact) << "nothing to round at scale 1";
                }
            }
        }
    }
}

TEST(WindowPlacement, FrameBeforeMappingIsATitleBarAndBordersWorth)
{
    const QRect screen(0, 0, 1366, 768);
    EXPECT_EQ(frameAtLeast(QMargins(), screen), QMargins(13, 25, 13, 13)) << "nothing known yet";
    EXPECT_EQ(frameAtLeast(QMargins(4, 30, 4, 4), screen), QMargins(13, 30, 13, 13)) << "a taller title bar";
    EXPECT_EQ(frameAtLeast(QMargins(20, 40, 20, 20), screen), QMargins(20, 40, 20, 20)) << "a frame of its own";
}

TEST(WindowPlacement, ReadsBackWhatItWroteAndIgnoresWhatItCannotRead)
{
    test::TempDataFolder folder;
    folder.writeSettings("[Speaker]\r\nRate=3\r\n");
    SettingsFile settings;
    const WindowPlacement unsaved = WindowPlacement::read(settings);
    EXPECT_FALSE(unsaved.normal.isValid());
    EXPECT_TRUE(unsaved.maximised) << "the window starts maximised";
    EXPECT_TRUE(unsaved.splitter.isEmpty());

    WindowPlacement p;
    p.normal = QRect(-20, 30, 900, 500);
    p.maximised = false;
    p.splitter = {400, 120};
    ASSERT_TRUE(p.write(settings));
    const QByteArray file = folder.readSettings();
    EXPECT_TRUE(file.contains("[Window]\r\nGeometry=-20,30,900,500\r\nMaximized=0\r\nSplitter=400,120\r\n"))
        << file.toStdString();
    EXPECT_TRUE(file.contains("[Speaker]\r\nRate=3\r\n")) << "the other sections stay";
    const WindowPlacement back = WindowPlacement::read(SettingsFile());
    EXPECT_EQ(back.normal, p.normal);
    EXPECT_FALSE(back.maximised);
    EXPECT_EQ(back.splitter, p.splitter);

    // Values no screen has, near INT_MAX, would overflow a position plus a size (undefined behaviour).
    for (const char* bad : {"Geometry=1,2,3\r\nSplitter=a,b\r\n", "Geometry=1,2,0,5\r\nSplitter=-4,3\r\n",
                            "Geometry=x,2,3,4\r\n", "Geometry=2147483000,5,1000,1000\r\nSplitter=2147483647,2147483647\r\n",
                            "Geometry=0,0,2147483647,2147483647\r\n", "Geometry=-2147483648,-2147483648,800,600\r\n",
                            "Geometry=0,0,16777217,600\r\n"}) {
        SCOPED_TRACE(bad);
        folder.writeSettings(QByteArray("[Window]\r\n") + bad);
        const WindowPlacement r = WindowPlacement::read(SettingsFile());
        EXPECT_FALSE(r.normal.isValid());
        EXPECT_TRUE(r.splitter.isEmpty());
    }
    folder.writeSettings("[Window]\r\nGeometry=-16777216,16777216,16777216,1\r\n");
    EXPECT_EQ(WindowPlacement::read(SettingsFile()).normal, QRect(-16777216, 16777216, 16777216, 1)) << "the largest kept";
}
