// The real lumora program in a Wayland session (weston's headless compositor of the test's own) with a
// desktop portal on the private session bus: its global hotkeys go through the portal's GlobalShortcuts,
// and a shortcut the portal reports as pressed works like the key (F5 starts and stops the music, heard on
// the private sound server's monitor).
#include "support/lumoraprocess.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace lumora;
using lumora::test::endLumora;
using lumora::test::waitUntil;

namespace {

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

/**
 * The GlobalShortcuts portal as a desktop offers it: CreateSession and BindShortcuts answer through a
 * Response signal on their request object, every shortcut asked for is bound, and press() sends Activated.
 */
class FakePortal : public QDBusVirtualObject {
public:
    QStringList calls;
    QString session;
    QList<PortalShortcut> bound;
    QStringList closed;

    bool start()
    {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.isConnected() &&
               bus.registerVirtualObject(kPortalPath, this, QDBusConnection::SubPath) &&
               bus.registerService(kPortalService);
    }
    void stop()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(kPortalService);
        bus.unregisterObject(kPortalPath, QDBusConnection::UnregisterTree);
    }

    void press(const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kShortcuts, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        QDBusConnection::sessionBus().send(signal);
    }

    QStringList boundIds() const
    {
        QStringList ids;
        for (const PortalShortcut& s : bound)
            ids.append(s.id);
        ids.sort();
        return ids;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.GlobalShortcuts\"/>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.append(message.member());
        QDBusConnection bus = connection;
        if (message.interface() == u"org.freedesktop.DBus.Properties" && message.member() == u"Get") {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() == u"org.freedesktop.portal.Session" && message.member() == u"Close") {
            closed.append(message.path());
            bus.send(message.createReply());
            return true;
        }
        if (message.interface() != kShortcuts)
            return false;
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const auto requestFor = [&](const QVariantMap& options) {
            return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        };
        if (message.member() == u"CreateSession" && message.arguments().size() == 1) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(0));
            const QString request = requestFor(options);
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (message.member() == u"BindShortcuts" && message.arguments().size() == 4) {
            bound = qdbus_cast<QList<PortalShortcut>>(message.arguments().at(1));
            const QString request = requestFor(qdbus_cast<QVariantMap>(message.arguments().at(3)));
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
            return true;
        }
        return false;
    }

private:
    void respond(const QString& request, const QVariantMap& results)
    {
        // After the reply, as a portal answers: the client listens on the request object already.
        QTimer::singleShot(50, [request, results] {
            QDBusMessage response =
                QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                           QStringLiteral("Response"));
            response << uint(0) << results;
            QDBusConnection::sessionBus().send(response);
        });
    }
};

/** weston's headless compositor on a socket of its own; ends it by its PID. */
class Weston {
public:
    QTemporaryDir runtime;
    QProcess process;

    QString display() const { return runtime.filePath(QStringLiteral("wayland-lumora")); }

    bool start(QString* error)
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty()) {
            *error = QStringLiteral("weston is not installed (scripts/deps.sh test installs it)");
            return false;
        }
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-lumora"),
                               QStringLiteral("--idle-time=0"), QStringLiteral("--width=1280"),
                               QStringLiteral("--height=800")});
        if (!process.waitForStarted(5000) ||
            !waitUntil([&] { return QFile::exists(display()) || process.state() == QProcess::NotRunning; }, 10000) ||
            !QFile::exists(display())) {
            *error = QStringLiteral("weston did not start: ") + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }
    ~Weston()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
    }
};

/** A second of a 440 Hz tone, stereo 44.1 kHz 16-bit: the music of the test. */
QByteArray toneWav(double seconds)
{
    QByteArray data;
    const int frames = int(44100 * seconds);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
        for (int ch = 0; ch < 2; ++ch)
            data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(176400) + u16(4) +
           u16(16) + "data" + u32(data.size()) + data;
}

double recentRms(const QByteArray& pcm, int ms)
{
    const std::int64_t frames = test::PulseServer::kRate * ms / 1000;
    const std::int64_t all = test::PulseServer::frames(pcm);
    return test::PulseServer::rms(pcm, std::max<std::int64_t>(0, all - frames), std::min(frames, all));
}

TEST(WaylandSession, TheHotkeysGoThroughThePortalAndAPressedShortcutActsAsTheKey)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a private session bus (scripts/test starts one)";
    Weston weston;
    QString error;
    ASSERT_TRUE(weston.start(&error)) << error.toStdString();

    test::TempDataFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("mp3files"));
    QFile music(folder.path() + QStringLiteral("mp3files/tone.wav"));
    ASSERT_TRUE(music.open(QIODevice::WriteOnly));
    music.write(toneWav(30.0));
    music.close();

    // The harness's own sound server holds the session bus name a second server would take: this one starts
    // without the bus, as the X11 program tests start theirs.
    test::PulseServer pulse;
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const bool started = pulse.start(&error);
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        ASSERT_TRUE(started) << error.toStdString();
    }

    FakePortal portal;
    ASSERT_TRUE(portal.start()) << "the portal's name is taken on the test's session bus";

    QProcess lumora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), weston.display());
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("LUMORA_PROMPTER_LOG"), folder.path() + QStringLiteral("prompts.log"));
    lumora.setProcessEnvironment(env);
    lumora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lumora.start(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/lumora"), {});
    ASSERT_TRUE(lumora.waitForStarted(5000));

    const QStringList keys{QStringLiteral("lumora-f11"), QStringLiteral("lumora-f5"), QStringLiteral("lumora-f7"),
                           QStringLiteral("lumora-f9")};
    EXPECT_TRUE(waitUntil([&] { return portal.boundIds() == keys; }, 15000))
        << "bound through the portal: " << portal.boundIds().join(u' ').toStdString() << "; calls "
        << portal.calls.join(u' ').toStdString();
    ASSERT_FALSE(portal.session.isEmpty()) << "no portal session";
    for (const PortalShortcut& s : portal.bound) {
        EXPECT_EQ(s.properties.value(QStringLiteral("preferred_trigger")).toString(), s.id.mid(7).toUpper())
            << s.id.toStdString();
        EXPECT_FALSE(s.properties.value(QStringLiteral("description")).toString().isEmpty()) << s.id.toStdString();
    }

    ASSERT_TRUE(pulse.startRecording());
    QTest::qWait(500);
    EXPECT_LT(recentRms(pulse.recorded(), 250), 0.001) << "silence before the shortcut";
    portal.press(QStringLiteral("lumora-f5"));
    EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 250) > 0.01; }, 10000))
        << "the music started by the portal's F5 is heard on the monitor";
    portal.press(QStringLiteral("lumora-f5"));
    EXPECT_TRUE(waitUntil([&] { return recentRms(pulse.recorded(), 250) < 0.001; }, 10000))
        << "a second F5 stops the music";
    // A shortcut of another session is not ours: the music stays off.
    const QString session = portal.session;
    portal.session = QStringLiteral("/org/freedesktop/portal/desktop/session/other/x");
    portal.press(QStringLiteral("lumora-f5"));
    QTest::qWait(1500);
    EXPECT_LT(recentRms(pulse.recorded(), 500), 0.001) << "another session's shortcut started the music";
    portal.session = session;

    endLumora(lumora);
    portal.stop();
}

} // namespace
