// Keeping the computer awake: the backend chosen for the buses there are, the portal's Inhibit taken and closed
// as the need comes and goes (a fake portal on a private session bus), logind's descriptor held and closed (a
// fake logind on a private bus), and the setting that turns it off.
#include "support/fakeportal.h"
#include "support/privatebus.h"
#include "timed/keepawake.h"

#include <QCoreApplication>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

using namespace lumora;
using lumora::test::FakePortal;
using lumora::test::PrivateBus;

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

/** logind's Inhibit: hands out one end of a pipe and keeps the other, to see when it is closed. */
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        for (int fd : m_kept)
            ::close(fd);
    }
    /** Whether the descriptor handed out last is still open anywhere. */
    bool heldOpen() const
    {
        if (m_kept.empty())
            return false;
        pollfd p{m_kept.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0; // the reading end sees the end of the pipe once every writer is closed
    }
    QStringList calls;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        calls << QStringList{what, who, why, mode}.join(u' ');
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        m_kept.push_back(fds[0]);
        QDBusUnixFileDescriptor out(fds[1]); // a copy: the bus sends it, our own goes
        ::close(fds[1]);
        return out;
    }

private:
    std::vector<int> m_kept;
};

class KeepAwakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.start()) << "dbus-daemon";
        ASSERT_TRUE(system.start()) << "dbus-daemon";
        lumoraSession = session.connect(QStringLiteral("lumora-session"));
        lumoraSystem = system.connect(QStringLiteral("lumora-system"));
        ASSERT_TRUE(lumoraSession.isConnected());
        ASSERT_TRUE(lumoraSystem.isConnected());
    }
    void servePortal()
    {
        portal = std::make_unique<FakePortal>(session.connect(QStringLiteral("portal")));
        ASSERT_TRUE(portal->serve());
    }
    void serveLogind()
    {
        QDBusConnection service = system.connect(QStringLiteral("logind"));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    PrivateBus session;
    PrivateBus system;
    QDBusConnection lumoraSession{QString()};
    QDBusConnection lumoraSystem{QString()};
    std::unique_ptr<FakePortal> portal;
    FakeLogind logind;
};

TEST_F(KeepAwakeTest, ThePortalFirstThenLogindThenNothing)
{
    EXPECT_EQ(createSleepInhibitor(lumoraSession, lumoraSystem)->backend(), QStringLiteral("none"));
    serveLogind();
    EXPECT_EQ(createSleepInhibitor(lumoraSession, lumoraSystem)->backend(), QStringLiteral("logind"));
    servePortal();
    EXPECT_EQ(createSleepInhibitor(lumoraSession, lumoraSystem)->backend(), QStringLiteral("portal"));
    EXPECT_EQ(createSleepInhibitor(QDBusConnection(QString()), QDBusConnection(QString()))->backend(),
              QStringLiteral("none"))
        << "no bus at all";
}

TEST_F(KeepAwakeTest, ThePortalsInhibitIsTakenWhileNeededAndClosedAtOnceAfter)
{
    servePortal();
    PortalInhibitor inhibitor(lumoraSession);
    bool needed = false;
    KeepAwake awake(inhibitor, [&] { return needed; });
    awake.timer().stop(); // the test asks
    QSignalSpy changed(&awake, &KeepAwake::awakeChanged);

    awake.update();
    EXPECT_TRUE(portal->events.isEmpty()) << "nothing needs it";
    needed = true;
    awake.update();
    awake.update(); // asked again while granted: one inhibition
    ASSERT_TRUE(waitFor([&] { return awake.awake(); }));
    awake.update();
    EXPECT_EQ(portal->held(), 1);
    ASSERT_EQ(portal->events.size(), 1);
    EXPECT_TRUE(portal->events[0].startsWith(QStringLiteral("Inhibit 12 "))) << "suspend and idle";
    EXPECT_EQ(changed.count(), 1);

    needed = false;
    awake.update();
    EXPECT_FALSE(awake.awake());
    ASSERT_TRUE(waitFor([&] { return portal->held() == 0; }));
    EXPECT_EQ(portal->events.last(), QStringLiteral("Close"));
    EXPECT_EQ(changed.count(), 2);

    // The setting off: nothing is asked however much is needed.
    needed = true;
    awake.setEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(portal->events.size(), 2);
    awake.setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return portal->held() == 1; }));
    awake.setEnabled(false);
    ASSERT_TRUE(waitFor([&] { return portal->held() == 0; })) << "turned off while held: released";
}

TEST_F(KeepAwakeTest, ReleasedWhileTheRequestIsOnItsWayItIsClosedWhenItComes)
{
    servePortal();
    PortalInhibitor inhibitor(lumoraSession);
    inhibitor.setInhibited(true, QStringLiteral("x"));
    inhibitor.setInhibited(false, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return portal->events.size() == 2; }));
    EXPECT_EQ(portal->events.last(), QStringLiteral("Close"));
    EXPECT_EQ(portal->held(), 0);
    EXPECT_FALSE(inhibitor.inhibited());
}

TEST_F(KeepAwakeTest, LogindsDescriptorIsHeldWhileNeededAndClosedAfter)
{
    serveLogind();
    LogindInhibitor inhibitor(lumoraSystem);
    inhibitor.setInhibited(true, QStringLiteral("Lumora 播音"));
    ASSERT_TRUE(waitFor([&] { return inhibitor.inhibited(); }));
    ASSERT_EQ(logind.calls.size(), 1);
    EXPECT_EQ(logind.calls[0], QStringLiteral("sleep:idle Lumora Lumora 播音 block"));
    EXPECT_TRUE(logind.heldOpen());
    inhibitor.setInhibited(false, QString());
    EXPECT_FALSE(inhibitor.inhibited());
    EXPECT_TRUE(waitFor([&] { return !logind.heldOpen(); })) << "closing the descriptor ends the inhibition";
}

} // namespace

#include "test_keepawake.moc"
