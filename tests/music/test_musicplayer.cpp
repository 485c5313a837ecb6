// The background music player on the engine without a server: the folder list, the volume boxes, ducking,
// the play order, the end of a file, files that cannot be played, F5, and the timers.
#include "music/musicfolder.h"
#include "music/musicplayer.h"

#include "audio/offlineaudioengine.h"
#include "audio/pcmsource.h"
#include "settings/settingsfile.h"
#include "../audio/audiotestfiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace lumora;
using namespace lumora::test;

namespace {

// A WAV file of a quiet tone, seconds long, at 44100 Hz stereo (the mixer's own rate: positions are exact).
QByteArray toneWav(double seconds)
{
    // Rounded, not cut, so a product just below a whole number does not lose a frame: 1.5 s give
    // 66150 frames.
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * 44100));
    return wavImage(44100, 2, sine(44100, 2, frames, 440.0, 0.3));
}

// Puts a player on an offline engine, where sound advances only when a test calls render. The
// tests call the timer slots by hand after rendering, so a tick comes at an exact place in the
// sound: 882 frames are 20 ms at 44100 Hz.
class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(engine.init());
        // Makes the random order predictable: the player gets nextRandom, and the count it asked
        // for is kept, so a test can see how many entries took part in the draw.
        player.setRandomSource([this](int count) {
            randomCounts.push_back(count);
            return nextRandom;
        });
    }
    // Ends in a slash because file names are appended directly, and because player.folder() has
    // the same form.
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    void addFile(const QString& name, const QByteArray& bytes) const
    {
        ASSERT_TRUE(writeFile(folder() + name, bytes));
    }
    // A folder of files named a.wav, b.wav ... of these lengths, loaded into the player.
    void makeFolder(std::initializer_list<double> seconds)
    {
        // The letters follow the order of the lengths: {1.5, 0.6} makes a.wav of 1.5 s and b.wav
        // of 0.6 s.
        char name = 'a';
        for (double s : seconds)
            addFile(QString(QLatin1Char(name++)) + QStringLiteral(".wav"), toneWav(s));
        // Comes after the writing, since the player lists the files that exist when the folder is
        // set.
        player.setFolder(folder());
    }
    QString playingFile() const { return player.currentTitle(); }
    // Asks the engine, not the player, so the tests compare the gain really set on the stream.
    float streamVolume() const { return engine.volume(player.stream()); }
    // Renders the mix in 20 ms blocks, one volume tick after each, until the stream ends (or maxTicks).
    int renderTicks(int maxTicks)
    {
        int ticks = 0;
        const AudioHandle start = player.stream();
        // Any change of handle ends the loop: a new stream for the next file, or 0 when the music
        // stops. The caller checks which of the two it was.
        while (ticks < maxTicks && player.stream() == start) {
            engine.render(882);
            // This tick is what notices the end of the stream and moves on, so it follows the
            // render that may have reached the end.
            player.bj_timer2Timer();
            ++ticks;
        }
        return ticks;
    }

    QTemporaryDir m_dir;
    OfflineAudioEngine engine;
    bool reading = false;
    // The player asks through this callback, so a test starts or ends a reading by assigning the
    // flag.
    MusicPlayer player{engine, [this] { return reading; }};
    int nextRandom = 0;
    std::vector<int> randomCounts;
};

} // namespace

// --- the folder ---

TEST(MusicFolder, ListsTheSoundFilesByNameIgnoringCase)
{
    QTemporaryDir dir;
    // The content is a single letter, so the list can only go by the names: the ending counts in
    // either letter case, and f.mp3.part is left out because mp3 is not its last ending.
    for (const char* name : {"b.MP3", "a.mp3", "C.flac", "d.ogg", "e.wav", "notes.txt", "cover.jpg", "f.mp3.part"})
        ASSERT_TRUE(writeFile(dir.filePath(QString::fromUtf8(name)), "x"));
    // A folder with a sound file's name must not be listed.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub.mp3")));
    // A sort that minds letter case would put C.flac before a.mp3.
    EXPECT_EQ(musicfolder::musicFiles(dir.path()),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.MP3"), QStringLiteral("C.flac"),
                           QStringLiteral("d.ogg"), QStringLiteral("e.wav")}));
    EXPECT_TRUE(musicfolder::musicFiles(dir.path() + QStringLiteral("/missing")).isEmpty());
}

// Names from old archives are GBK bytes, not UTF-8: they are listed (as GB18030 reads them) and their
// files open, by the listed name and by the name a file dialog hands over (U+FFFD for each bad byte).
TEST(MusicFolder, NamesThatAreNotUtf8AreListedAndOpen)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray gbk = QStringEncoder("GB18030").encode(QStringLiteral("背景音乐.wav"));
    const QByteArray broken("\xFF\xFE\x80.wav"); // neither UTF-8 nor GB18030
    for (const QByteArray& name : {gbk, broken}) {
        const QByteArray bytes = wavImage(44100, 2, sine(44100, 2, 4410, 440.0, 0.3));
        FILE* f = std::fopen((folder + name).constData(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f), std::size_t(bytes.size()));
        std::fclose(f);
    }
    const QString lossy = QString::fromUtf8(broken);
    const QStringList listed = musicfolder::musicFiles(dir.path());
    EXPECT_EQ(listed, (QStringList{QStringLiteral("背景音乐.wav"), lossy}));
    for (const QString& name : {QStringLiteral("背景音乐.wav"), QString::fromUtf8(gbk), lossy}) {
        SCOPED_TRACE(name.toStdString());
        QString why;
        const auto source = openFileSource(dir.filePath(name), &why);
        ASSERT_NE(source, nullptr) << why.toStdString();
        EXPECT_EQ(source->lengthFrames(), 4410);
    }
}

TEST(MusicFolder, StartupFolderFallsBackToMp3filesThenTheDataFolder)
{
    QTemporaryDir data;
    QTemporaryDir chosen;
    const QString dataFolder = data.path() + QLatin1Char('/');
    EXPECT_EQ(musicfolder::startupFolder(QString(), dataFolder), dataFolder) << "nothing set, no mp3files";
    EXPECT_EQ(musicfolder::startupFolder(chosen.path() + QStringLiteral("/gone"), dataFolder), dataFolder);
    // Created only now, so the same call with a missing folder shows both fallbacks: first the
    // data folder, then mp3files inside it.
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("mp3files")));
    EXPECT_EQ(musicfolder::startupFolder(chosen.path() + QStringLiteral("/gone"), dataFolder),
              dataFolder + QStringLiteral("mp3files/"));
    EXPECT_EQ(musicfolder::startupFolder(chosen.path(), dataFolder), chosen.path() + QLatin1Char('/'))
        << "Mp3bj wins when it exists";
}

TEST_F(Player, AppliesTheSettingsKeepingTheInvariant)
{
    // The ini file has no Mp3bj entry, so the startup folder falls back to this one.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("mp3files")));
    const QString ini = folder() + QStringLiteral("setinfo.ini");
    // The reading volume of 90 breaks the invariant on purpose; the music volume of 70 must hold
    // it down.
    ASSERT_TRUE(writeFile(ini, "[System]\r\ndefault_volume=70\r\ndefault_volume1=90\r\nPlaymode=1\r\n"));
    QSignalSpy music(&player, &MusicPlayer::musicVolumeChanged);
    QSignalSpy readingVolume(&player, &MusicPlayer::readingVolumeChanged);

    player.applySettings(SettingsFile(ini), folder());

    EXPECT_EQ(player.folder(), folder() + QStringLiteral("mp3files/"));
    EXPECT_EQ(player.musicVolume(), 70);
    EXPECT_EQ(player.readingVolume(), 70) << "default_volume1 above default_volume is held at it";
    EXPECT_EQ(readingVolume.value(0).at(0).toInt(), 70) << "the box is told the value it must show";
    EXPECT_EQ(music.value(0).at(0).toInt(), 70);
    EXPECT_EQ(player.bjVolume(), 70) << "bj_volume := bj_v1";
    EXPECT_EQ(player.order(), MusicPlayer::Order::Random);
    // Applying the settings loads the list and the volumes but starts no music; 0 is the handle
    // for no stream.
    EXPECT_EQ(player.stream(), 0u);
}

// --- the volume boxes and ducking ---

struct BoxCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool reading;
    bool musicBox; // which box the user changes
    int value;
    int shown;       // what that box must show afterwards
    int music;       // bj_v afterwards
    int readingVol;  // bj_v1 afterwards
    float streamGain; // the stream's volume afterwards
};

// Player is already a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class VolumeBoxes : public Player, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(VolumeBoxes, KeepTheReadingVolumeAtOrBelowTheMusicVolume)
{
    const BoxCase& c = GetParam();
    makeFolder({5.0});
    player.bj_playClick();
    ASSERT_NE(player.stream(), 0u);
    ASSERT_FLOAT_EQ(streamVolume(), 0.10f) << "music starts at the reading volume";
    // Set only after the music has started, and no tick follows, so a changed gain below can come
    // only from the box's own slot.
    reading = c.reading;

    // The slots return the value the box must show, which differs from the one typed when the
    // invariant corrects it.
    const int shown = c.musicBox ? player.bj_vChange(c.value) : player.bj_v1Change(c.value);

    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(player.musicVolume(), c.music);
    EXPECT_EQ(player.readingVolume(), c.readingVol);
    EXPECT_FLOAT_EQ(streamVolume(), c.streamGain);
}

// The start is music 40, reading 10 and a gain of 0.10. The box whose volume is in force, music
// without a reading and reading during one, sets the stream at once; the other only stores its
// value. So reading 60 is held at 40, yet the gain stays 0.10 because no reading is going on.
INSTANTIATE_TEST_SUITE_P(
    Player, VolumeBoxes,
    ::testing::Values(BoxCase{"MusicBelowReadingIsSetBack", false, true, 5, 10, 10, 10, 0.10f},
                      BoxCase{"ReadingAboveMusicIsSetBack", false, false, 60, 40, 40, 40, 0.10f},
                      BoxCase{"MusicChangeAppliesAtOnceWithoutReading", false, true, 70, 70, 70, 10, 0.70f},
                      BoxCase{"MusicChangeWaitsWhileReading", true, true, 70, 70, 70, 10, 0.10f},
                      BoxCase{"ReadingChangeAppliesAtOnceWhileReading", true, false, 30, 30, 40, 30, 0.30f},
                      BoxCase{"ReadingChangeWaitsWithoutReading", false, false, 5, 5, 40, 5, 0.10f}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST_F(Player, RisesTo40In600msAndFallsTo10In60msWhileReading)
{
    // Long enough that the file cannot end during the ticks.
    makeFolder({30.0});
    player.bj_playClick();
    std::vector<float> gains;
    for (int tick = 0; tick < 30; ++tick) {
        engine.render(882);
        player.bj_timer2Timer();
        gains.push_back(streamVolume());
    }
    EXPECT_FLOAT_EQ(gains.front(), 0.11f);
    // Index 28 is the 29th tick: 10 + 29 = 39, one short of the target.
    EXPECT_FLOAT_EQ(gains[28], 0.39f);
    EXPECT_FLOAT_EQ(gains.back(), 0.40f) << "30 ticks of 20 ms from 10 to 40";
    EXPECT_EQ(player.bjVolume(), 40);

    reading = true;
    // The fall takes 10 points a tick: 40, 30, 20, 10, and the fourth tick shows that it stops at
    // the reading volume.
    const float expected[] = {0.30f, 0.20f, 0.10f, 0.10f};
    for (float gain : expected) {
        engine.render(882);
        player.bj_timer2Timer();
        EXPECT_FLOAT_EQ(streamVolume(), gain);
    }
    // The mixer spreads each step over the tick: no sample jumps by a whole step.
    const auto info = engine.mixer().info(player.stream());
    ASSERT_TRUE(info.has_value());
    EXPECT_FLOAT_EQ(info->target, 0.10f);

    reading = false;
    engine.render(882);
    player.bj_timer2Timer();
    EXPECT_FLOAT_EQ(streamVolume(), 0.11f) << "after the reading it rises again, one point per tick";
}

TEST_F(Player, EqualVolumesNeverMove)
{
    // With both volumes at 25 the rise and the fall have no distance to cover, so neither may
    // overshoot when the reading starts or ends.
    makeFolder({30.0});
    player.bj_v1Change(25);
    player.bj_vChange(25);
    player.bj_playClick();
    for (bool busy : {false, true, false, true}) {
        reading = busy;
        for (int tick = 0; tick < 10; ++tick) {
            engine.render(882);
            player.bj_timer2Timer();
            ASSERT_FLOAT_EQ(streamVolume(), 0.25f) << "reading " << busy << " tick " << tick;
        }
    }
}

TEST_F(Player, SelectionChangeAppliesTheTargetButKeepsBjVolume)
{
    makeFolder({30.0, 30.0});
    player.bj_playClick();
    // Nothing is rendered here: the rise counts ticks, not sound, so five of them take the volume
    // from 10 to 15.
    for (int tick = 0; tick < 5; ++tick)
        player.bj_timer2Timer();
    ASSERT_EQ(player.bjVolume(), 15);

    // The stream jumps straight to 0.40 while bjVolume stays at 15, so the two differ until a
    // later step brings them together.
    player.BJListBox1Change(1);
    EXPECT_FLOAT_EQ(streamVolume(), 0.40f);
    EXPECT_EQ(player.bjVolume(), 15);
    EXPECT_EQ(playingFile(), QStringLiteral("a.wav")) << "a selection alone changes no file";
    reading = true;
    // During a reading the target is the reading volume, so the same call now sets 0.10.
    player.BJListBox1Change(0);
    EXPECT_FLOAT_EQ(streamVolume(), 0.10f);
}

// --- the play order ---

struct OrderCase {
    const char* name;
    MusicPlayer::Order order;
    int selected; // -1: none
    int random;   // what the random source gives
    const char* expected;
};

class PlayStart : public Player, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PlayStart, PlaysTheSelectedEntryElseTheFirstOrARandomOne)
{
    const OrderCase& c = GetParam();
    makeFolder({3.0, 3.0, 3.0});
    player.setOrder(c.order);
    // The list order cases also get 2, the index of c.wav, so a player that asked the random
    // source there would play the wrong file.
    nextRandom = c.random;
    // Without a selection the slot is not called at all, which leaves the fresh list as setFolder
    // made it.
    if (c.selected >= 0)
        player.BJListBox1Change(c.selected);
    QSignalSpy path(&player, &MusicPlayer::pathShown);

    player.bj_playClick();

    EXPECT_EQ(playingFile(), QString::fromUtf8(c.expected));
    EXPECT_EQ(player.currentPath(), folder() + QString::fromUtf8(c.expected));
    ASSERT_EQ(path.count(), 1);
    EXPECT_EQ(path.at(0).at(0).toString(), player.currentPath());
    EXPECT_TRUE(player.bjPlaying());
    EXPECT_TRUE(engine.isPlaying(player.stream()));
}

INSTANTIATE_TEST_SUITE_P(
    Player, PlayStart,
    ::testing::Values(OrderCase{"ListOrderNoSelectionTheFirst", MusicPlayer::Order::List, -1, 2, "a.wav"},
                      OrderCase{"RandomOrderNoSelectionARandomOne", MusicPlayer::Order::Random, -1, 2, "c.wav"},
                      OrderCase{"ListOrderTheSelected", MusicPlayer::Order::List, 1, 2, "b.wav"},
                      OrderCase{"RandomOrderTheSelected", MusicPlayer::Order::Random, 1, 2, "b.wav"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST_F(Player, NextWrapsToTheFirstAndPreviousStopsAtTheFirst)
{
    makeFolder({3.0, 3.0, 3.0});
    // Listens from before the first selection, yet the first signal taken below is the 0 from
    // Next: choosing an entry and playing it are not reported back.
    QSignalSpy selection(&player, &MusicPlayer::selectionChanged);
    player.BJListBox1Change(2);
    player.bj_playClick();

    player.bj_nextClick();
    EXPECT_EQ(playingFile(), QStringLiteral("a.wav")) << "Next on the last entry goes to the first";
    EXPECT_EQ(selection.takeFirst().at(0).toInt(), 0);
    player.bj_prevClick();
    EXPECT_EQ(playingFile(), QStringLiteral("a.wav")) << "Previous on the first plays the first again";
    // Two steps from index 0 reach the last entry, so the Previous below has an entry to go back
    // to.
    player.bj_nextClick();
    player.bj_nextClick();
    EXPECT_EQ(playingFile(), QStringLiteral("c.wav"));
    player.bj_prevClick();
    EXPECT_EQ(playingFile(), QStringLiteral("b.wav"));
    EXPECT_EQ(player.selected(), 1);
}

TEST_F(Player, PreviousAfterANewFolderStartsFromTheCurrentIndex)
{
    makeFolder({3.0, 3.0, 3.0});
    player.BJListBox1Change(2);
    player.bj_playClick();
    player.setFolder(folder()); // the list is read again: nothing selected
    ASSERT_EQ(player.selected(), -1);
    // Reading the list again clears the selection but not the current index, which is still 2, so
    // Previous goes to 1, b.wav.
    player.bj_prevClick();
    EXPECT_EQ(playingFile(), QStringLiteral("b.wav"));
}

TEST_F(Player, RandomOrderMayPlayTheSameFileAgain)
{
    makeFolder({0.1, 0.1, 0.1});
    player.setOrder(MusicPlayer::Order::Random);
    nextRandom = 1;
    player.bj_playClick();
    // The title will be the same after the change, so only the handle can show that another stream
    // was started.
    const AudioHandle first = player.stream();
    ASSERT_EQ(playingFile(), QStringLiteral("b.wav"));

    // 0.1 s is five blocks; 50 is only a limit in case the stream does not end.
    renderTicks(50);

    EXPECT_NE(player.stream(), first) << "a new stream for the next file";
    EXPECT_EQ(playingFile(), QStringLiteral("b.wav")) << "the random index may be the current one";
    EXPECT_EQ(randomCounts, (std::vector<int>{3, 3})) << "every entry, the current one included";
}

// --- the end of a file ---

TEST_F(Player, AFilePlaysToItsLastSampleAndTheNextFollowsWithinOneTick)
{
    // 1.5 s: its whole-second length is 1, which a position tick at 1 s would take for the end.
    makeFolder({1.5, 0.6});
    player.bj_playClick();
    ASSERT_EQ(player.bjLength(), 1);
    const AudioHandle first = player.stream();
    // In bytes, four for a stereo frame of 16-bit samples: 66150 frames make 264600.
    const std::int64_t length = engine.length(first);

    for (int tick = 0; tick < 55; ++tick) { // 1.1 s
        engine.render(882);
        player.bj_timer2Timer();
    }
    player.bj_timer1Timer();
    ASSERT_EQ(player.stream(), first) << "past the whole-second length the file goes on";
    EXPECT_EQ(player.positionText(), QStringLiteral(" 01 / 01 "));

    // Capture starts only near the end of the first file, so the recording covers the change to
    // the second and the change after it.
    engine.setCapture(true);
    std::int64_t lastPosition = 0;
    int ticks = 0;
    while (player.stream() == first && ticks < 100) {
        // Read before rendering, because the tick below may free the stream and its position with
        // it.
        lastPosition = engine.position(first);
        engine.render(882);
        player.bj_timer2Timer();
        ++ticks;
    }
    ASSERT_NE(player.stream(), first);
    EXPECT_LT(lastPosition, length);
    // The last block started at most 882 frames, 3528 bytes, before the end.
    EXPECT_GE(lastPosition + 882 * 4, length) << "the file was rendered to its end before moving on";
    EXPECT_EQ(playingFile(), QStringLiteral("b.wav"));
    EXPECT_EQ(player.bjLength(), 0) << "a file shorter than one second";

    // The second file, shorter than a second, also plays whole, then the list starts again.
    const AudioHandle second = player.stream();
    const std::int64_t secondLength = engine.length(second);
    std::int64_t rendered = 0;
    // The limit of 2 s is far above the 0.6 s of the file and ends the loop if the stream never
    // changes.
    while (player.stream() == second && rendered < 44100 * 2) {
        engine.render(882);
        rendered += 882;
        player.bj_timer1Timer(); // a position tick at every block may not cut it short either
        player.bj_timer2Timer();
    }
    EXPECT_GE(rendered * 4, secondLength);
    EXPECT_EQ(playingFile(), QStringLiteral("a.wav")) << "after the last entry the first";

    // No gap of silence longer than one tick between the two files.
    const std::vector<float> heard = engine.takeCaptured();
    std::int64_t longestQuiet = 0;
    std::int64_t quiet = 0;
    // The samples are interleaved in pairs, so a step of 2 looks at one channel, frame by frame.
    for (std::size_t i = 0; i + 1 < heard.size(); i += 2) {
        quiet = std::fabs(heard[i]) < 1e-4f ? quiet + 1 : 0;
        // A sine crosses zero: only runs longer than a few samples are silence.
        longestQuiet = std::max(longestQuiet, quiet);
    }
    // One block of 882 frames is what may be lost, since the player sees the end only at the tick
    // after it.
    EXPECT_LE(longestQuiet, 882) << "frames of silence between the files";
}

TEST_F(Player, AnMp3PlaysWholeAndMovesOn)
{
    const QString mp3 = makeToneMp3(m_dir.path(), QStringLiteral("a"), 44100, 2, 0.7);
    ASSERT_FALSE(mp3.isEmpty()) << "sox and lame make the fixture";
    // An a.wav left in the folder would be listed beside a.mp3 and played second, so it goes
    // before setFolder reads the names. If there is none, remove just returns false.
    QFile::remove(folder() + QStringLiteral("a.wav"));
    addFile(QStringLiteral("b.wav"), toneWav(2.0));
    player.setFolder(folder());
    ASSERT_EQ(player.files(), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.wav")}));

    player.bj_playClick();
    ASSERT_EQ(playingFile(), QStringLiteral("a.mp3"));
    // Bytes to stereo 16-bit frames; 0.7 s are 30870 frames, 35 blocks.
    const std::int64_t frames = engine.length(player.stream()) / 4;
    EXPECT_NEAR(static_cast<double>(frames), 0.7 * 44100, 2.0) << "the exact length from the LAME tag";
    const int ticks = renderTicks(100);
    EXPECT_EQ(playingFile(), QStringLiteral("b.wav"));
    EXPECT_GE(ticks * 882, frames) << "not cut";
    EXPECT_LE(ticks * 882, frames + 2 * 882) << "the next file follows within a tick";
}

// --- files and folders that cannot be played ---

TEST_F(Player, AFileThatCannotBeOpenedIsSkippedAtTheNextTick)
{
    // The name puts this file first in the list, but its bytes are no sound file.
    addFile(QStringLiteral("a.mp3"), QByteArray(4000, '\x5a'));
    addFile(QStringLiteral("b.wav"), toneWav(3.0));
    player.setFolder(folder());
    QSignalSpy path(&player, &MusicPlayer::pathShown);

    player.bj_playClick();
    EXPECT_EQ(player.stream(), 0u) << "a damaged file plays nothing";
    EXPECT_TRUE(player.bjPlaying()) << "bj_playing stays set";
    EXPECT_EQ(path.value(0).at(0).toString(), folder() + QStringLiteral("a.mp3")) << "its path was shown";
    EXPECT_FALSE(player.volumeTimer().isActive()) << "no stream: no volume timer";
    // With no stream there is no end to wait for, so the position timer has to keep running: its
    // next tick is what moves the player on.
    EXPECT_TRUE(player.positionTimer().isActive());

    player.bj_timer2Timer(); // does nothing without a stream
    EXPECT_EQ(player.stream(), 0u);
    player.bj_timer1Timer();
    EXPECT_EQ(playingFile(), QStringLiteral("b.wav"));
    EXPECT_TRUE(player.volumeTimer().isActive());
}

TEST_F(Player, AFolderThatDisappearsStopsTheMusicWithANote)
{
    // The music folder lies inside the temporary one, so it can be removed while root still cleans
    // up after itself.
    QTemporaryDir root;
    const QString sub = root.path() + QStringLiteral("/music/");
    ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_TRUE(writeFile(sub + QStringLiteral("a.wav"), toneWav(0.2)));
    player.setFolder(sub);
    QSignalSpy note(&player, &MusicPlayer::note);
    player.bj_playClick();
    ASSERT_NE(player.stream(), 0u);
    // Removed while its only file is playing. 0.2 s are ten blocks, so the 30 ticks reach the
    // point where the player needs a next file.
    ASSERT_TRUE(QDir(sub).removeRecursively());

    renderTicks(30);

    EXPECT_FALSE(player.bjPlaying());
    EXPECT_EQ(player.stream(), 0u);
    ASSERT_EQ(note.count(), 1);
    EXPECT_TRUE(note.at(0).at(0).toString().contains(sub));
}

TEST_F(Player, AnEmptyFolderPlaysNothing)
{
    player.setFolder(folder());
    // Started by hand, since otherwise the check below would pass without bj_playClick stopping
    // anything.
    player.positionTimer().start();
    player.bj_playClick();
    EXPECT_FALSE(player.bjPlaying());
    EXPECT_FALSE(player.positionTimer().isActive());
    // With an empty list neither button has an index to go to; both must leave the player without
    // a stream.
    player.bj_nextClick();
    player.bj_prevClick();
    EXPECT_EQ(player.stream(), 0u);
}

// --- F5 and the timers ---

TEST_F(Player, ToggleStopsWhenPlayingElsePlaysAndTheTimersFollow)
{
    makeFolder({5.0});
    EXPECT_FALSE(player.volumeTimer().isActive()) << "idle: no 20 ms wake-ups";
    EXPECT_FALSE(player.positionTimer().isActive());

    player.toggle();
    EXPECT_TRUE(player.bjPlaying());
    const AudioHandle stream = player.stream();
    EXPECT_TRUE(engine.isPlaying(stream));
    EXPECT_TRUE(player.volumeTimer().isActive());
    EXPECT_TRUE(player.positionTimer().isActive());

    player.toggle();
    EXPECT_FALSE(player.bjPlaying());
    EXPECT_EQ(player.stream(), 0u);
    // The engine gives -1 for a handle it no longer knows, so stopping frees the stream and does
    // not merely pause it.
    EXPECT_EQ(engine.volume(stream), -1.0f) << "the stream was freed";
    EXPECT_FALSE(player.volumeTimer().isActive());
    EXPECT_FALSE(player.positionTimer().isActive());

    player.toggle();
    EXPECT_TRUE(player.bjPlaying());
    EXPECT_NE(player.stream(), 0u);
}

TEST_F(Player, PositionDisplayShowsWholeSeconds)
{
    makeFolder({12.5});
    player.bj_playClick();
    // Attached after the start, so the one signal counted below comes from the single tick.
    QSignalSpy shown(&player, &MusicPlayer::positionShown);
    // Eight half seconds make 4 s.
    for (int i = 0; i < 8; ++i)
        engine.render(44100 / 2);
    player.bj_timer1Timer();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral(" 04 / 12 "));
    EXPECT_EQ(player.positionMicroseconds(), 4000000);
    // The exact length keeps the half second that the display cuts off.
    EXPECT_EQ(player.lengthMicroseconds(), 12500000);
}
