// lumora-cli remote text|file|draft|stop|loop|play|status: tells the running window what to do over this
// user's session bus (never a network).
#include "cli/handlers.h"
#include "cli/texts.h"
#include "timed/remotecontrol.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace lumora::cli {
namespace {

constexpr int kCallTimeoutMs = 10000;

/** Calls method with args on the window's remote control; its reply, or the exit code of the failure told. */
std::optional<QDBusMessage> callWindow(const Invocation& run, const QString& method, const QVariantList& args,
                                       int* failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *failed = run.fail(Fault::NoWindow, clitexts::noSessionBus());
        return std::nullopt;
    }
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(RemoteControl::serviceName()).value()) {
        *failed = run.fail(Fault::NoWindow, clitexts::noWindowRunning());
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(RemoteControl::serviceName(), RemoteControl::objectPath(),
                                                       RemoteControl::interfaceName(), method);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *failed = run.fail(Fault::NoWindow, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        return std::nullopt;
    }
    return reply;
}

int simple(const Invocation& run, const QString& method, const QVariantList& args = {})
{
    int failed = kExitFailed;
    return callWindow(run, method, args, &failed) ? kExitDone : failed;
}

std::optional<qlonglong> parseId(const QString& text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok, 10);
    return ok && id > 0 ? std::optional<qlonglong>(id) : std::nullopt;
}

} // namespace

int runRemoteText(Invocation& run)
{
    QString text = run.args().operands().first();
    if (text == u"-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return run.fail(Fault::Input, clitexts::cannotReadInput(in.errorString()));
        text = QString::fromUtf8(in.readAll());
    }
    return simple(run, QStringLiteral("ReadText"), {text});
}

int runRemoteFile(Invocation& run)
{
    // The window runs in a folder of its own: it is given the whole path.
    return simple(run, QStringLiteral("ReadFile"), {QFileInfo(run.args().operands().first()).absoluteFilePath()});
}

int runRemoteDraft(Invocation& run)
{
    const std::optional<qlonglong> id = parseId(run.args().operands().first());
    if (!id)
        return run.usage(clitexts::notDraftId(run.args().operands().first()));
    return simple(run, QStringLiteral("ReadDraft"), {*id});
}

int runRemoteStop(Invocation& run) { return simple(run, QStringLiteral("Stop")); }

int runRemoteLoop(Invocation& run)
{
    const QString what = run.args().operands().first();
    if (what != u"start" && what != u"stop")
        return run.usage(clitexts::startOrStop());
    return simple(run, what == u"start" ? QStringLiteral("StartLoop") : QStringLiteral("StopLoop"));
}

int runRemotePlay(Invocation& run)
{
    const std::optional<qlonglong> id = parseId(run.args().operands().first());
    if (!id)
        return run.usage(clitexts::notScheduleId(run.args().operands().first()));
    return simple(run, QStringLiteral("PlayItem"), {*id});
}

int runRemoteStatus(Invocation& run)
{
    int failed = kExitFailed;
    const std::optional<QDBusMessage> reply = callWindow(run, QStringLiteral("Status"), {}, &failed);
    if (!reply)
        return failed;
    run.out(reply->arguments().value(0).toString());
    return kExitDone;
}

} // namespace lumora::cli
