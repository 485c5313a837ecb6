#include "cli/remote_command.h"

#include "cli/help.h"
#include "cli/texts.h"
#include "timed/remotecontrol.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace lumora::cli {
namespace {

constexpr int kCallTimeoutMs = 10000;

void out(const QString& line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& line)
{
    const QByteArray bytes = (QStringLiteral("lumora-cli: ") + line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int usageError(const QString& command, const QString& why)
{
    err(why + clitexts::usageAfter() + commandUsage(command));
    return kExitUsage;
}

/** Calls method with args on the window's remote control; its reply, or nothing (the error told). */
std::optional<QDBusMessage> callWindow(const QString& method, const QVariantList& args)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err(clitexts::noSessionBus());
        return std::nullopt;
    }
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(RemoteControl::serviceName()).value()) {
        err(clitexts::noWindowRunning());
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(RemoteControl::serviceName(), RemoteControl::objectPath(),
                                                       RemoteControl::interfaceName(), method);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        err(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        return std::nullopt;
    }
    return reply;
}

int simple(const QString& method, const QVariantList& args = {})
{
    return callWindow(method, args) ? kExitDone : kExitFailed;
}

std::optional<qlonglong> parseId(const QString& text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok, 10);
    return ok && id > 0 ? std::optional<qlonglong>(id) : std::nullopt;
}

} // namespace

int runRemote(const QStringList& args)
{
    const QString sub = args.isEmpty() ? QString() : args.first();
    const QStringList rest = args.mid(1);
    const QString command = QStringLiteral("remote ") + sub;
    if (!commandUsage(command).isEmpty() && rest.contains(QStringLiteral("--help"))) {
        std::fputs(commandHelp(command).toUtf8().constData(), stdout);
        return kExitDone;
    }
    if (sub == u"text") {
        if (rest.size() != 1)
            return usageError(command, clitexts::remoteTextNeeded());
        QString text = rest.first();
        if (text == u"-") {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly)) {
                err(clitexts::cannotReadInput(in.errorString()));
                return kExitFailed;
            }
            text = QString::fromUtf8(in.readAll());
        }
        return simple(QStringLiteral("ReadText"), {text});
    }
    if (sub == u"file") {
        if (rest.size() != 1)
            return usageError(command, clitexts::fileNeeded(command));
        // The window runs in a folder of its own: it is given the whole path.
        return simple(QStringLiteral("ReadFile"), {QFileInfo(rest.first()).absoluteFilePath()});
    }
    if (sub == u"draft" || sub == u"play") {
        if (rest.size() != 1)
            return usageError(command, clitexts::oneIdNeeded());
        const std::optional<qlonglong> id = parseId(rest.first());
        if (!id)
            return usageError(command, clitexts::notScheduleId(rest.first()));
        return simple(sub == u"draft" ? QStringLiteral("ReadDraft") : QStringLiteral("PlayItem"), {*id});
    }
    if (sub == u"stop" && rest.isEmpty())
        return simple(QStringLiteral("Stop"));
    if (sub == u"loop" && rest.size() == 1 && (rest.first() == u"start" || rest.first() == u"stop"))
        return simple(rest.first() == u"start" ? QStringLiteral("StartLoop") : QStringLiteral("StopLoop"));
    if (sub == u"status" && rest.isEmpty()) {
        const std::optional<QDBusMessage> reply = callWindow(QStringLiteral("Status"), {});
        if (!reply)
            return kExitFailed;
        out(reply->arguments().value(0).toString());
        return kExitDone;
    }
    if (!commandUsage(command).isEmpty())
        return usageError(command, clitexts::unexpectedArgument(rest.join(u' ')));
    err(clitexts::unknownRemoteCommand(sub));
    return kExitUsage;
}

} // namespace lumora::cli
