// The main window's placement: fitted to the screen and kept in the settings file's [Window] section.
#include "app/windowplacement.h"

#include "settings/settingsfile.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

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

    for (const char* bad : {"Geometry=1,2,3\r\nSplitter=a,b\r\n", "Geometry=1,2,0,5\r\nSplitter=-4,3\r\n",
                            "Geometry=x,2,3,4\r\n"}) {
        SCOPED_TRACE(bad);
        folder.writeSettings(QByteArray("[Window]\r\n") + bad);
        const WindowPlacement r = WindowPlacement::read(SettingsFile());
        EXPECT_FALSE(r.normal.isValid());
        EXPECT_TRUE(r.splitter.isEmpty());
    }
}
