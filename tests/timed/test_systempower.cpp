// The power-off request as it goes over D-Bus, against a fake logind on the test's private session bus.
// Nothing here talks to the system bus: the real logind is never reached.
#include "timed/systempower.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lumora;

namespace {

// The fake takes the same service name, path and interface as the real logind. What keeps the
// calls away from the real one is the bus connection handed to LogindPower.
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

/** The Manager object of the fake logind: records each PowerOff call, or refuses it. */
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Keeps its own handle on the service's connection, because error replies are sent by hand.
    explicit FakeLogindManager(QDBusConnection bus) : m_bus(std::move(bus)) {}

    struct Call {
        bool interactive;         ///< the method's argument
        bool authorisationAllowed; ///< the message's ALLOW_INTERACTIVE_AUTHORIZATION flag
    };
    QList<Call> calls;
    QString refuseWith; ///< an error name to answer with; empty: succeed

public Q_SLOTS:
    // Qt fills in the trailing QDBusMessage with the call being handled. It is not part of the
    // D-Bus signature, so callers see a method with one boolean argument.
    void PowerOff(bool interactive, const QDBusMessage& message)
    {
        // Recorded before any refusal, so refused calls are counted too.
        calls.append({interactive, message.isInteractiveAuthorizationAllowed()});
        if (!refuseWith.isEmpty()) {
            // Without the delayed reply Qt would also send its automatic empty reply, which means
            // success, when the slot returns. With refuseWith empty, that automatic reply is the
            // answer.
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(refuseWith, QStringLiteral("Access denied")));
        }
    }

private:
    QDBusConnection m_bus;
};

class LogindOnPrivateBus : public testing::Test {
protected:
    void SetUp() override
    {
        // Checked before any connection is made. A skip here keeps the test body from running, but
        // TearDown still runs.
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (address.isEmpty() || address.contains("system_bus_socket"))
            GTEST_SKIP() << "needs the private session bus of scripts/test-env.sh";
        // Two connections, so that the call really goes through the bus daemon.
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind")));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lumora-client")));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(client->isConnected());
        // Given the service's connection, so that its error replies come from the connection that
        // received the call.
        manager = std::make_unique<FakeLogindManager>(*service);
        // The object is registered before the name, so that whoever finds the service on the bus
        // also finds its Manager.
        ASSERT_TRUE(service->registerObject(kPath, manager.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(kService));
    }

    void TearDown() override
    {
        // Null when SetUp skipped before connecting.
        if (service) {
            service->unregisterService(kService);
            service->unregisterObject(kPath);
        }
        // Qt keeps connections by name for the whole process. Without this, the next test's
        // connectToBus would get the old connection back instead of a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("lumora-client"));
    }

    // Sent from the connection that owns the service name, as logind's own signal would be. The
    // assertion leaves only this helper, not the calling test.
    void emitPrepareForShutdown(bool starting)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForShutdown"));
        signal << starting;
        ASSERT_TRUE(service->send(signal));
    }

    std::unique_ptr<QDBusConnection> service;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<FakeLogindManager> manager;
};

TEST_F(LogindOnPrivateBus, PowerOffIsInteractiveAndAnswered)
{
    LogindPower power(*client);
    QSignalSpy answered(&power, &SystemPower::powerOffAnswered);
    power.requestPowerOff();
    // The count is read before the event loop has run, so a request that blocked until its reply
    // would show up here.
    EXPECT_EQ(answered.count(), 0) << "the request does not wait for its answer";
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_TRUE(answered.at(0).at(0).toBool()) << answered.at(0).at(1).toString().toStdString();
    ASSERT_EQ(manager->calls.size(), 1);
    EXPECT_TRUE(manager->calls[0].interactive) << "the desktop may ask for authorisation";
    EXPECT_TRUE(manager->calls[0].authorisationAllowed);
}

TEST_F(LogindOnPrivateBus, RefusalIsReportedWithItsReason)
{
    manager->refuseWith = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    LogindPower power(*client);
    QSignalSpy answered(&power, &SystemPower::powerOffAnswered);
    power.requestPowerOff();
    ASSERT_TRUE(answered.wait(5000));
    // The signal's first argument tells success and its second the reason. The reason is the
    // message text of the D-Bus error, not the error's name.
    EXPECT_FALSE(answered.at(0).at(0).toBool());
    EXPECT_EQ(answered.at(0).at(1).toString(), QStringLiteral("Access denied"));
}

TEST_F(LogindOnPrivateBus, NoLogindIsAFailedAnswer)
{
    // Only the name is given up; the object stays registered. The call therefore finds no owner,
    // and the empty call list confirms that it did not reach the fake.
    service->unregisterService(kService);
    LogindPower power(*client);
    QSignalSpy answered(&power, &SystemPower::powerOffAnswered);
    power.requestPowerOff();
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_FALSE(answered.at(0).at(0).toBool());
    EXPECT_TRUE(manager->calls.isEmpty());
}

TEST_F(LogindOnPrivateBus, PrepareForShutdownTellsOfTheEnd)
{
    LogindPower power(*client);
    QSignalSpy ahead(&power, &SystemPower::shutdownAhead);
    emitPrepareForShutdown(false); // the shutdown was called off: nothing to do
    emitPrepareForShutdown(true);
    // Both signals travel over one connection and arrive in order, so when the true one is seen
    // the false one has already been handled. Had it been taken for a shutdown, the count would be
    // two.
    ASSERT_TRUE(ahead.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ahead.count(), 1);
}

TEST(LogindPower, DisconnectedBusAnswersWithoutBlocking)
{
    // Nothing listens at this address, so Qt returns a connection object that is not connected
    // instead of failing outright.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("no-bus"));
    LogindPower power(none);
    QSignalSpy answered(&power, &SystemPower::powerOffAnswered);
    power.requestPowerOff();
    EXPECT_EQ(answered.count(), 0) << "answered from the event loop, as a real answer would be";
    ASSERT_TRUE(answered.wait(2000));
    EXPECT_FALSE(answered.at(0).at(0).toBool());
    // There is no D-Bus reply to take a reason from, so LogindPower has to supply a text of its
    // own.
    EXPECT_FALSE(answered.at(0).at(1).toString().isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace

#include "test_systempower.moc"
