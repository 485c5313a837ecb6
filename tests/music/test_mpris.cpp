// The music as an MPRIS player on a private D-Bus session bus: another connection plays, stops and skips it,
// reads its status and metadata and hears PropertiesChanged; a taken name falls back to a per-instance name.
#include "music/mpris.h"
#include "music/musicplayer.h"

#include "audio/offlineaudioengine.h"
#include "../audio/audiotestfiles.h"

#include "support/privatebus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

/** Receives PropertiesChanged of the player interface. */
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, as the test reads the first and the last entry.
    QList<QVariantMap> changes;
public Q_SLOTS:
    // Connected by its signature as a string, so the argument types must stay those named in the
    // SLOT() below. The third argument, the names of invalidated properties, is ignored.
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&)
    {
        // One PropertiesChanged signal serves all interfaces of an object and names the interface
        // in its first argument.
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes.append(properties);
    }
};

// Each test gets its own bus, folder, engine and player. The members are destroyed in reverse
// order, so the service goes while the player and the bus it uses still exist.
class Mpris : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << "dbus-daemon";
        ASSERT_TRUE(engine.init());
        // Two stereo tones of 88200 frames at 44100 Hz, 2 s each; the metadata test relies on this
        // length and on the names' order.
        for (const char* name : {"a.wav", "b.wav"})
            ASSERT_TRUE(writeFile(music.filePath(QString::fromUtf8(name)),
                                  wavImage(44100, 2, sine(44100, 2, 44100 * 2, 440.0, 0.3))));
        player.setFolder(music.path());
        // Service and client have separate connections, so that calls and signals pass through the
        // daemon as they would between two programs.
        ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("lumora-service"))));
        client = bus.connect(QStringLiteral("lumora-client"));
        ASSERT_TRUE(client.isConnected());
    }
    // An error or a timeout comes back as a message of another type than ReplyMessage; callers
    // that care check type().
    QDBusMessage call(const QString& method)
    {
        // The service answers on this thread: the call waits with the event loop running.
        const QDBusMessage call = QDBusMessage::createMethodCall(service.serviceName(),
                                                                 QStringLiteral("/org/mpris/MediaPlayer2"),
                                                                 QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        return client.call(call, QDBus::BlockWithGui, 5000);
    }
    QVariant property(const QString& interface, const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service.serviceName(), QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = client.call(get, QDBus::BlockWithGui, 5000);
        // A failed read gives an invalid QVariant, which turns into an empty string, false or 0 in
        // the expectations.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        // Get wraps its result in a D-Bus variant, which is taken off here.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QVariant playerProperty(const QString& name) { return property(QStringLiteral("org.mpris.MediaPlayer2.Player"), name); }

    PrivateBus bus;
    QTemporaryDir music;
    OfflineAudioEngine engine;
    MusicPlayer player{engine, [] { return false; }};
    MprisService service{player};
    // QDBusConnection has no default constructor; SetUp assigns the real connection once the bus
    // runs.
    QDBusConnection client{QString()};
};

} // namespace

TEST_F(Mpris, PlayPauseNextAndStopDriveTheMusic)
{
    EXPECT_EQ(service.serviceName(), MprisService::defaultServiceName());
    EXPECT_EQ(playerProperty(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_TRUE(playerProperty(QStringLiteral("CanGoNext")).toBool());
    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(),
              QStringLiteral("Lumora"));
    // Subscribed before the first call, so that the change to Playing is among those recorded.
    ChangeListener listener;
    ASSERT_TRUE(client.connect(service.serviceName(), QStringLiteral("/org/mpris/MediaPlayer2"),
                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                               &listener, SLOT(changed(QString, QVariantMap, QStringList))));

    ASSERT_EQ(call(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(player.bjPlaying());
    EXPECT_EQ(player.currentTitle(), QStringLiteral("a.wav"));
    EXPECT_EQ(playerProperty(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // A map inside a variant arrives still marshalled as a QDBusArgument; qdbus_cast unpacks it.
    const QVariantMap meta = qdbus_cast<QVariantMap>(playerProperty(QStringLiteral("Metadata")));
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("a.wav"));
    // MPRIS gives lengths in microseconds: 88200 frames / 44100 Hz = 2 s = 2000000.
    EXPECT_EQ(meta.value(QStringLiteral("mpris:length")).toLongLong(), 2000000);
    EXPECT_FALSE(qdbus_cast<QDBusObjectPath>(meta.value(QStringLiteral("mpris:trackid"))).path().isEmpty());

    call(QStringLiteral("Next"));
    EXPECT_EQ(player.currentTitle(), QStringLiteral("b.wav"));
    call(QStringLiteral("Play"));
    EXPECT_EQ(player.currentTitle(), QStringLiteral("b.wav")) << "Play while playing changes nothing";
    call(QStringLiteral("Pause"));
    EXPECT_FALSE(player.bjPlaying()) << "Pause stops";
    // Unlike PlayPause, a second Pause must not start the music again.
    call(QStringLiteral("Pause"));
    EXPECT_FALSE(player.bjPlaying());
    call(QStringLiteral("Play"));
    EXPECT_TRUE(player.bjPlaying());
    call(QStringLiteral("Stop"));
    EXPECT_FALSE(player.bjPlaying());

    // The signals arrive through the bus.
    for (QDeadlineTimer deadline(3000); listener.changes.size() < 5 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // PlayPause, Next, Pause, Play and Stop each change something, which makes five; the repeated
    // Play and Pause are not counted on. The assertion also guards first() and last() against an
    // empty list.
    ASSERT_GE(listener.changes.size(), 5);
    EXPECT_EQ(listener.changes.first().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(listener.changes.last().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
}

TEST_F(Mpris, VolumeIsTheMusicVolumeBox)
{
    QDBusMessage set = QDBusMessage::createMethodCall(service.serviceName(), QStringLiteral("/org/mpris/MediaPlayer2"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    // Set expects its value as a variant; a bare double would give the call another signature.
    set << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Volume")
        << QVariant::fromValue(QDBusVariant(0.05));
    QSignalSpy shown(&player, &MusicPlayer::musicVolumeChanged);
    ASSERT_EQ(client.call(set, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ReplyMessage);
    // MPRIS counts volume from 0.0 to 1.0, the player in points of 100: 0.05 asks for 5, which is
    // raised to 10.
    EXPECT_EQ(player.musicVolume(), 10) << "not below the reading volume";
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), 10);
    // The client reads back the volume in force, not the 0.05 it asked for.
    EXPECT_DOUBLE_EQ(playerProperty(QStringLiteral("Volume")).toDouble(), 0.10);
}

// The fixture's service already holds the default name on this bus, which forces the fallback.
TEST_F(Mpris, ASecondInstanceTakesItsOwnName)
{
    MusicPlayer other{engine, [] { return false; }};
    MprisService second{other};
    // A D-Bus name belongs to a connection, so the second service needs its own for the name to
    // count as taken.
    ASSERT_TRUE(second.registerOn(bus.connect(QStringLiteral("lumora-second"))));
    EXPECT_TRUE(second.serviceName().startsWith(MprisService::defaultServiceName() + QStringLiteral(".instance")));
    EXPECT_FALSE(MprisService(other).registerOn(QDBusConnection(QString()))) << "no bus: nothing registered";
}

#include "test_mpris.moc"
