#include "app/hotkeys/portalhotkeys.h"

#include "app/texts.h"
#include "common/logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

namespace lumora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the portal's a(sa{sv}) shortcut lists.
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

// The id ties a key to the portal's answers: Qt::Key_F7 gives "lumora-f7", and shortcutsBound()
// and shortcutActivated() find the key again by building the same text.
QString shortcutId(int key) { return QStringLiteral("lumora-") + hotkeyName(key).toLower(); }

} // namespace

} // namespace lumora

Q_DECLARE_METATYPE(lumora::PortalShortcut)

namespace lumora {

PortalHotkeys::PortalHotkeys(QObject* parent) : GlobalHotkeys(parent)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The whole message: a slot typed (o, s, t, a{sv}) is refused by Qt 6.4's D-Bus connect, and then no
    // shortcut ever reached the program.
    if (!QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                                               SLOT(shortcutActivated(QDBusMessage))))
        qCWarning(lcApp, "cannot listen to the portal's Activated signal");
}

bool PortalHotkeys::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    // The version number itself is not looked at: a normal reply shows that the interface is
    // there, while an error or two seconds without an answer counts as not available.
    call << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalHotkeys::requestPath(const QString& token) const
{
    // The portal forms the request path from the caller's bus name without the colon and with dots
    // as underscores: ":1.42" and token "lumora1" end in "request/1_42/lumora1".
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QList<int> PortalHotkeys::grab(const QList<int>& keys)
{
    for (int key : keys) {
        if (!m_asked.contains(key))
            m_pending.append(key);
    }
    if (m_session.isEmpty())
        createSession();
    else
        bindPending();
    return {};
}

void PortalHotkeys::createSession()
{
    // While an answer is outstanding, a further grab() just adds to m_pending; sessionCreated()
    // then binds the whole list at once.
    if (m_creating)
        return;
    m_creating = true;
    const QString token = QStringLiteral("lumora%1").arg(++m_tokenCounter);
    // The answer comes as a Response signal on the request object, so listen before asking.
    QDBusConnection::sessionBus().connect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                                          SLOT(sessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("lumora_session")}};
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalHotkeys::sessionCreated(uint response, const QVariantMap& results)
{
    m_creating = false;
    m_session = response == 0 ? results.value(QStringLiteral("session_handle")).toString() : QString();
    if (m_session.isEmpty()) {
        // The list is copied and cleared before the signals go out, because a slot may call grab()
        // and change m_pending during the loop.
        const QList<int> failed = m_pending;
        m_pending.clear();
        for (int key : failed)
            Q_EMIT refused(key);
        return;
    }
    bindPending();
}

void PortalHotkeys::bindPending()
{
    if (m_pending.isEmpty())
        return;
    m_asked += m_pending;
    m_pending.clear();
    QList<PortalShortcut> shortcuts;
    // Keys asked for earlier are sent again with the new ones, since shortcutsBound() rebuilds
    // m_bound from this one answer and refuses what is missing from it.
    for (int key : m_asked) {
        shortcuts.append({shortcutId(key),
                          {{QStringLiteral("description"), apptexts::shortcutDescription(hotkeyName(key))},
                           {QStringLiteral("preferred_trigger"), hotkeyName(key)}}});
    }
    const QString token = QStringLiteral("lumora%1").arg(++m_tokenCounter);
    QDBusConnection::sessionBus().connect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                                          SLOT(shortcutsBound(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalHotkeys::shortcutsBound(uint response, const QVariantMap& results)
{
    QStringList boundIds;
    if (response == 0) {
        const auto list = qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
        for (const PortalShortcut& shortcut : list)
            boundIds.append(shortcut.id);
    }
    // With F5 and F7 asked for and just "lumora-f5" in the answer, F5 becomes held and F7 is
    // refused. A nonzero response leaves boundIds empty, so all asked keys are refused.
    m_bound.clear();
    for (int key : m_asked) {
        if (boundIds.contains(shortcutId(key)))
            m_bound.append(key);
        else
            Q_EMIT refused(key);
    }
}

void PortalHotkeys::shortcutActivated(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(args.at(0));
    const QString id = args.at(1).toString();
    if (session.path() != m_session)
        return;
    for (int key : m_bound) {
        if (shortcutId(key) == id) {
            Q_EMIT activated(key);
            return;
        }
    }
}

void PortalHotkeys::release()
{
    if (!m_session.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, m_session,
                                                           QStringLiteral("org.freedesktop.portal.Session"),
                                                           QStringLiteral("Close"));
        QDBusConnection::sessionBus().asyncCall(call);
    }
    // An empty m_session makes the next grab() create a new session, and an empty m_asked lets it
    // ask for the same keys again.
    m_session.clear();
    m_asked.clear();
    m_bound.clear();
    m_pending.clear();
}

} // namespace lumora
