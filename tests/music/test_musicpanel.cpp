// The music panel's controls on the player: the list, double click, the boxes' invariant as shown, the play
// order, the player's own selection shown in the list, and choosing a folder.
#include "music/musicplayer.h"
#include "music/ui/musicpanel.h"

#include "audio/offlineaudioengine.h"
#include "settings/settingsfile.h"
#include "support/scriptedprompter.h"
#include "../audio/audiotestfiles.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Wires a MusicPlayer on the offline engine to real widgets through MusicControls, so a test can
// act on a widget and read the player, or the other way round. Members are destroyed in reverse
// order, so panel goes first, while the player, the prompter, the settings and the widgets it was
// given still exist.
class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.init());
        // Written out of order, so the sorted list in the first test cannot come from the order of
        // creation.
        for (const char* name : {"b.wav", "a.wav", "c.wav"})
            ASSERT_TRUE(writeFile(music.filePath(QString::fromUtf8(name)),
                                  wavImage(44100, 2, sine(44100, 2, 44100 * 3, 440.0, 0.3))));
        // The folder is loaded before the panel exists, so the panel has to fill its list from the
        // player's present state.
        player.setFolder(music.path());
        // The buttons are declared without a parent and get one here. They are members after
        // window, so they are destroyed before it and leave its child list; window does not delete
        // them a second time.
        for (QToolButton* b : {&play, &stop, &next, &prev, &ok})
            b->setParent(&window);
        // The default maximum of a QSpinBox is 99, which would keep 100 out of the boxes.
        v.setRange(0, 100);
        v1.setRange(0, 100);
        order.addItems({QStringLiteral("顺序播放"), QStringLiteral("随机播放")});
        MusicControls c{&files, &folder, &play, &stop, &next, &prev, &ok, &v, &v1, &order, &position,
                        [this](const QString& p) { shownPath = p; }, {}};
        panel = std::make_unique<MusicPanel>(player, prompter, settings, c);
    }

    QTemporaryDir music;
    QTemporaryDir data;
    OfflineAudioEngine engine;
    bool reading = false;
    MusicPlayer player{engine, [this] { return reading; }};
    ScriptedPrompter prompter;
    SettingsFile settings{data.filePath(QStringLiteral("setinfo.ini"))};
    QWidget window;
    QListWidget files{&window};
    QListWidget folder{&window};
    QToolButton play, stop, next, prev, ok;
    QSpinBox v{&window};
    QSpinBox v1{&window};
    QComboBox order{&window};
    QLabel position{&window};
    QString shownPath;
    std::unique_ptr<MusicPanel> panel;
};

QStringList itemTexts(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out.append(list.item(i)->text());
    return out;
}

} // namespace

TEST_F(Panel, DoubleClickPlaysTheEntryAndTheButtonsDriveThePlayer)
{
    EXPECT_EQ(itemTexts(files), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}));
    EXPECT_EQ(folder.item(0)->text(), music.path() + QLatin1Char('/'));
    // No settings were applied: 40 and 10 are the player's own starting volumes, where an
    // untouched box would show 0.
    EXPECT_EQ(v.value(), 40);
    EXPECT_EQ(v1.value(), 10);

    QListWidgetItem* b = files.item(1);
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself.
    const QPoint at = files.visualItemRect(b).center();
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(player.currentTitle(), QStringLiteral("b.wav"));
    EXPECT_EQ(shownPath, music.path() + QStringLiteral("/b.wav"));

    next.click();
    EXPECT_EQ(player.currentTitle(), QStringLiteral("c.wav"));
    EXPECT_EQ(files.currentRow(), 2) << "the list shows the entry the player moved to";
    next.click();
    EXPECT_EQ(files.currentRow(), 0);
    prev.click();
    EXPECT_EQ(player.currentTitle(), QStringLiteral("a.wav"));
    stop.click();
    EXPECT_FALSE(player.bjPlaying());
    play.click();
    EXPECT_TRUE(player.bjPlaying());

    // 60 blocks of 882 frames are 52920 frames, 1.2 s at 44100 Hz, which the display cuts to 01.
    for (int i = 0; i < 60; ++i)
        engine.render(882);
    player.bj_timer1Timer();
    EXPECT_EQ(position.text(), QStringLiteral(" 01 / 03 "));
}

TEST_F(Panel, TheBoxesShowTheInvariantAndTheOrderReachesThePlayer)
{
    v.setValue(5);
    EXPECT_EQ(v.value(), 10) << "bj_v below bj_v1 goes back to bj_v1";
    v.setValue(60);
    v1.setValue(80);
    EXPECT_EQ(v1.value(), 60) << "bj_v1 above bj_v goes back to bj_v";
    EXPECT_EQ(player.musicVolume(), 60);
    EXPECT_EQ(player.readingVolume(), 60);

    order.setCurrentIndex(1);
    EXPECT_EQ(player.order(), MusicPlayer::Order::Random);
    order.setCurrentIndex(0);
    EXPECT_EQ(player.order(), MusicPlayer::Order::List);
}

TEST_F(Panel, ChoosingAFolderShowsItsFilesAndWritesMp3bj)
{
    play.click();
    const AudioHandle playing = player.stream();
    QTemporaryDir other;
    ASSERT_TRUE(writeFile(other.filePath(QStringLiteral("z.mp3")), "x"));

    prompter.chooseNext(QString()); // cancelled
    ok.click();
    EXPECT_EQ(files.count(), 3);

    prompter.chooseNext(other.path());
    ok.click();
    EXPECT_EQ(itemTexts(files), QStringList{QStringLiteral("z.mp3")});
    EXPECT_EQ(settings.readText(QStringLiteral("System"), QStringLiteral("Mp3bj")), other.path());
    EXPECT_EQ(player.stream(), playing) << "the music playing goes on";

    const QString created = other.path() + QStringLiteral("/new folder");
    prompter.chooseNext(created);
    prompter.answerNext(false);
    ok.click();
    EXPECT_FALSE(QDir(created).exists()) << "No keeps the folder as it was";
    EXPECT_EQ(files.count(), 1);

    prompter.chooseNext(created);
    prompter.answerNext(true);
    ok.click();
    EXPECT_TRUE(QDir(created).exists());
    EXPECT_EQ(files.count(), 0);
    EXPECT_EQ(player.folder(), created + QLatin1Char('/'));
    EXPECT_EQ(prompter.texts(test::Box::Confirm).size(), 2);
}
