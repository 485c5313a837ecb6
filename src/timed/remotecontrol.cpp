#include "timed/remotecontrol.h"

#include "common/logging.h"
#include "timed/playoutscheduler.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace lumora {

namespace {

const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");

} // namespace

RemoteControl::RemoteControl(PlayoutScheduler& playout, RemoteHooks hooks, QObject* parent)
    : QObject(parent), m_playout(playout), m_hooks(std::move(hooks))
{
}

RemoteControl::~RemoteControl()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(objectPath());
        m_bus.unregisterService(serviceName());
    }
}

bool RemoteControl::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots)) {
        qCWarning(lcTimed, "the remote control's object cannot be registered: %s", qPrintable(bus.lastError().message()));
        return false;
    }
    if (!bus.registerService(serviceName())) {
        // Another Lumora (another data folder) has it: this one runs without a remote control.
        qCWarning(lcTimed, "%s is taken: %s", qPrintable(serviceName()), qPrintable(bus.lastError().message()));
        bus.unregisterObject(objectPath());
        return false;
    }
    m_bus = bus;
    return true;
}

bool RemoteControl::refused()
{
    if (!calledFromDBus())
        return false;
    // A session bus is the user's own; a bus opened to others still reaches only this user's program.
    QDBusConnectionInterface* names = connection().interface();
    const QDBusReply<uint> uid = names ? names->serviceUid(message().service()) : QDBusReply<uint>();
    if (uid.isValid() && uid.value() == uint(::getuid()))
        return false;
    sendErrorReply(kAccessDenied, QStringLiteral("only the user who runs Lumora may control it"));
    return true;
}

void RemoteControl::ReadText(const QString& text)
{
    if (refused())
        return;
    if (text.trimmed().isEmpty()) {
        sendErrorReply(kInvalidArgs, QStringLiteral("the text is empty"));
        return;
    }
    ScheduleItem item;
    item.what = ScheduleWhat::Text;
    item.text = text;
    m_playout.playAdHoc(item);
}

void RemoteControl::ReadFile(const QString& path)
{
    if (refused())
        return;
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile()) {
        sendErrorReply(kInvalidArgs, QStringLiteral("no such file: %1 (give the whole path)").arg(path));
        return;
    }
    ScheduleItem item;
    item.what = ScheduleWhat::TextFile;
    item.filePath = file.absoluteFilePath();
    m_playout.playAdHoc(item);
}

void RemoteControl::ReadDraft(qlonglong id)
{
    if (refused())
        return;
    if (id <= 0) {
        sendErrorReply(kInvalidArgs, QStringLiteral("%1 is not a draft id").arg(id));
        return;
    }
    ScheduleItem item;
    item.what = ScheduleWhat::Draft;
    item.draftId = id;
    m_playout.playAdHoc(item);
}

void RemoteControl::Stop()
{
    if (refused())
        return;
    if (m_hooks.stop)
        m_hooks.stop();
}

void RemoteControl::StartLoop()
{
    if (refused())
        return;
    if (!m_hooks.startLoop || !m_hooks.startLoop())
        sendErrorReply(kFailed, QStringLiteral("no loop: the editor is empty or no voice is chosen"));
}

void RemoteControl::StopLoop() { Stop(); }

void RemoteControl::PlayItem(qlonglong id)
{
    if (refused())
        return;
    if (!m_playout.playNow(id))
        sendErrorReply(kInvalidArgs, QStringLiteral("no schedule item %1").arg(id));
}

QString RemoteControl::Status()
{
    if (refused())
        return {};
    QJsonObject o = m_hooks.status ? m_hooks.status() : QJsonObject();
    const std::optional<ScheduleItem> playing = m_playout.current();
    if (playing) {
        QJsonObject item;
        item[QStringLiteral("id")] = playing->id;
        item[QStringLiteral("what")] = scheduleWhatName(playing->what);
        item[QStringLiteral("name")] = playing->name.isEmpty() ? scheduleWhatText(*playing) : playing->name;
        item[QStringLiteral("planned")] = m_playout.currentPlanned().toString(Qt::ISODate);
        o[QStringLiteral("playing")] = item;
    }
    o[QStringLiteral("queued")] = m_playout.queued();
    o[QStringLiteral("readingHeld")] = m_playout.holdingReading();
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace lumora
