#pragma once

#include "common/appinfo.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace lumora {

class PlayoutScheduler;

/** What the remote control does through the window. */
struct RemoteHooks {
    std::function<void()> stop;       ///< 停止: every reading and the playout
    std::function<bool()> startLoop;  ///< 全文循环朗读; false when the editor is blank or no voice is chosen
    /** The reading's state for Status: "reading", "loop", "loopPass", "loopCount", "keptAwake" ... */
    std::function<QJsonObject()> status;
};

/**
 * The running program's remote control on the session bus: service io.github.lumora.Lumora (the application id), object
 * /io/github/lumora/Lumora, interface io.github.lumora.Lumora.Remote1. Texts, files and drafts are read as interrupting
 * items of the playout, so a running reading goes on after them. Only callers of this user are served
 * (the bus tells their uid); nothing listens on a network.
 */
class RemoteControl : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.lumora.Lumora.Remote1")
public:
    static QString serviceName() { return applicationId(); }
    static QString objectPath() { return QStringLiteral("/io/github/lumora/Lumora"); }
    static QString interfaceName() { return QStringLiteral("io.github.lumora.Lumora.Remote1"); }

    RemoteControl(PlayoutScheduler& playout, RemoteHooks hooks, QObject* parent = nullptr);
    ~RemoteControl() override;

    /** Registers the object and takes the service name on bus; false (logged) when either is refused. */
    bool registerOn(QDBusConnection bus);

public Q_SLOTS:
    /** Reads text now; an error when it is blank. */
    void ReadText(const QString& text);
    /** Reads the text file at path now; an error when there is no such file. */
    void ReadFile(const QString& path);
    /** Reads the draft with this id now (its text at play time). */
    void ReadDraft(qlonglong id);
    /** As the window's 停止. */
    void Stop();
    /** Loops the whole text of the editor, as 全文循环朗读. */
    void StartLoop();
    /** Ends the loop (as 停止). */
    void StopLoop();
    /** Plays the schedule item now; an error when there is none. */
    void PlayItem(qlonglong id);
    /** What plays: a JSON object ("playing", "queued", the reading's state). */
    QString Status();

private:
    bool refused();

    PlayoutScheduler& m_playout;
    RemoteHooks m_hooks;
    QDBusConnection m_bus{QString()};
};

} // namespace lumora
