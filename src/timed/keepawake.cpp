#include "timed/keepawake.h"

#include "common/logging.h"
#include "timed/scheduletexts.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace lumora {

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The portal's flags: 4 suspend, 8 idle (the screen saver and blanking).
constexpr uint kSuspendAndIdle = 4 | 8;
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");

bool serviceOn(QDBusConnection& bus, const QString& name)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    // A portal is often started by the bus when first called.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace

PortalInhibitor::PortalInhibitor(QDBusConnection bus, QObject* parent) : SleepInhibitor(parent), m_bus(std::move(bus)) {}

PortalInhibitor::~PortalInhibitor() { close(); }

void PortalInhibitor::setInhibited(bool inhibited, const QString& reason)
{
    m_wanted = inhibited;
    if (!inhibited) {
        close();
        return;
    }
    if (!m_handle.isEmpty() || m_asking)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), kPortalPath, kPortalInterface,
                                                       QStringLiteral("Inhibit"));
    call << QString() << kSuspendAndIdle << QVariantMap{{QStringLiteral("reason"), reason}};
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        w->deleteLater();
        m_asking = false;
        if (reply.isError()) {
            qCWarning(lcTimed, "the portal refused to keep the computer awake: %s", qPrintable(reply.error().message()));
            return;
        }
        m_handle = reply.value().path();
        if (!m_wanted) {
            close(); // released while the request was on its way
            return;
        }
        Q_EMIT inhibitedChanged(true);
    });
}

void PortalInhibitor::close()
{
    if (m_handle.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), m_handle, kRequestInterface, QStringLiteral("Close"));
    m_bus.asyncCall(call);
    m_handle.clear();
    Q_EMIT inhibitedChanged(false);
}

LogindInhibitor::LogindInhibitor(QDBusConnection bus, QObject* parent) : SleepInhibitor(parent), m_bus(std::move(bus)) {}

void LogindInhibitor::setInhibited(bool inhibited, const QString& reason)
{
    m_wanted = inhibited;
    if (!inhibited) {
        if (m_fd.isValid()) {
            // Closing the last copy of the descriptor ends the inhibition.
            m_fd = QDBusUnixFileDescriptor();
            Q_EMIT inhibitedChanged(false);
        }
        return;
    }
    if (m_fd.isValid() || m_asking)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Lumora") << reason << QStringLiteral("block");
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        w->deleteLater();
        m_asking = false;
        if (reply.isError()) {
            qCWarning(lcTimed, "logind refused to keep the computer awake: %s", qPrintable(reply.error().message()));
            return;
        }
        if (!m_wanted)
            return; // the descriptor goes with the reply
        m_fd = reply.value();
        if (m_fd.isValid())
            Q_EMIT inhibitedChanged(true);
    });
}

std::unique_ptr<SleepInhibitor> createSleepInhibitor(QDBusConnection session, QDBusConnection system)
{
    if (serviceOn(session, PortalInhibitor::serviceName()))
        return std::make_unique<PortalInhibitor>(session);
    if (serviceOn(system, LogindInhibitor::serviceName()))
        return std::make_unique<LogindInhibitor>(system);
    return std::make_unique<NoSleepInhibitor>();
}

KeepAwake::KeepAwake(SleepInhibitor& inhibitor, std::function<bool()> needed, QObject* parent)
    : QObject(parent), m_inhibitor(inhibitor), m_needed(std::move(needed))
{
    m_timer.setObjectName(QStringLiteral("keepAwakeTimer"));
    m_timer.setInterval(kCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &KeepAwake::update);
    connect(&m_inhibitor, &SleepInhibitor::inhibitedChanged, this, &KeepAwake::awakeChanged);
    m_timer.start();
}

void KeepAwake::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void KeepAwake::update()
{
    const bool need = m_enabled && m_needed && m_needed();
    m_inhibitor.setInhibited(need, scheduletexts::keepAwakeReason());
}

} // namespace lumora
