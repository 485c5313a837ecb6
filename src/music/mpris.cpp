#include "music/mpris.h"

#include "common/appinfo.h"
#include "music/musicplayer.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace lumora {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QString playbackStatus(const MusicPlayer& player)
{
    // Paused is never reported, because Pause stops the music.
    return player.bjPlaying() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap metadata(const MusicPlayer& player)
{
    QVariantMap map;
    // Without a stream there is no title or length to give; MPRIS reserves the NoTrack path for
    // having no current track.
    if (!player.stream()) {
        map.insert(QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
        return map;
    }
    // Index 3 gives /org/lumora/music/track3. D-Bus paths allow only letters, digits and
    // underscores in an element, so the index must not be negative while a stream exists.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/lumora/music/track%1").arg(player.bjIndex()))));
    // MPRIS wants the length as a signed 64-bit number of microseconds; the explicit type makes
    // the variant go out as that D-Bus type.
    map.insert(QStringLiteral("mpris:length"), QVariant::fromValue<qlonglong>(player.lengthMicroseconds()));
    map.insert(QStringLiteral("xesam:title"), player.currentTitle());
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(player.currentPath()).toString());
    return map;
}

/** org.mpris.MediaPlayer2: who the player is. */
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return m_service->canRaise(); }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Lumora"); }
    QString desktopEntry() const { return applicationId(); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const
    {
        return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/ogg"), QStringLiteral("audio/flac"),
                QStringLiteral("audio/x-wav")};
    }

public Q_SLOTS:
    void Raise() { m_service->raise(); }
    // The program ends only through its own close command.
    void Quit() {}

private:
    // The adaptor's parent, which deletes it, so the pointer is valid for the adaptor's life.
    MprisService* m_service;
};

/** org.mpris.MediaPlayer2.Player: the music's commands and state. */
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatusValue)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadataValue)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ hasFiles)
    Q_PROPERTY(bool CanGoPrevious READ hasFiles)
    Q_PROPERTY(bool CanPlay READ hasFiles)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service)
        : QDBusAbstractAdaptor(service), m_player(service->player())
    {
    }

    QString playbackStatusValue() const { return playbackStatus(m_player); }
    // Also read as MinimumRate and MaximumRate: equal limits tell clients that the speed is fixed,
    // and setRate ignores what they send.
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadataValue() const { return metadata(m_player); }
    // The player counts from 0 to 100 and MPRIS from 0 to 1, so 50 is reported as 0.5.
    double volume() const { return m_player.musicVolume() / 100.0; }
    // The music volume box: the reading volume stays at or below it.
    void setVolume(double volume)
    {
        // Clamped first, so 1.7 gives 100 and a negative volume 0. Rounding matters: 0.29 * 100
        // falls just below 29 in floating point, and a bare cast would give 28.
        const int value = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
        // Announces the value bj_vChange returns, not the one the client asked for, so listeners
        // follow the player's answer.
        Q_EMIT m_player.musicVolumeChanged(m_player.bj_vChange(value));
    }
    qlonglong position() const { return m_player.positionMicroseconds(); }
    bool hasFiles() const { return !m_player.files().isEmpty(); }
    bool canPause() const { return m_player.bjPlaying(); }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Play()
    {
        // Play during playback is ignored instead of being passed on as another click.
        if (!m_player.bjPlaying())
            m_player.bj_playClick();
    }
    // The player has no pause: Pause stops, as F5 does.
    void Pause() { Stop(); }
    void PlayPause() { m_player.toggle(); }
    void Stop()
    {
        if (m_player.bjPlaying())
            m_player.bj_stopClick();
    }
    void Next() { m_player.bj_nextClick(); }
    void Previous() { m_player.bj_prevClick(); }
    // Seek, SetPosition and OpenUri belong to the MPRIS interface, so they exist as empty slots: a
    // call gets a normal reply instead of an unknown-method error. CanSeek is false to match.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MusicPlayer& m_player;
};

} // namespace

MprisService::MprisService(MusicPlayer& player, QObject* parent) : QObject(parent), m_player(player)
{
    // Not leaked: each adaptor becomes a child of this object and is deleted with it. They must be
    // attached before registerOn exports them.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(&m_player, &MusicPlayer::playbackChanged, this, &MprisService::announce);
    connect(&m_player, &MusicPlayer::filesChanged, this, &MprisService::announce);
}

MprisService::~MprisService()
{
    // An empty name means registerOn never succeeded, so there is nothing to withdraw.
    if (!m_name.isEmpty()) {
        m_bus.unregisterObject(kObjectPath);
        m_bus.unregisterService(m_name);
    }
}

bool MprisService::registerOn(const QDBusConnection& bus, const QString& name)
{
    // One registration per object: a second call is refused and leaves the first in place.
    if (!bus.isConnected() || !m_name.isEmpty())
        return false;
    m_bus = bus;
    // The object goes up before the name, so a client that sees the name appear can query it at
    // once.
    if (!m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // If the plain name is taken, for instance by another running copy, the process id makes a
    // second one: process 4321 tries the name with .instance4321 added.
    for (const QString& candidate :
         {name, name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (m_bus.registerService(candidate)) {
            m_name = candidate;
            return true;
        }
    }
    // Takes the object back when neither name could be had. m_name is still empty, so registerOn
    // may be tried again.
    m_bus.unregisterObject(kObjectPath);
    return false;
}

void MprisService::raise()
{
    if (m_raise)
        m_raise();
}

void MprisService::announce()
{
    // The signals are connected from construction on, so changes can arrive before registration
    // and are dropped here.
    if (m_name.isEmpty())
        return;
    QVariantMap changed;
    const QString status = playbackStatus(m_player);
    changed.insert(QStringLiteral("PlaybackStatus"), status);
    changed.insert(QStringLiteral("Metadata"), metadata(m_player));
    changed.insert(QStringLiteral("CanPause"), m_player.bjPlaying());
    const bool hasFiles = !m_player.files().isEmpty();
    // These names and the ones above must match the adaptor's Q_PROPERTY names, by which clients
    // know them. The three share one condition, as they share hasFiles() there.
    for (const char* key : {"CanPlay", "CanGoNext", "CanGoPrevious"})
        changed.insert(QString::fromLatin1(key), hasFiles);
    // Sent by hand because Qt's adaptors do not emit PropertiesChanged for their properties;
    // clients that keep the values they read would otherwise show old ones.
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The order is fixed by the D-Bus standard: interface, changed values, then names of
    // properties to be read again. That last list is empty because the values are sent along.
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

} // namespace lumora

#include "mpris.moc"
