/*
 * Asks logind over D-Bus to power off and passes on its notice of a coming shutdown. The request
 * returns at once, and its result arrives later as a signal, whether the bus was missing, the call
 * failed or it was accepted.
 */
#include "timed/systempower.h"

#include "timed/texts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindPower::LogindPower(QDBusConnection bus, QObject* parent) : SystemPower(parent), m_bus(std::move(bus))
{
    // QDBusConnection connects signals by slot name only.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForShutdown"), this,
                  SLOT(prepareForShutdown(bool)));
}

void LogindPower::requestPowerOff()
{
    if (!m_bus.isConnected()) {
        const QString error = m_bus.lastError().message();
        // Queued, so that this answer too comes after requestPowerOff has returned, as a real
        // reply does.
        QMetaObject::invokeMethod(
            this,
            [this, error] { Q_EMIT powerOffAnswered(false, error.isEmpty() ? timedtexts::noSystemBus() : error); },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("PowerOff"));
    call << true;
    call.setInteractiveAuthorizationAllowed(true);
    // The watcher reports a timeout as an error, so a silent service still leads to an answer.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        // The watcher is still emitting its signal here, so it must not be deleted directly.
        w->deleteLater();
        Q_EMIT powerOffAnswered(!reply.isError(), reply.isError() ? reply.error().message() : QString());
    });
}

void LogindPower::prepareForShutdown(bool starting)
{
    // The signal also comes with false, which announces no shutdown.
    if (starting)
        Q_EMIT shutdownAhead();
}

std::unique_ptr<SystemPower> createSystemPower(QObject* parent)
{
    return std::make_unique<LogindPower>(QDBusConnection::systemBus(), parent);
}

} // namespace lumora
