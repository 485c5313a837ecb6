#include "cli/drafts_command.h"

#include "app/session.h"
#include "cli/handlers.h"

#include "cli/export_command.h"
#include "cli/interrupt.h"
#include "cli/jsonline.h"
#include "cli/progress.h"
#include "cli/texts.h"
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
#include "storage/datamodule.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace lumora::cli {
namespace {

std::optional<qint64> parseId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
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

// A subject on one line that a terminal shows as it is: line ends and tabs as blanks, and every other
// control character (an escape sequence would recolour or retitle the terminal) written as \xHH.
QString printableName(const QString& name)
{
    QString line;
    for (const QChar c : oneLine(name, name.size())) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            line += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

// The drafts commands need the database alone.
SessionServices dataOnly() { return SessionServices{.soundOutput = SoundOutput::None}; }

} // namespace

int runDraftsList(Invocation& run)
{
    Session session(dataOnly());
    if (const auto failed = openData(session, run))
        return *failed;
    TDM& data = session.dataModule();
    bool ok = false;
    const QList<DraftRow> rows = data.draftRows(&ok);
    if (!ok)
        return run.fail(Fault::Database, data.lastError());
    const bool json = run.args().has("--json");
    for (int i = 0; i < rows.size(); ++i) {
        const DraftRow& r = rows[i];
        if (json) {
            run.out(
                JsonLine().add("position", i + 1).add("id", r.id).add("orderno", r.orderno).add("name", r.name).text());
        } else {
            run.out(QStringLiteral("%1\t%2\t%3\t%4")
                        .arg(i + 1)
                        .arg(r.id)
                        .arg(r.orderno)
                        .arg(printableName(r.name)));
        }
    }
    return kExitDone;
}

int runDraftsShow(Invocation& run)
{
    const std::optional<qint64> id = parseId(run.args().operands().first());
    if (!id)
        return run.usage(clitexts::notDraftId(run.args().operands().first()));
    Session session(dataOnly());
    if (const auto failed = openData(session, run))
        return *failed;
    const std::optional<DraftRow> draft = session.dataModule().draft(*id);
    if (!draft)
        return run.fail(Fault::NoSuchDraft, clitexts::noDraft(*id));
    run.out(draft->memory);
    return kExitDone;
}

int runDraftsAdd(Invocation& run)
{
    const QString subject = run.args().text("--name")->trimmed();
    if (subject.isEmpty())
        return run.usage(editortexts::subjectMissing());
    QString text;
    if (const auto failed = readInput(run, run.args().operands().first(), &text))
        return *failed;
    if (text::isBlank(text))
        return run.fail(Fault::Input, editortexts::textMissing());
    Session session(dataOnly());
    if (const auto failed = openData(session, run))
        return *failed;
    TDM& data = session.dataModule();
    const std::optional<qint64> id = data.addDraft(DraftRow{0, subject, text, false, 0});
    if (!id)
        return run.fail(Fault::Database, data.lastError());
    run.out(QString::number(*id));
    return kExitDone;
}

int runDraftsRemove(Invocation& run)
{
    const std::optional<qint64> id = parseId(run.args().operands().first());
    if (!id)
        return run.usage(clitexts::notDraftId(run.args().operands().first()));
    Session session(dataOnly());
    if (const auto failed = openData(session, run))
        return *failed;
    TDM& data = session.dataModule();
    if (!data.draft(*id))
        return run.fail(Fault::NoSuchDraft, clitexts::noDraft(*id));
    if (!data.removeDraft(*id))
        return run.fail(Fault::Database, data.lastError());
    return kExitDone;
}

int runDraftsExport(Invocation& run)
{
    const Arguments& args = run.args();
    const QString outDir = args.operands().first();
    const bool mp3 = args.has("--mp3");
    const bool force = args.has("--force");
    if (!QDir().mkpath(outDir))
        return run.fail(Fault::Output, clitexts::cannotMakeFolder(outDir));

    // Only the embedded voices can write files, and they come first, so the indices are the program's.
    Session session(SessionServices{.soundOutput = SoundOutput::None, .desktopVoices = false});
    if (const auto failed = openData(session, run))
        return *failed;
    TDM& data = session.dataModule();
    bool ok = false;
    const QList<DraftRow> rows = data.draftRows(&ok);
    if (!ok)
        return run.fail(Fault::Database, data.lastError());

    session.createEngines();
    session.loadVoices();
    const SettingsFile& settings = session.settings();
    ExportRequest request;
    if (const auto failed = chooseVoice(session, run, &request.voiceIndex))
        return *failed;
    request.rate = args.integer("--rate").value_or(
        std::clamp(settings.readInt(keys::Rate), keys::Rate.minValue, keys::Rate.maxValue));
    request.formatIndex = args.integer("--format").value_or(exportformat::validIndex(settings.readInt(keys::Yinping)));
    if (args.has("--as-read")) {
        const QString error = prepareAsRead(request, session, AsReadOptions{args.text("--music"), {}, {}});
        if (!error.isEmpty())
            return run.fail(Fault::Input, error);
    }

    CollectingPrompter prompter;
    Exporter exporter(*session.speech(), prompter);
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
            run.out(step + shown + clitexts::skippedNoText());
            continue;
        }
        QStringList targets{files.wavPath};
        if (!files.mp3Path.isEmpty())
            targets << files.mp3Path;
        QString kept;
        for (const QString& t : targets) {
            if (!force && exportfiles::nameTaken(t) && !written.contains(t))
                kept = t;
        }
        if (!kept.isEmpty()) {
            bar.clear();
            run.note(step + clitexts::leftAlone(kept));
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
            run.note(step + shown + QStringLiteral(": ") + prompter.last);
            failed = true;
            continue;
        }
        run.out(step + shown);
    }
    if (watch.interrupted())
        return run.fail(Fault::Interrupted, clitexts::interrupted(current, count));
    return failed ? exitCode(Fault::Output) : kExitDone;
}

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
    // 80 UTF-16 units, never half of a character pair (which no file name can hold).
    if (safe.size() > 80)
        safe = safe.left(safe.at(79).isHighSurrogate() ? 79 : 80);
    while (!safe.isEmpty() && (safe.endsWith(u'.') || safe.endsWith(u' ')))
        safe.chop(1);
    safe = safe.trimmed();
    const QString number = QStringLiteral("%1").arg(position, width, 10, QLatin1Char('0'));
    return safe.isEmpty() ? number : number + u' ' + safe;
}

} // namespace lumora::cli
