#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

namespace lumora {

/**
 * The system's power-off, and its notice that the session or the system is about to end. The program
 * uses createSystemPower(); tests give the scheduled task a fake or a LogindPower on a private bus.
 */
class SystemPower : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** Asks the system to power off; powerOffAnswered follows (also on failure). Never blocks. */
    virtual void requestPowerOff() = 0;

Q_SIGNALS:
    /** The answer to requestPowerOff: ok when the system accepted; else error says why. */
    void powerOffAnswered(bool ok, const QString& error);
    /** The system is about to shut down or restart (whoever asked for it). */
    void shutdownAhead();
};

/**
 * systemd-logind's Manager on a bus: PowerOff(interactive = true), so that the desktop may ask the user
 * for authorisation, and its PrepareForShutdown signal.
 */
class LogindPower final : public SystemPower {
    Q_OBJECT
public:
    static constexpr int kAnswerTimeoutMs = 120000; ///< long enough for an authorisation dialog
    explicit LogindPower(QDBusConnection bus, QObject* parent = nullptr);
    void requestPowerOff() override;

private Q_SLOTS:
    void prepareForShutdown(bool starting);

private:
    QDBusConnection m_bus;
};

/** logind on the system bus. */
std::unique_ptr<SystemPower> createSystemPower(QObject* parent = nullptr);

} // namespace lumora
