#include "cli/export_command.h"

#include "app/session.h"
#include "cli/handlers.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/texts.h"
#include "common/prompter.h"
#include "audio/pcmsource.h"
#include "export/exportfiles.h"
#include "export/exportformats.h"
#include "music/musicfolder.h"
#include "reading/pausedata.h"
#include "settings/settingkeys.h"
#include "storage/datamodule.h"

#include <QFileInfo>

#include <algorithm>

namespace lumora::cli {

namespace {

// The command line's boxes: information to standard output, everything else to standard error, no
// dialog at all.
class ConsolePrompter final : public Prompter {
public:
    explicit ConsolePrompter(const Invocation& run) : m_run(run) {}
    void warning(const QString& text) override { m_run.note(text); }
    void information(const QString& text) override { m_run.out(text); }
    bool confirm(const QString& text) override
    {
        m_run.note(text);
        return false;
    }
    void plain(const QString& text) override { m_run.note(text); }
    void error(const QString& text) override { m_run.note(text); }
    void errorWithCaption(const QString& caption, const QString& text) override
    {
        m_run.note(caption + QStringLiteral(": ") + text);
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(const QString&, const QString&) override { return {}; }

private:
    const Invocation& m_run;
};

} // namespace

QString prepareAsRead(ExportRequest& request, Session& session, const AsReadOptions& options)
{
    // As a reading from the start: the pause table of the database, the mark pause, date type and roles of
    // the settings, the volume slider's volume; the music player's folder, order and volumes unless given.
    const SettingsFile& settings = session.settings();
    request.asRead = true;
    request.render.volume = std::clamp(settings.readInt(keys::Volume), keys::Volume.minValue, keys::Volume.maxValue);
    request.render.reading =
        loadReadingSettings(settings, session.dataModule().delaytimeRows(), session.voices().rows());
    if (options.music) {
        const QFileInfo where(*options.music);
        QStringList files;
        if (where.isFile()) {
            files << where.absoluteFilePath();
        } else {
            // The folder's names, as paths: the rendering opens them from wherever the command runs.
            const QString folder = where.absoluteFilePath() + QLatin1Char('/');
            for (const QString& name : musicfolder::musicFiles(where.absoluteFilePath()))
                files << folder + name;
        }
        // Music that does not play would leave the export without it and say nothing: one file at least
        // must open (the rendering skips the others, as the player does).
        QString why;
        const bool playable = std::any_of(files.cbegin(), files.cend(),
                                          [&why](const QString& f) { return openFileSource(f, &why) != nullptr; });
        if (!playable)
            return where.isFile() ? clitexts::notMusic(*options.music, why) : clitexts::noMusicFiles(*options.music);
        request.render.music.files = files;
    }
    request.render.music.playOrder = settings.readInt(keys::Playmode) == 1 ? 1 : 0;
    const int loud = std::clamp(options.musicVolume.value_or(settings.readInt(keys::default_volume)), 0, 100);
    // As the player keeps it: the volume while reading is never above the music volume.
    request.render.music.musicVolume = loud;
    request.render.music.readingVolume =
        std::min(loud, std::clamp(options.readingVolume.value_or(settings.readInt(keys::default_volume1)), 0, 100));
    return {};
}

int runExport(const QStringList& args) { return runCommand(QStringLiteral("export"), args); }

int runExportCommand(Invocation& run)
{
    const Arguments& args = run.args();
    QString inputText;
    if (const auto failed = readInput(run, args.operands().at(0), &inputText))
        return *failed;

    // Only the embedded voices can write files, and they come first, so the indices are the program's.
    Session session(SessionServices{.soundOutput = SoundOutput::None, .desktopVoices = false});
    session.createEngines();
    session.loadVoices();
    const SettingsFile& settings = session.settings();
    ExportRequest request;
    request.text = inputText;
    if (const auto failed = chooseVoice(session, run, &request.voiceIndex))
        return *failed;
    request.rate = args.integer("--rate").value_or(
        std::clamp(settings.readInt(keys::Rate), keys::Rate.minValue, keys::Rate.maxValue));
    request.formatIndex = args.integer("--format").value_or(exportformat::validIndex(settings.readInt(keys::Yinping)));

    if (args.has("--as-read")) {
        if (const auto failed = openData(session, run))
            return *failed;
        const QString error = prepareAsRead(
            request, session,
            AsReadOptions{args.text("--music"), args.integer("--music-volume"), args.integer("--reading-volume")});
        if (!error.isEmpty())
            return run.fail(Fault::Input, error);
    }

    ConsolePrompter prompter(run);
    Exporter exporter(*session.speech(), prompter);
    exporter.setSynthesizerCap(settings.readInt(keys::ExportThreads));
    ProgressBar bar;
    QObject::connect(&exporter, &Exporter::progressChanged, [&bar](double fraction) { bar.update(fraction); });
    // Ctrl+C cancels the export: nothing is left under the chosen names.
    const InterruptWatch watch([&exporter] { exporter.cancel(); });
    const ExportOutcome outcome =
        exporter.run(request, exportfiles::forOutputPath(QFileInfo(args.operands().at(1)).absoluteFilePath()));
    bar.clear();
    // The exporter's box said why; the exit code says that it failed.
    return outcome.ok()
               ? kExitDone
               : exitCode(outcome.status == ExportOutcome::Status::Cancelled ? Fault::Interrupted : Fault::Output);
}

} // namespace lumora::cli
