// lumora-cli schedule list|add|remove|enable|disable|log: the scheduled playout's items and log in draft.dat.
// Each command is one transaction on the file, which waits while the window writes; a running window picks
// the change up within a second.
#include "app/session.h"
#include "cli/handlers.h"
#include "cli/texts.h"
#include "storage/datamodule.h"
#include "timed/scheduleitem.h"
#include "timed/schedulestore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

#include <functional>
#include <optional>

namespace lumora::cli {
namespace {

SessionServices dataOnly() { return SessionServices{.soundOutput = SoundOutput::None}; }

std::optional<qint64> parseId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

/** The session's draft.dat with the schedule's tables (made in an older file). */
std::optional<int> openSchedule(Session& session, const Invocation& run, std::optional<ScheduleStore>& store)
{
    if (const auto failed = openData(session, run))
        return failed;
    store.emplace(session.dataModule().database());
    if (!store->ready())
        return run.fail(Fault::Database, store->lastError());
    return std::nullopt;
}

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

/** The options of schedule add that name a time of day, a date or the weekdays, into item. */
std::optional<int> readWhen(const Invocation& run, ScheduleItem& item)
{
    const Arguments& args = run.args();
    if (const std::optional<QString> at = args.text("--at")) {
        const std::optional<QList<QTime>> times = parseScheduleTimes(*at);
        if (!times || times->isEmpty())
            return run.usage(clitexts::scheduleBadValue(QStringLiteral("--at"), *at));
        item.times = *times;
    }
    if (const std::optional<int> every = args.integer("--every"))
        item.everyMinutes = *every;
    for (const char* option : {"--opens", "--closes"}) {
        if (const std::optional<QString> v = args.text(option)) {
            const std::optional<QList<QTime>> t = parseScheduleTimes(*v);
            if (!t || t->size() != 1)
                return run.usage(clitexts::scheduleBadValue(QString::fromLatin1(option), *v));
            (QLatin1String(option) == QLatin1String("--opens") ? item.opens : item.closes) = t->first();
        }
    }
    if (const std::optional<QString> days = args.text("--days")) {
        const std::optional<Weekdays> set = parseWeekdays(*days);
        if (!set)
            return run.usage(clitexts::scheduleBadValue(QStringLiteral("--days"), *days));
        item.weekdays = *set;
    }
    for (const char* option : {"--from", "--until"}) {
        if (const std::optional<QString> v = args.text(option)) {
            const QDate d = QDate::fromString(*v, Qt::ISODate);
            if (!d.isValid())
                return run.usage(clitexts::scheduleBadValue(QString::fromLatin1(option), *v));
            (QLatin1String(option) == QLatin1String("--from") ? item.fromDate : item.untilDate) = d;
        }
    }
    return std::nullopt;
}

int changeItem(Invocation& run, const std::function<bool(ScheduleStore&, qint64)>& change)
{
    const QString operand = run.args().operands().first();
    const std::optional<qint64> id = parseId(operand);
    if (!id)
        return run.usage(clitexts::notScheduleId(operand));
    Session session(dataOnly());
    std::optional<ScheduleStore> store;
    if (const auto failed = openSchedule(session, run, store))
        return *failed;
    if (!store->item(*id))
        return run.fail(Fault::NoSuchItem, clitexts::noScheduleItem(*id));
    if (!change(*store, *id))
        return run.fail(Fault::Database, store->lastError());
    return kExitDone;
}

} // namespace

int runScheduleList(Invocation& run)
{
    Session session(dataOnly());
    std::optional<ScheduleStore> store;
    if (const auto failed = openSchedule(session, run, store))
        return *failed;
    bool ok = false;
    const QList<ScheduleItem> items = store->items(&ok);
    if (!ok)
        return run.fail(Fault::Database, store->lastError());
    const bool json = run.args().has("--json");
    for (const ScheduleItem& item : items) {
        if (json) {
            run.out(QString::fromUtf8(QJsonDocument(scheduleItemJson(item)).toJson(QJsonDocument::Compact)));
            continue;
        }
        run.out(QStringList{QString::number(item.id), item.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                            whenText(item), weekdaysText(item.weekdays), datesText(item), scheduleModeName(item.mode),
                            scheduleWhatName(item.what) + u' ' + scheduleWhatText(item), item.name}
                    .join(u'\t'));
    }
    return kExitDone;
}

int runScheduleAdd(Invocation& run)
{
    const Arguments& args = run.args();
    ScheduleItem item;
    if (args.has("--voice")) {
        // Stored by its description, which stays the voice's when other voices are installed or removed.
        Session voices(SessionServices{.soundOutput = SoundOutput::None});
        voices.createEngines();
        voices.loadVoices();
        const int index = *args.integer("--voice");
        if (index >= voices.voices().count())
            return run.fail(Fault::NoVoice, clitexts::noVoice(index));
        item.voice = voices.voices().description(index);
    }
    int whats = 0;
    if (const std::optional<int> draft = args.integer("--draft")) {
        item.what = ScheduleWhat::Draft;
        item.draftId = *draft;
        ++whats;
    }
    if (const std::optional<QString> file = args.text("--file")) {
        item.what = ScheduleWhat::TextFile;
        // The window reads it from its own working folder: the path is kept whole.
        item.filePath = QFileInfo(*file).absoluteFilePath();
        ++whats;
    }
    if (args.has("--time-announcement")) {
        item.what = ScheduleWhat::TimeAnnouncement;
        ++whats;
    }
    if (whats != 1)
        return run.usage(clitexts::scheduleOneWhat());
    if (args.has("--at") == args.has("--every"))
        return run.usage(clitexts::scheduleOneWhen());
    if (const auto failed = readWhen(run, item))
        return *failed;
    item.role = args.integer("--role").value_or(0);
    item.rate = args.integer("--rate");
    item.repeats = args.integer("--repeat").value_or(1);
    item.repeatPauseSeconds = args.integer("--pause").value_or(0);
    item.mode = args.has("--wait") ? ScheduleMode::Wait : ScheduleMode::Interrupt;
    item.enabled = !args.has("--disabled");
    item.name = args.text("--name").value_or(QString());
    const ScheduleItemError problem = validateScheduleItem(item);
    if (problem != ScheduleItemError::None)
        return run.usage(scheduleItemErrorText(problem));
    if (item.what == ScheduleWhat::TextFile && !QFileInfo(item.filePath).isFile())
        return run.fail(Fault::Input, clitexts::noSuchFile(item.filePath));

    Session session(dataOnly());
    std::optional<ScheduleStore> store;
    if (const auto failed = openSchedule(session, run, store))
        return *failed;
    if (item.what == ScheduleWhat::Draft && !session.dataModule().draft(item.draftId))
        return run.fail(Fault::NoSuchDraft, clitexts::noDraft(item.draftId));
    const std::optional<qint64> id = store->add(item, QDateTime::currentDateTime());
    if (!id)
        return run.fail(Fault::Database, store->lastError());
    run.out(QString::number(*id));
    return kExitDone;
}

int runScheduleRemove(Invocation& run)
{
    return changeItem(run, [](ScheduleStore& s, qint64 id) { return s.remove(id); });
}

int runScheduleEnable(Invocation& run)
{
    return changeItem(run, [](ScheduleStore& s, qint64 id) { return s.setEnabled(id, true, QDateTime::currentDateTime()); });
}

int runScheduleDisable(Invocation& run)
{
    return changeItem(run,
                      [](ScheduleStore& s, qint64 id) { return s.setEnabled(id, false, QDateTime::currentDateTime()); });
}

int runScheduleLog(Invocation& run)
{
    QDateTime since(QDate(1970, 1, 1), QTime(0, 0));
    if (const std::optional<QString> v = run.args().text("--since")) {
        // A day, or a moment: QDate would take the day of a moment alone.
        since = v->contains(u'T') ? QDateTime::fromString(*v, Qt::ISODate)
                                  : QDateTime(QDate::fromString(*v, Qt::ISODate), QTime(0, 0));
        if (!since.isValid())
            return run.usage(clitexts::scheduleBadValue(QStringLiteral("--since"), *v));
    }
    Session session(dataOnly());
    std::optional<ScheduleStore> store;
    if (const auto failed = openSchedule(session, run, store))
        return *failed;
    const bool json = run.args().has("--json");
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QList<ScheduleLogEntry> log = store->log(since);
    if (!store->lastError().isEmpty())
        return run.fail(Fault::Database, store->lastError());
    for (const ScheduleLogEntry& e : log) {
        if (json) {
            run.out(QString::fromUtf8(QJsonDocument(scheduleLogJson(e)).toJson(QJsonDocument::Compact)));
            continue;
        }
        run.out(QStringList{e.planned.toString(form), e.started.isValid() ? e.started.toString(form) : QStringLiteral("-"),
                            e.ended.isValid() ? e.ended.toString(form) : QStringLiteral("-"), playResultName(e.result),
                            QString::number(e.item), e.what, e.reason}
                    .join(u'\t'));
    }
    return kExitDone;
}

} // namespace lumora::cli
