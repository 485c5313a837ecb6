#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace lumora {

/**
 * Asks the desktop not to suspend or blank the screen while held. One backend per platform service,
 * chosen in createSleepInhibitor(); requests and releases never block the window.
 */
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** Takes the inhibition (with reason) or releases it; nothing when it is already so. */
    virtual void setInhibited(bool inhibited, const QString& reason) = 0;
    /** Whether the desktop holds the inhibition now (false while a request is on its way). */
    virtual bool inhibited() const = 0;
    /** The backend, for the log: "portal", "logind", "none". */
    virtual QString backend() const = 0;

Q_SIGNALS:
    /** inhibited() changed (the desktop granted or ended it). */
    void inhibitedChanged(bool inhibited);
};

/** Nothing to ask (no portal, no logind): keeps nothing awake and says so. */
class NoSleepInhibitor final : public SleepInhibitor {
    Q_OBJECT
public:
    using SleepInhibitor::SleepInhibitor;
    void setInhibited(bool, const QString&) override {}
    bool inhibited() const override { return false; }
    QString backend() const override { return QStringLiteral("none"); }
};

/**
 * The desktop portal's Inhibit (org.freedesktop.portal.Inhibit on the session bus) for suspend and
 * idle; released by closing the request it returned.
 */
class PortalInhibitor final : public SleepInhibitor {
    Q_OBJECT
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    explicit PortalInhibitor(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalInhibitor() override;
    void setInhibited(bool inhibited, const QString& reason) override;
    bool inhibited() const override { return !m_handle.isEmpty(); }
    QString backend() const override { return QStringLiteral("portal"); }

private:
    void close();

    QDBusConnection m_bus;
    QString m_handle;     // the request object of the inhibition held
    bool m_wanted = false;
    bool m_asking = false;
};

/** logind's Inhibit ("sleep:idle", mode block) on the system bus; released by closing its descriptor. */
class LogindInhibitor final : public SleepInhibitor {
    Q_OBJECT
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.login1"); }
    explicit LogindInhibitor(QDBusConnection bus, QObject* parent = nullptr);
    void setInhibited(bool inhibited, const QString& reason) override;
    bool inhibited() const override { return m_fd.isValid(); }
    QString backend() const override { return QStringLiteral("logind"); }

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_fd;
    bool m_wanted = false;
    bool m_asking = false;
};

/**
 * The backend for this desktop: the portal when the session bus has it, else logind when the system bus
 * has it, else the one that does nothing.
 */
std::unique_ptr<SleepInhibitor> createSleepInhibitor(QDBusConnection session, QDBusConnection system);

/**
 * Keeps the computer awake while something needs it: it asks `needed` once a second (and at update()),
 * holds the inhibition while it answers true and the setting is on, and releases it at the first answer
 * false.
 */
class KeepAwake : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 1000;

    KeepAwake(SleepInhibitor& inhibitor, std::function<bool()> needed, QObject* parent = nullptr);

    /** The setting (保持唤醒): off releases at once and asks nothing more. */
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    /** Asks needed now and takes or releases the inhibition. */
    void update();
    /** Whether the desktop keeps the computer awake for Lumora now. */
    bool awake() const { return m_inhibitor.inhibited(); }
    QTimer& timer() { return m_timer; }

Q_SIGNALS:
    /** awake() changed: the status bar shows it. */
    void awakeChanged(bool awake);

private:
    SleepInhibitor& m_inhibitor;
    std::function<bool()> m_needed;
    QTimer m_timer;
    bool m_enabled = true;
};

} // namespace lumora
