// The real lumora program with a private PulseAudio server, on the X server and session bus of scripts/test:
// background music made with sox and LAME heard on the sink's monitor, measured at the tone's own frequency so
// the voice does not count; ducking under a reading, F5 from another window, MPRIS through the session bus,
// and two short files following each other.
#include "support/lumoraprocess.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"
#include "../audio/audiotestfiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace lumora;
using test::PulseServer;
using test::waitUntil;
using test::xdotool;

namespace {

constexpr double kTone = 2500.0;   // Hz: whole cycles in a 10 ms block, and little of the voice's energy
constexpr double kAmplitude = 0.5; // of the tone in the file
constexpr std::int64_t kBlock = PulseServer::kRate / 100;

// The tone's amplitude in frames frames from frame from (Goertzel over the mean of both channels); a 10 ms block
// holds whole cycles of the tone.
double toneLevel(const QByteArray& pcm, std::int64_t from, std::int64_t frames = kBlock)
{
    const auto* s = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const double w = 2.0 * M_PI * kTone / PulseServer::kRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::int64_t i = from; i < from + frames; ++i) {
        const double x = (s[2 * i] + s[2 * i + 1]) / 65536.0;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames);
}

// The tone's level over the last 50 ms recorded (a narrow band: little of the voice falls in it).
double recentTone(const QByteArray& pcm)
{
    const std::int64_t blocks = PulseServer::frames(pcm) / kBlock;
    if (blocks < 6)
        return 0.0;
    return toneLevel(pcm, (blocks - 5) * kBlock, 5 * kBlock);
}

// The first 10 ms block at or after block from whose tone level, over blocks blocks, satisfies test; -1 when
// none. Longer windows are narrower in frequency: less of the voice falls in them.
std::int64_t firstBlock(const QByteArray& pcm, std::int64_t from, const std::function<bool(double)>& test,
                        std::int64_t blocks = 1)
{
    for (std::int64_t b = std::max<std::int64_t>(from, 0); (b + blocks) * kBlock <= PulseServer::frames(pcm); ++b) {
        if (test(toneLevel(pcm, b * kBlock, blocks * kBlock)))
            return b;
    }
    return -1;
}

class MusicProgram : public ::testing::Test {
protected:
    test::TempDataFolder folder;
    PulseServer pulse;
    std::unique_ptr<QProcess> lumora;
    QString window;
    QString mpris;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the X server and session bus of scripts/test";
        QString error;
        ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(musicFolder()));
        // The first start's voice notice opens in front of the main window and takes the keyboard: the text
        // typed for F7 would go into it, and F7 would read an empty editor.
        folder.writeSettings("[System]\r\nTts_information=1\r\n");
    }

    void TearDown() override
    {
        if (lumora)
            test::endLumora(*lumora);
    }

    QString musicFolder() const { return folder.path() + QStringLiteral("mp3files"); }

    void makeTone(const QString& name, double seconds)
    {
        ASSERT_FALSE(test::makeToneMp3(musicFolder(), name, 44100, 2, seconds, true, kAmplitude, kTone).isEmpty())
            << "sox and lame make the music";
        QFile::remove(musicFolder() + QLatin1Char('/') + name + QStringLiteral(".wav"));
    }

    /** Starts lumora, waits for its main window and its MPRIS name. */
    void start()
    {
        lumora = test::startLumora();
        ASSERT_TRUE(lumora);
        ASSERT_TRUE(waitUntil(
            [&] {
                window = test::mainWindowOf(lumora->processId());
                return !window.isEmpty();
            },
            15000));
        // Other tests of the same run may hold the plain name: this program's is the one of its process.
        ASSERT_TRUE(waitUntil(
            [&] {
                QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
                for (const QString& name : names->registeredServiceNames().value()) {
                    if (name.startsWith(QStringLiteral("org.mpris.MediaPlayer2.lumora"))
                        && names->servicePid(name).value() == lumora->processId())
                        mpris = name;
                }
                return !mpris.isEmpty();
            },
            5000))
            << "the program's MPRIS name on the session bus";
    }

    QDBusMessage callPlayer(const QString& method)
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            mpris, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }
    QVariant playerProperty(const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(mpris, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QString title()
    {
        return qdbus_cast<QVariantMap>(playerProperty(QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title")).toString();
    }

    void typeIntoEditor(const QString& text)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        QTest::qWait(300);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text});
        QTest::qWait(300);
    }
};

TEST_F(MusicProgram, DucksUnderTheReadingAndAnswersF5AndMpris)
{
    makeTone(QStringLiteral("tone1"), 30.0);
    makeTone(QStringLiteral("tone2"), 30.0);
    start();
    typeIntoEditor(QStringLiteral("Welcome to our store. We are open every day. Thank you for coming."));
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.winId())});
    ASSERT_TRUE(pulse.startRecording());

    // MPRIS starts the music; it rises from the reading volume (10) to the music volume (40).
    ASSERT_EQ(callPlayer(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(playerProperty(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(title(), QStringLiteral("tone1.mp3"));
    const double music = 0.40 * kAmplitude;
    const double reading = 0.10 * kAmplitude;
    ASSERT_TRUE(waitUntil([&] { return recentTone(pulse.recorded()) > 0.95 * music; }, 5000))
        << "the tone at the music volume; heard " << recentTone(pulse.recorded());
    QTest::qWait(300);
    const double heardMusic = recentTone(pulse.recorded());
    EXPECT_NEAR(heardMusic, music, 0.1 * music);

    // F7 reads; the tone falls to the reading volume.
    const std::int64_t pressed = PulseServer::frames(pulse.recorded()) / kBlock;
    xdotool({QStringLiteral("key"), QStringLiteral("F7")});
    ASSERT_TRUE(waitUntil([&] { return recentTone(pulse.recorded()) < 1.3 * reading; }, 5000));
    QTest::qWait(500);
    const QByteArray ducked = pulse.recorded();
    const std::int64_t falls = firstBlock(ducked, pressed, [&](double v) { return v < 0.9 * music; });
    const std::int64_t low = firstBlock(ducked, falls, [&](double v) { return v < 1.2 * reading; });
    ASSERT_GE(falls, 0);
    ASSERT_GE(low, 0);
    std::printf("music: heard %.3f at the music volume (expected %.3f); the fall from 90 %% to the reading level "
                "took %lld ms, %lld ms after the key was sent\n",
                heardMusic, music, static_cast<long long>((low - falls) * 10),
                static_cast<long long>((low - pressed) * 10));
    EXPECT_LE((low - falls) * 10, 120) << "down to the reading volume within about 100 ms";
    EXPECT_NEAR(recentTone(ducked), reading, 0.2 * reading) << "held at the reading volume while the voice speaks";
    EXPECT_GT(PulseServer::rms(ducked, PulseServer::frames(ducked) - 44100 / 2), 1.2 * reading / std::sqrt(2.0))
        << "the voice sounds besides the tone";

    // After the reading the tone rises again, one point per 20 ms.
    const std::int64_t before = PulseServer::frames(pulse.recorded()) / kBlock;
    ASSERT_TRUE(waitUntil([&] { return recentTone(pulse.recorded()) > 0.95 * music; }, 20000))
        << "the music comes back after the reading";
    const QByteArray back = pulse.recorded();
    const std::int64_t rises = firstBlock(back, before, [&](double v) { return v > 1.3 * reading; }, 5);
    const std::int64_t up = firstBlock(back, rises, [&](double v) { return v > 0.95 * music; }, 5);
    ASSERT_GE(rises, 0);
    ASSERT_GE(up, 0);
    std::printf("music: the rise from the reading level to 95 %% of the music level took %lld ms\n",
                static_cast<long long>((up - rises) * 10));
    EXPECT_GE((up - rises) * 10, 300) << "a slope, not a jump";
    EXPECT_LE((up - rises) * 10, 2000);

    // F5 from another window stops it and starts it again.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.winId())});
    xdotool({QStringLiteral("key"), QStringLiteral("F5")});
    EXPECT_TRUE(waitUntil([&] { return recentTone(pulse.recorded()) < 0.005; }, 3000)) << "F5 stops the music";
    EXPECT_EQ(playerProperty(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    xdotool({QStringLiteral("key"), QStringLiteral("F5")});
    EXPECT_TRUE(waitUntil([&] { return recentTone(pulse.recorded()) > 0.8 * reading; }, 3000)) << "F5 starts it";

    // MPRIS Next goes to the second file; PlayPause stops.
    ASSERT_EQ(callPlayer(QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(title(), QStringLiteral("tone2.mp3"));
    ASSERT_EQ(callPlayer(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return recentTone(pulse.recorded()) < 0.005; }, 3000));
    EXPECT_EQ(playerProperty(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
}

TEST_F(MusicProgram, TwoShortFilesFollowEachOtherWithoutAGap)
{
    makeTone(QStringLiteral("a"), 0.7);
    makeTone(QStringLiteral("b"), 0.7);
    start();
    ASSERT_TRUE(pulse.startRecording());
    QTest::qWait(200);
    ASSERT_EQ(callPlayer(QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
    QTest::qWait(3200); // a, b, a, b and part of a
    const QByteArray heard = pulse.stopRecording();

    const auto* s = reinterpret_cast<const std::int16_t*>(heard.constData());
    const std::int64_t frames = PulseServer::frames(heard);
    const std::int16_t quietBelow = 100; // the tone starts at 0.5 × 0.10 of full scale, about 1600
    const std::int64_t first = PulseServer::firstLoudFrame(heard, quietBelow / 32768.0);
    ASSERT_GE(first, 0) << "the music was heard";
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (std::int64_t i = first; i < frames; ++i) {
        const bool quiet = std::abs(s[2 * i]) < quietBelow && std::abs(s[2 * i + 1]) < quietBelow;
        run = quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::printf("music: the longest silence between two files was %.1f ms over %.1f s of music\n",
                longest * 1000.0 / PulseServer::kRate, (frames - first) / double(PulseServer::kRate));
    EXPECT_GE(frames - first, 2 * 44100) << "several files were played";
    EXPECT_LE(longest, PulseServer::kRate * 30 / 1000) << "one 20 ms tick, with a little room for the scheduler";
}

} // namespace
