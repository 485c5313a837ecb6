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
#include "speech/speechengines.h"
#include "speech/synthpool.h"
#include "storage/datamodule.h"

#include <QDir>
#include <QEventLoop>
#include <QMetaObject>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumora::cli {
namespace {

// Ids start at 1: "0", "-3", "abc" and a number too large for 64 bits all give nothing.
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
    // Answers no to every question, so an export never waits for a reply.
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
    // Only the latest message is held; exportDrafts prints it on the line of a draft that failed.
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

    // Drafts side by side, as many as there are synthesizers, each with an engine and an exporter of its own (an
    // export sets its engine's voice and gives it back at its end); their sentence groups share the process's
    // pool of speech workers. The lines come out in the drafts' order all the same.
    const int synthesizers = speech::synthesizers(settings.readInt(keys::ExportThreads));
    struct Lane {
        std::unique_ptr<SpeechEngine> engine;
        CollectingPrompter prompter;
        std::unique_ptr<Exporter> exporter;
        int draft = -1;
    };
    const int count = int(rows.size());
    const int laneCount = std::clamp(synthesizers, 1, std::max(count, 1));
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < laneCount; ++i) {
        auto lane = std::make_unique<Lane>();
        if (i > 0)
            lane->engine = createSpeechEngine(nullptr, false);
        lane->exporter = std::make_unique<Exporter>(i == 0 ? *session.speech() : *lane->engine, lane->prompter);
        lane->exporter->setSynthesizerCap(synthesizers);
        lanes.push_back(std::move(lane));
    }

    // What each draft gave: its line (to standard output, or as a note) once it is done, printed in order.
    struct Result {
        bool done = false;
        bool note = false;
        bool failed = false;
        bool cancelled = false;
        QString line;
    };
    std::vector<Result> results(static_cast<std::size_t>(count));
    ProgressBar bar;
    int finished = 0; // drafts done, whatever their order
    int printed = 0;  // drafts whose line has been printed: the first ones in order
    int next = 0;     // the next draft to start
    bool stopping = false;
    bool failed = false;
    QEventLoop loop;
    auto showProgress = [&] {
        if (count > 0)
            bar.update(double(finished) / count, QStringLiteral("%1/%2").arg(finished).arg(count));
    };
    auto busyLanes = [&] {
        return std::count_if(lanes.begin(), lanes.end(), [](const auto& l) { return l->exporter->isBusy(); });
    };
    auto flush = [&] {
        while (printed < count && results[std::size_t(printed)].done) {
            const Result& r = results[std::size_t(printed)];
            // A draft cancelled by Ctrl+C has no line; the drafts after it that were done by then have theirs.
            if (r.cancelled && busyLanes() > 0)
                break;
            bar.clear();
            if (r.note)
                run.note(r.line);
            else if (!r.cancelled)
                run.out(r.line);
            failed = failed || r.failed;
            ++printed;
        }
        showProgress();
    };
    // Ctrl+C cancels the drafts being spoken (their files are not left half written) and ends the run.
    const InterruptWatch watch([&] {
        stopping = true;
        for (const auto& lane : lanes)
            lane->exporter->cancel();
        if (busyLanes() == 0)
            loop.quit();
    });

    const QDir dir(outDir);
    std::function<void(Lane&)> startNext;
    startNext = [&](Lane& lane) {
        while (!stopping && next < count) {
            const int index = next++;
            const DraftRow& draft = rows[index];
            Result& result = results[std::size_t(index)];
            const QString name = draftFileName(index + 1, count, draft.name);
            const QString step = clitexts::step(index + 1, count);
            const ExportFiles files =
                exportfiles::forBaseName(dir.filePath(name), mp3 ? ExportKind::Mp3 : ExportKind::Wav);
            const QString shown = name + (mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav"));
            if (text::isBlank(draft.memory)) {
                result = {true, false, false, false, step + shown + clitexts::skippedNoText()};
                ++finished;
                flush();
                continue;
            }
            // Every draft has a name of its own (its position leads it), so only files from before this run can
            // stand in the way.
            QString kept;
            for (const QString& t : {files.wavPath, files.mp3Path}) {
                if (!t.isEmpty() && !force && exportfiles::nameTaken(t))
                    kept = t;
            }
            if (!kept.isEmpty()) {
                result = {true, true, true, false, step + clitexts::leftAlone(kept)};
                ++finished;
                flush();
                continue;
            }
            ExportRequest job = request;
            job.text = draft.memory;
            job.title = draft.name;
            lane.draft = index;
            const QString ok = step + shown;
            QObject::disconnect(lane.exporter.get(), &Exporter::finished, nullptr, nullptr);
            QObject::connect(lane.exporter.get(), &Exporter::finished, &loop,
                             [&, &lane = lane, ok, shown, step](const ExportOutcome& outcome) {
                                 Result& r = results[std::size_t(lane.draft)];
                                 if (outcome.status == ExportOutcome::Status::Cancelled) {
                                     r = {true, false, false, true, QString()};
                                     stopping = true;
                                 } else if (!outcome.ok()) {
                                     r = {true, true, true, false,
                                          step + shown + QStringLiteral(": ") + lane.prompter.last};
                                     ++finished;
                                 } else {
                                     r = {true, false, false, false, ok};
                                     ++finished;
                                 }
                                 flush();
                                 // The next draft on this lane, once the exporter has let go of the last one.
                                 QMetaObject::invokeMethod(&loop, [&] {
                                     startNext(lane);
                                     if (busyLanes() == 0)
                                         loop.quit();
                                 }, Qt::QueuedConnection);
                             });
            lane.exporter->start(job, files);
            return;
        }
    };
    for (const auto& lane : lanes)
        startNext(*lane);
    if (busyLanes() > 0)
        loop.exec();
    flush();
    bar.clear();
    if (watch.interrupted())
        return run.fail(Fault::Interrupted, clitexts::interrupted(finished, count));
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
