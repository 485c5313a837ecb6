#include "cli/export_command.h"

#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "export/exporter.h"
#include "export/exportformats.h"
#include "common/pcmsink.h"
#include "common/prompter.h"
#include "common/text.h"
#include "speech/speechengines.h"

#include <QFileInfo>
#include <QTextStream>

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
    QTextStream(stderr) << why << Qt::endl << QStringLiteral("usage: ") << exportUsage() << Qt::endl;
    return 2;
}

} // namespace

QString exportUsage() { return QStringLiteral("lumora-cli export [--voice N] [--rate R] [--format I] FILE OUT"); }

int runExport(const QStringList& args)
{
    std::optional<int> voice;
    std::optional<int> rate;
    std::optional<int> format;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        std::optional<int>* target = nullptr;
        int low = 0;
        int high = 0;
        if (a == QStringLiteral("--voice")) {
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
            return usageError(QStringLiteral("unknown option ") + a);
        } else {
            positional << a;
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(a + QStringLiteral(" needs a value"));
        bool ok = false;
        const int value = args.at(++i).toInt(&ok);
        if (!ok || value < low || value > high)
            return usageError(QStringLiteral("%1 takes a number from %2 to %3").arg(a).arg(low).arg(high));
        *target = value;
    }
    if (positional.size() != 2)
        return usageError(QStringLiteral("export takes a text file and an output file"));

    const text::TextFile input = text::readTextFile(positional.at(0));
    if (!input.ok) {
        QTextStream(stderr) << positional.at(0) << QStringLiteral(": ") << input.error << Qt::endl;
        return 1;
    }

    const SettingsFile settings;
    ExportRequest request;
    request.text = input.text;
    request.voiceIndex = voice.value_or(settings.readInt(keys::Speaker));
    request.rate = rate.value_or(std::clamp(settings.readInt(keys::Rate), -10, 15));
    request.formatIndex = format.value_or(exportformat::validIndex(settings.readInt(keys::Yinping)));

    SilentPcmSink sink;
    // Only the embedded voices can write files, and they come first, so the indices are the program's.
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine(&sink, false);
    if (request.voiceIndex < 0 || request.voiceIndex >= engine->voices().size()) {
        QTextStream(stderr) << QStringLiteral("no voice ") << request.voiceIndex << QStringLiteral(" (lumora-cli voices lists them)") << Qt::endl;
        return 1;
    }

    ConsolePrompter prompter;
    Exporter exporter(*engine, prompter);
    const ExportOutcome outcome =
        exporter.run(request, exportfiles::forOutputPath(QFileInfo(positional.at(1)).absoluteFilePath()));
    return outcome.ok() ? 0 : 1;
}

} // namespace lumora::cli
