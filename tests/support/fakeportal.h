#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace lumora::test {

/** A request of the fake portal: Close ends the inhibition it stands for. */
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakePortalRequest(std::function<void()> closed) : m_closed(std::move(closed)) {}
public Q_SLOTS:
    void Close()
    {
        if (m_closed)
            m_closed();
    }

private:
    std::function<void()> m_closed;
};

/**
 * The desktop portal's Inhibit as a test serves it on a bus (org.freedesktop.portal.Desktop): it writes
 * down every Inhibit with its flags and reason and every Close, and tells how many inhibitions are held.
 */
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakePortal() override
    {
        for (const QString& path : m_paths)
            m_bus.unregisterObject(path);
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    /** Serves the portal on the bus; false when the name or the object is taken. */
    bool serve()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllSlots)
               && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    /** Inhibitions taken and not closed. */
    int held() const { return m_held; }
    /** Every call, in order: "Inhibit <flags> <reason>" and "Close". */
    QStringList events;

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options)
    {
        Q_UNUSED(window);
        events << QStringLiteral("Inhibit %1 %2").arg(flags).arg(options.value(QStringLiteral("reason")).toString());
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/lumora/%1").arg(++m_count);
        auto request = std::make_unique<FakePortalRequest>([this, path] {
            events << QStringLiteral("Close");
            --m_held;
            m_bus.unregisterObject(path);
        });
        m_bus.registerObject(path, request.get(), QDBusConnection::ExportAllSlots);
        m_requests.push_back(std::move(request));
        m_paths << path;
        ++m_held;
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    std::vector<std::unique_ptr<FakePortalRequest>> m_requests;
    QStringList m_paths;
    int m_count = 0;
    int m_held = 0;
};

} // namespace lumora::test
