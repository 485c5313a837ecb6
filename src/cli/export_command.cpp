#include "cli/export_command.h"

#include "cli/documentinput.h"
#include "cli/help.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/texts.h"

#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "export/exporter.h"
#include "export/exportformats.h"
#include "common/folders.h"
#include "common/pcmsink.h"
#include "common/prompter.h"
#include "common/text.h"
#include "audio/pcmsource.h"
#include "music/musicfolder.h"
#include "reading/pausedata.h"
#include "speech/speechengines.h"
#include "storage/datamodule.h"
#include "voices/voicecatalogue.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

#include <optional>

namespace lumora::cli {

namespace {

// The command line's boxes: information to standard output, everything else to standard error, no
// dialog at all.
class ConsolePrompter final : public Prompter {
public:
    void warning(const QString& text) override { err(text); }
    void information(const QString& text) override { QTextStream(stdout) << text << Qt::endl; }
    bool confirm(const QString& text) override
    {
        err(text);
        return false;
    }
    void plain(const QString& text) override { err(text); }
    void error(const QString& text) override { err(text); }
    void errorWithCaption(const QString& caption, const QString& text) override { err(caption + QStringLiteral(": ") + text); }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(const QString&, const QString&) override { return {}; }

private:
    static void err(const QString& text) { QTextStream(stderr) << text << Qt::endl; }
};

int usageError(const QString& why)
{
    QTextStream(stderr) << why << Qt::endl << clitexts::usagePrefix() << exportUsage() << Qt::endl;
    return 2;
}

} // namespace

QString prepareAsRead(ExportRequest& request, const SettingsFile& settings, SpeechEngine& engine,
                      const AsReadOptions& options)
{
    // As a reading from the start: the pause table of the database, the mark pause, date type and roles of
    // the settings, the volume slider's volume; the music player's folder, order and volumes unless given.
    folders::prepareDataFolder();
    TDM data;
    if (!data.open(folders::databasePath()))
        return TDM::connectionFailedText() + QStringLiteral(" ") + data.lastError();
    const VoiceCatalogue catalogue(engine.voices());
    request.asRead = true;
    request.render.volume = std::clamp(settings.readInt(keys::Volume), 0, 100);
    request.render.reading = loadReadingSettings(settings, data.delaytimeRows(), catalogue.rows());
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

QString exportUsage() { return commandUsage(QStringLiteral("export")); }

int runExport(const QStringList& args)
{
    std::optional<int> voice;
    std::optional<int> rate;
    std::optional<int> format;
    std::optional<int> musicVolume;
    std::optional<int> readingVolume;
    std::optional<QString> music;
    bool asRead = false;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        std::optional<int>* target = nullptr;
        int low = 0;
        int high = 0;
        if (a == QStringLiteral("--as-read")) {
            asRead = true;
            continue;
        }
        if (a == QStringLiteral("--music")) {
            if (i + 1 >= args.size())
                return usageError(clitexts::fileOrFolderNeeded(a));
            music = args.at(++i);
            continue;
        }
        if (a == QStringLiteral("--music-volume") || a == QStringLiteral("--reading-volume")) {
            target = a == QStringLiteral("--music-volume") ? &musicVolume : &readingVolume;
            low = 0;
            high = 100;
        } else if (a == QStringLiteral("--voice")) {
            target = &voice;
            low = 0;
            high = 1000000;
        } else if (a == QStringLiteral("--rate")) {
            target = &rate;
            low = -10;
            high = 15;
        } else if (a == QStringLiteral("--format")) {
            target = &format;
            low = 0;
            high = AudioFormat::kCount - 1;
        } else if (a.startsWith(QStringLiteral("--")) && a.size() > 2) {
            return usageError(clitexts::unknownOption(a));
        } else {
            positional << a;
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(clitexts::valueNeeded(a));
        bool ok = false;
        const int value = args.at(++i).toInt(&ok);
        if (!ok || value < low || value > high)
            return usageError(clitexts::numberRange(a, low, high));
        *target = value;
    }
    if (positional.size() != 2)
        return usageError(clitexts::exportArguments());
    if (!asRead && (music || musicVolume || readingVolume))
        return usageError(clitexts::musicWithAsRead());

    QString inputText;
    QString inputError;
    if (!readDocumentInput(positional.at(0), &inputText, &inputError)) {
        QTextStream(stderr) << inputError << Qt::endl;
        return 1;
    }

    const SettingsFile settings;
    ExportRequest request;
    request.text = inputText;
    request.voiceIndex = voice.value_or(settings.readInt(keys::Speaker));
    request.rate = rate.value_or(std::clamp(settings.readInt(keys::Rate), -10, 15));
    request.formatIndex = format.value_or(exportformat::validIndex(settings.readInt(keys::Yinping)));

    SilentPcmSink sink;
    // Only the embedded voices can write files, and they come first, so the indices are the program's.
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine(&sink, false);
    if (request.voiceIndex < 0 || request.voiceIndex >= engine->voices().size()) {
        QTextStream(stderr) << clitexts::noVoice(request.voiceIndex) << Qt::endl;
        return 1;
    }

    if (asRead) {
        const QString error = prepareAsRead(request, settings, *engine, AsReadOptions{music, musicVolume, readingVolume});
        if (!error.isEmpty()) {
            QTextStream(stderr) << error << Qt::endl;
            return 1;
        }
    }

    ConsolePrompter prompter;
    Exporter exporter(*engine, prompter);
    ProgressBar bar;
    QObject::connect(&exporter, &Exporter::progressChanged, [&bar](double fraction) { bar.update(fraction); });
    // Ctrl+C cancels the export: nothing is left under the chosen names.
    const InterruptWatch watch([&exporter] { exporter.cancel(); });
    const ExportOutcome outcome =
        exporter.run(request, exportfiles::forOutputPath(QFileInfo(positional.at(1)).absoluteFilePath()));
    bar.clear();
    return outcome.ok() ? 0 : 1;
}

} // namespace lumora::cli
