#include "cli/schedule_command.h"

#include "cli/help.h"
#include "cli/texts.h"
#include "common/folders.h"
#include "storage/datamodule.h"
#include "timed/scheduleitem.h"
#include "timed/schedulestore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>
#include <functional>
#include <optional>

namespace lumora::cli {
namespace {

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

std::optional<qint64> parseId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<int> parseInt(const QString& text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok && v >= min && v <= max ? std::optional<int>(v) : std::nullopt;
}

/** The database, with the schedule's tables (made in an older file). */
struct ScheduleData {
    TDM data;
    std::optional<ScheduleStore> store;

    bool open()
    {
        folders::prepareDataFolder();
        if (!data.open(folders::databasePath())) {
            err(TDM::connectionFailedText() + u' ' + data.lastError());
            return false;
        }
        store.emplace(data.database());
        if (!store->ready()) {
            err(store->lastError());
            return false;
        }
        return true;
    }
};

QString whenText(const ScheduleItem& item)
{
    if (item.everyMinutes > 0)
        return QStringLiteral("every %1 min %2-%3")
            .arg(item.everyMinutes)
            .arg(item.opens.toString(QStringLiteral("HH:mm")), item.closes.toString(QStringLiteral("HH:mm")));
    return scheduleTimesText(item.times);
}

QString datesText(const ScheduleItem& item)
{
    if (!item.fromDate.isValid() && !item.untilDate.isValid())
        return QStringLiteral("-");
    return (item.fromDate.isValid() ? item.fromDate.toString(Qt::ISODate) : QString()) + QStringLiteral("..") +
           (item.untilDate.isValid() ? item.untilDate.toString(Qt::ISODate) : QString());
}

int list(const QStringList& args)
{
    bool json = false;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else
            return usageError(QStringLiteral("schedule list"), clitexts::unexpectedArgument(a));
    }
    ScheduleData d;
    if (!d.open())
        return kExitFailed;
    bool ok = false;
    const QList<ScheduleItem> items = d.store->items(&ok);
    if (!ok) {
        err(d.store->lastError());
        return kExitFailed;
    }
    for (const ScheduleItem& item : items) {
        if (json) {
            out(QString::fromUtf8(QJsonDocument(scheduleItemJson(item)).toJson(QJsonDocument::Compact)));
            continue;
        }
        out(QStringList{QString::number(item.id), item.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                        whenText(item), weekdaysText(item.weekdays), datesText(item), scheduleModeName(item.mode),
                        scheduleWhatName(item.what) + u' ' + scheduleWhatText(item), item.name}
                .join(u'\t'));
    }
    return kExitDone;
}

int add(const QStringList& args)
{
    const QString command = QStringLiteral("schedule add");
    ScheduleItem item;
    int whats = 0;
    bool hasTimes = false;
    bool hasEvery = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == u"--time-announcement") {
            item.what = ScheduleWhat::TimeAnnouncement;
            ++whats;
        } else if (a == u"--wait") {
            item.mode = ScheduleMode::Wait;
        } else if (a == u"--interrupt") {
            item.mode = ScheduleMode::Interrupt;
        } else if (a == u"--disabled") {
            item.enabled = false;
        } else if (!a.startsWith(u"--")) {
            return usageError(command, clitexts::unexpectedArgument(a));
        } else if (!value(&v)) {
            return usageError(command, clitexts::scheduleValueNeeded(a));
        } else if (a == u"--draft") {
            const std::optional<qint64> id = parseId(v);
            if (!id)
                return usageError(command, clitexts::notDraftId(v));
            item.what = ScheduleWhat::Draft;
            item.draftId = *id;
            ++whats;
        } else if (a == u"--file") {
            item.what = ScheduleWhat::TextFile;
            // The window reads it from its own working folder: the path is kept whole.
            item.filePath = QFileInfo(v).absoluteFilePath();
            ++whats;
        } else if (a == u"--at") {
            const std::optional<QList<QTime>> times = parseScheduleTimes(v);
            if (!times || times->isEmpty())
                return usageError(command, clitexts::scheduleBadValue(a, v));
            item.times = *times;
            hasTimes = true;
        } else if (a == u"--every") {
            const std::optional<int> n = parseInt(v, 1, 24 * 60);
            if (!n)
                return usageError(command, clitexts::scheduleBadValue(a, v));
            item.everyMinutes = *n;
            hasEvery = true;
        } else if (a == u"--opens" || a == u"--closes") {
            const std::optional<QList<QTime>> t = parseScheduleTimes(v);
            if (!t || t->size() != 1)
                return usageError(command, clitexts::scheduleBadValue(a, v));
            (a == u"--opens" ? item.opens : item.closes) = t->first();
        } else if (a == u"--days") {
            const std::optional<Weekdays> days = parseWeekdays(v);
            if (!days)
                return usageError(command, clitexts::scheduleBadValue(a, v));
            item.weekdays = *days;
        } else if (a == u"--from" || a == u"--until") {
            const QDate d = QDate::fromString(v, Qt::ISODate);
            if (!d.isValid())
                return usageError(command, clitexts::scheduleBadValue(a, v));
            (a == u"--from" ? item.fromDate : item.untilDate) = d;
        } else if (a == u"--voice") {
            item.voice = v;
        } else if (a == u"--role") {
            const std::optional<int> n = parseInt(v, 1, 6);
            if (!n)
                return usageError(command, clitexts::scheduleBadValue(a, v));
            item.role = *n;
        } else if (a == u"--rate") {
            const std::optional<int> n = parseInt(v, -10, 15);
            if (!n)
                return usageError(command, clitexts::notRate(v));
            item.rate = *n;
        } else if (a == u"--repeat") {
            const std::optional<int> n = parseInt(v, 1, 100);
            if (!n)
                return usageError(command, clitexts::scheduleBadValue(a, v));
            item.repeats = *n;
        } else if (a == u"--pause") {
            const std::optional<int> n = parseInt(v, 0, 24 * 3600);
            if (!n)
                return usageError(command, clitexts::scheduleBadValue(a, v));
            item.repeatPauseSeconds = *n;
        } else if (a == u"--name") {
            item.name = v;
        } else {
            return usageError(command, clitexts::unexpectedArgument(a));
        }
    }
    if (whats != 1)
        return usageError(command, clitexts::scheduleOneWhat());
    if (hasTimes == hasEvery)
        return usageError(command, clitexts::scheduleOneWhen());
    const ScheduleItemError problem = validateScheduleItem(item);
    if (problem != ScheduleItemError::None)
        return usageError(command, scheduleItemErrorText(problem));
    if (item.what == ScheduleWhat::TextFile && !QFileInfo(item.filePath).isFile()) {
        err(clitexts::noSuchFile(item.filePath));
        return kExitFailed;
    }

    ScheduleData d;
    if (!d.open())
        return kExitFailed;
    if (item.what == ScheduleWhat::Draft && !d.data.draft(item.draftId)) {
        err(clitexts::noDraft(item.draftId));
        return kExitFailed;
    }
    const std::optional<qint64> id = d.store->add(item, QDateTime::currentDateTime());
    if (!id) {
        err(d.store->lastError());
        return kExitFailed;
    }
    out(QString::number(*id));
    return kExitDone;
}

int byId(const QString& command, const QStringList& args, const std::function<bool(ScheduleStore&, qint64)>& change)
{
    if (args.size() != 1)
        return usageError(command, clitexts::oneIdNeeded());
    const std::optional<qint64> id = parseId(args[0]);
    if (!id)
        return usageError(command, clitexts::notScheduleId(args[0]));
    ScheduleData d;
    if (!d.open())
        return kExitFailed;
    if (!change(*d.store, *id)) {
        const QString error = d.store->lastError();
        err(error.isEmpty() || d.store->item(*id) == std::nullopt ? clitexts::noScheduleItem(*id) : error);
        return kExitFailed;
    }
    return kExitDone;
}

int log(const QStringList& args)
{
    bool json = false;
    QDateTime since(QDate(1970, 1, 1), QTime(0, 0));
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--json") {
            json = true;
        } else if (a == u"--since") {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("schedule log"), clitexts::scheduleValueNeeded(a));
            const QString v = args[++i];
            // A day, or a moment: QDate would take the day of a moment alone.
            const QDateTime t = v.contains(u'T') ? QDateTime::fromString(v, Qt::ISODate)
                                                  : QDateTime(QDate::fromString(v, Qt::ISODate), QTime(0, 0));
            if (!t.isValid())
                return usageError(QStringLiteral("schedule log"), clitexts::scheduleBadValue(a, v));
            since = t;
        } else {
            return usageError(QStringLiteral("schedule log"), clitexts::unexpectedArgument(a));
        }
    }
    ScheduleData d;
    if (!d.open())
        return kExitFailed;
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const ScheduleLogEntry& e : d.store->log(since)) {
        if (json) {
            out(QString::fromUtf8(QJsonDocument(scheduleLogJson(e)).toJson(QJsonDocument::Compact)));
            continue;
        }
        out(QStringList{e.planned.toString(form), e.started.isValid() ? e.started.toString(form) : QStringLiteral("-"),
                        e.ended.isValid() ? e.ended.toString(form) : QStringLiteral("-"), playResultName(e.result),
                        QString::number(e.item), e.what, e.reason}
                .join(u'\t'));
    }
    if (!d.store->lastError().isEmpty()) {
        err(d.store->lastError());
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace

int runSchedule(const QStringList& args)
{
    const QString sub = args.isEmpty() ? QString() : args.first();
    const QStringList rest = args.mid(1);
    if (!commandUsage(QStringLiteral("schedule ") + sub).isEmpty() && rest.contains(QStringLiteral("--help"))) {
        std::fputs(commandHelp(QStringLiteral("schedule ") + sub).toUtf8().constData(), stdout);
        return kExitDone;
    }
    if (sub == u"list")
        return list(rest);
    if (sub == u"add")
        return add(rest);
    if (sub == u"remove")
        return byId(QStringLiteral("schedule remove"), rest, [](ScheduleStore& s, qint64 id) { return s.remove(id); });
    if (sub == u"enable" || sub == u"disable") {
        const bool on = sub == u"enable";
        return byId(QStringLiteral("schedule ") + sub, rest, [on](ScheduleStore& s, qint64 id) {
            return s.setEnabled(id, on, QDateTime::currentDateTime());
        });
    }
    if (sub == u"log")
        return log(rest);
    err(clitexts::unknownScheduleCommand(sub));
    return kExitUsage;
}

} // namespace lumora::cli
