#include "cli/drafts_command.h"

#include "cli/documentinput.h"
#include "cli/export_command.h"
#include "cli/help.h"
#include "cli/interrupt.h"
#include "cli/jsonline.h"
#include "cli/progress.h"
#include "cli/texts.h"
#include "common/folders.h"
#include "common/pcmsink.h"
#include "common/prompter.h"
#include "common/text.h"
#include "editor/draftsgridmodel.h"
#include "editor/texts.h"
#include "export/exporter.h"
#include "export/exportfiles.h"
#include "export/exportformats.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "speech/speechengine.h"
#include "speech/speechengines.h"
#include "storage/datamodule.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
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

bool openData(TDM& data)
{
    folders::prepareDataFolder();
    if (data.open(folders::databasePath()))
        return true;
    err(TDM::connectionFailedText() + u' ' + data.lastError());
    return false;
}

// Boxes of the export: kept, so that each draft gets one line of its own.
class CollectingPrompter final : public Prompter {
public:
    void warning(const QString& text) override { last = text; }
    void information(const QString& text) override { last = text; }
    bool confirm(const QString& text) override
    {
        last = text;
        return false;
    }
    void plain(const QString& text) override { last = text; }
    void error(const QString& text) override { last = text; }
    void errorWithCaption(const QString& caption, const QString& text) override { last = caption + QStringLiteral(": ") + text; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(const QString&, const QString&) override { return {}; }
    QString last;
};

int list(const QStringList& args)
{
    bool json = false;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else
            return usageError(QStringLiteral("drafts list"), clitexts::unexpectedArgument(a));
    }
    TDM data;
    if (!openData(data))
        return kExitFailed;
    bool ok = false;
    const QList<DraftRow> rows = data.draftRows(&ok);
    if (!ok) {
        err(data.lastError());
        return kExitFailed;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const DraftRow& r = rows[i];
        if (json) {
            out(JsonLine().add("position", i + 1).add("id", r.id).add("orderno", r.orderno).add("name", r.name).text());
        } else {
            out(QStringLiteral("%1\t%2\t%3\t%4").arg(i + 1).arg(r.id).arg(r.orderno).arg(oneLine(r.name, r.name.size())));
        }
    }
    return kExitDone;
}

int show(const QStringList& args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("drafts show"), clitexts::oneIdNeeded());
    const std::optional<qint64> id = parseId(args[0]);
    if (!id)
        return usageError(QStringLiteral("drafts show"), clitexts::notDraftId(args[0]));
    TDM data;
    if (!openData(data))
        return kExitFailed;
    const std::optional<DraftRow> draft = data.draft(*id);
    if (!draft) {
        err(clitexts::noDraft(*id));
        return kExitFailed;
    }
    out(draft->memory);
    return kExitDone;
}

int add(const QStringList& args)
{
    const QString command = QStringLiteral("drafts add");
    std::optional<QString> name;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--name") {
            if (i + 1 >= args.size())
                return usageError(command, clitexts::nameNeeded());
            name = args[++i];
        } else if (a.startsWith(u"--name=")) {
            name = a.mid(7);
        } else if (file.isEmpty() && (a == u"-" || !a.startsWith(u'-'))) {
            file = a;
        } else {
            return usageError(command, clitexts::unexpectedArgument(a));
        }
    }
    if (!name || file.isEmpty())
        return usageError(command, clitexts::nameAndFileNeeded());
    const QString subject = name->trimmed();
    if (subject.isEmpty())
        return usageError(command, editortexts::subjectMissing());
    QString text;
    QString error;
    if (!readDocumentInput(file, &text, &error)) {
        err(error);
        return kExitFailed;
    }
    if (text::isBlank(text)) {
        err(editortexts::textMissing());
        return kExitFailed;
    }
    TDM data;
    if (!openData(data))
        return kExitFailed;
    const std::optional<qint64> id = data.addDraft(DraftRow{0, subject, text, false, 0});
    if (!id) {
        err(data.lastError());
        return kExitFailed;
    }
    out(QString::number(*id));
    return kExitDone;
}

int remove(const QStringList& args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("drafts remove"), clitexts::oneIdNeeded());
    const std::optional<qint64> id = parseId(args[0]);
    if (!id)
        return usageError(QStringLiteral("drafts remove"), clitexts::notDraftId(args[0]));
    TDM data;
    if (!openData(data))
        return kExitFailed;
    if (!data.draft(*id)) {
        err(clitexts::noDraft(*id));
        return kExitFailed;
    }
    if (!data.removeDraft(*id)) {
        err(data.lastError());
        return kExitFailed;
    }
    return kExitDone;
}

int exportDrafts(const QStringList& args)
{
    const QString command = QStringLiteral("drafts export");
    std::optional<int> voice;
    std::optional<int> rate;
    std::optional<int> format;
    bool mp3 = false;
    bool force = false;
    bool asRead = false;
    std::optional<QString> music;
    QString outDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        std::optional<int>* target = nullptr;
        int low = 0;
        int high = 0;
        if (a == u"--voice") {
            target = &voice;
            high = 1 << 30;
        } else if (a == u"--rate") {
            target = &rate;
            low = -10;
            high = 15;
        } else if (a == u"--format") {
            target = &format;
            high = AudioFormat::kCount - 1;
        } else if (a == u"--mp3") {
            mp3 = true;
            continue;
        } else if (a == u"--force") {
            force = true;
            continue;
        } else if (a == u"--as-read") {
            asRead = true;
            continue;
        } else if (a == u"--music") {
            if (i + 1 >= args.size())
                return usageError(command, clitexts::musicNeeded());
            music = args[++i];
            continue;
        } else if (outDir.isEmpty() && !a.startsWith(u'-')) {
            outDir = a;
            continue;
        } else {
            return usageError(command, clitexts::unexpectedArgument(a));
        }
        if (i + 1 >= args.size())
            return usageError(command, clitexts::valueNeeded(a));
        bool ok = false;
        const int value = args[++i].toInt(&ok, 10);
        if (!ok || value < low || value > high)
            return usageError(command, clitexts::numberRange(a, low, high));
        *target = value;
    }
    if (outDir.isEmpty())
        return usageError(command, clitexts::outDirNeeded());
    if (music && !asRead)
        return usageError(command, clitexts::musicGoesWithAsRead());
    if (!QDir().mkpath(outDir)) {
        err(clitexts::cannotMakeFolder(outDir));
        return kExitFailed;
    }

    TDM data;
    if (!openData(data))
        return kExitFailed;
    bool ok = false;
    const QList<DraftRow> rows = data.draftRows(&ok);
    if (!ok) {
        err(data.lastError());
        return kExitFailed;
    }

    const SettingsFile settings;
    ExportRequest request;
    request.voiceIndex = voice.value_or(settings.readInt(keys::Speaker));
    request.rate = rate.value_or(std::clamp(settings.readInt(keys::Rate), -10, 15));
    request.formatIndex = format.value_or(exportformat::validIndex(settings.readInt(keys::Yinping)));
    SilentPcmSink sink;
    // Only the embedded voices can write files, and they come first, so the indices are the program's.
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine(&sink, false);
    if (request.voiceIndex < 0 || request.voiceIndex >= engine->voices().size()) {
        err(clitexts::noVoice(request.voiceIndex));
        return kExitFailed;
    }

    if (asRead) {
        const QString error = prepareAsRead(request, settings, *engine, AsReadOptions{music, {}, {}});
        if (!error.isEmpty()) {
            err(error);
            return kExitFailed;
        }
    }

    CollectingPrompter prompter;
    Exporter exporter(*engine, prompter);
    ProgressBar bar;
    const int count = int(rows.size());
    int current = 0;
    QObject::connect(&exporter, &Exporter::progressChanged, [&](double fraction) {
        bar.update((current + fraction) / std::max(count, 1), QStringLiteral("%1/%2").arg(current + 1).arg(count));
    });
    // Ctrl+C cancels the draft being spoken (its files are not left half written) and ends the run.
    const InterruptWatch watch([&exporter] { exporter.cancel(); });

    const QDir dir(outDir);
    QSet<QString> written;
    bool failed = false;
    for (current = 0; current < count && !watch.interrupted(); ++current) {
        const DraftRow& draft = rows[current];
        const QString name = draftFileName(current + 1, count, draft.name);
        const QString step = clitexts::step(current + 1, count);
        const ExportFiles files = exportfiles::forBaseName(dir.filePath(name), mp3 ? ExportKind::Mp3 : ExportKind::Wav);
        const QString shown = name + (mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav"));
        if (text::isBlank(draft.memory)) {
            bar.clear();
            out(step + shown + clitexts::skippedNoText());
            continue;
        }
        QStringList targets{files.wavPath};
        if (!files.mp3Path.isEmpty())
            targets << files.mp3Path;
        QString kept;
        for (const QString& t : targets) {
            if (!force && QFileInfo::exists(t) && !written.contains(t))
                kept = t;
        }
        if (!kept.isEmpty()) {
            bar.clear();
            err(step + clitexts::leftAlone(kept));
            failed = true;
            continue;
        }
        request.text = draft.memory;
        request.title = draft.name;
        const ExportOutcome outcome = exporter.run(request, files);
        bar.clear();
        if (outcome.status == ExportOutcome::Status::Cancelled)
            break;
        for (const QString& t : targets)
            written.insert(t);
        if (!outcome.ok()) {
            err(step + shown + QStringLiteral(": ") + prompter.last);
            failed = true;
            continue;
        }
        out(step + shown);
    }
    if (watch.interrupted()) {
        err(clitexts::interrupted(current, count));
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitDone;
}

} // namespace

QString draftFileName(int position, int count, const QString& subject)
{
    const int width = std::max(2, int(QString::number(std::max(count, 1)).size()));
    QString safe;
    for (const QChar c : subject) {
        if (c.unicode() < 0x20 || c == u'\x7f' || QStringView(u"/\\:*?\"<>|").contains(c))
            safe += u'_';
        else
            safe += c;
    }
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    safe = safe.left(80);
    while (!safe.isEmpty() && (safe.endsWith(u'.') || safe.endsWith(u' ')))
        safe.chop(1);
    safe = safe.trimmed();
    const QString number = QStringLiteral("%1").arg(position, width, 10, QLatin1Char('0'));
    return safe.isEmpty() ? number : number + u' ' + safe;
}

int runDrafts(const QStringList& args)
{
    static const QStringList subcommands{QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("add"),
                                         QStringLiteral("remove"), QStringLiteral("export")};
    if (args.isEmpty() || !subcommands.contains(args.first())) {
        QStringList usages;
        for (const QString& s : subcommands)
            usages << commandUsage(QStringLiteral("drafts ") + s);
        err((args.isEmpty() ? clitexts::draftsNeedsCommand() : clitexts::unknownDraftsCommand(args.first()))
            + clitexts::usageAfter() + usages.join(QStringLiteral(" | ")));
        return kExitUsage;
    }
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    if (rest.contains(QStringLiteral("--help"))) {
        std::fputs(commandHelp(QStringLiteral("drafts ") + sub).toUtf8().constData(), stdout);
        return kExitDone;
    }
    if (sub == u"list")
        return list(rest);
    if (sub == u"show")
        return show(rest);
    if (sub == u"add")
        return add(rest);
    if (sub == u"remove")
        return remove(rest);
    return exportDrafts(rest);
}

} // namespace lumora::cli
