#pragma once

#include "app/hotkeys/globalhotkeys.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QVariantMap>

namespace lumora {

/**
 * Hotkeys through the desktop portal's GlobalShortcuts interface (Wayland sessions whose desktop offers
 * it). The portal answers asynchronously and lets the user confirm or change the keys, so grab() refuses
 * nothing at once; a key the portal does not bind is reported through refused().
 */
class PortalHotkeys final : public GlobalHotkeys {
    Q_OBJECT
public:
    explicit PortalHotkeys(QObject* parent = nullptr);

    /** Whether the session bus offers org.freedesktop.portal.GlobalShortcuts. */
    static bool isAvailable();

    QString backendName() const override { return QStringLiteral("portal"); }
    QList<int> grab(const QList<int>& keys) override;
    void release() override;
    QList<int> heldKeys() const override { return m_bound; }

private Q_SLOTS:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void shortcutActivated(const QDBusMessage& message);

private:
    QString requestPath(const QString& token) const;
    void createSession();
    void bindPending();

    QString m_session;
    bool m_creating = false;
    QList<int> m_pending;
    QList<int> m_asked;
    QList<int> m_bound;
    int m_tokenCounter = 0;
};

} // namespace lumora
