#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace lumora {

class MusicPlayer;

/**
 * The background music as an MPRIS media player on the session bus (object /org/mpris/MediaPlayer2, the
 * interfaces org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player), so that desktop media keys and
 * panels control it: Play, Pause (which stops, as the player has no pause), PlayPause, Stop, Next, Previous,
 * the playback status and the metadata of the file playing. Changes are announced with PropertiesChanged.
 */
class MprisService : public QObject {
    Q_OBJECT
public:
    static QString defaultServiceName() { return QStringLiteral("org.mpris.MediaPlayer2.lumora"); }

    explicit MprisService(MusicPlayer& player, QObject* parent = nullptr);
    ~MprisService() override;

    /**
     * Registers the object and the bus name on bus; when the name is taken (another instance), the
     * per-instance name name + ".instance<pid>" instead. Returns false, changing nothing else, when the bus
     * is not connected or neither name can be had.
     */
    bool registerOn(const QDBusConnection& bus, const QString& name = defaultServiceName());
    /** The bus name registered; empty when registerOn has not succeeded. */
    QString serviceName() const { return m_name; }

    /** What Raise does (the main window shows itself); none: CanRaise is false. */
    void setRaise(std::function<void()> raise) { m_raise = std::move(raise); }

    MusicPlayer& player() { return m_player; }
    bool canRaise() const { return static_cast<bool>(m_raise); }
    void raise();

private:
    void announce();

    MusicPlayer& m_player;
    std::function<void()> m_raise;
    QDBusConnection m_bus{QString()};
    QString m_name;
};

} // namespace lumora
