#include "cli/download_command.h"

#include "cli/progress.h"
#include "common/folders.h"
#include "voices/modeldownload.h"

#include <QDir>


namespace lumora::cli {

namespace {

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

int listDownloadableVoices(Invocation& run)
{
    for (const DownloadableVoice& voice : downloadableVoices())
        run.out(QStringLiteral("%1\t%2\t%3\t%4%5")
                    .arg(voice.name, voice.language, voice.licence, voice.source(),
                         voice.isDefault ? QStringLiteral("\tdefault") : QString()));
    return kExitDone;
}

int downloadVoice(Invocation& run, const QString& name)
{
    const DownloadableVoice* voice = findDownloadableVoice(name);
    if (!voice) {
        QStringList names;
        for (const DownloadableVoice& known : downloadableVoices())
            names.append(known.name);
        return run.usage(QStringLiteral("no natural voice %1 to download (there are: %2)")
                             .arg(name, names.join(QStringLiteral(", "))));
    }
    folders::prepareDataFolder();
    ModelDownload download(*voice, QDir(folders::dataFolder()).filePath(QStringLiteral("models")));
    ProgressBar bar;
    QObject::connect(&download, &ModelDownload::listed, [&](qint64 total) {
        run.note(QStringLiteral("%1: %2 MB, licence %3, from %4")
                     .arg(voice->name, megabytes(total), voice->licence, voice->source()));
    });
    QObject::connect(&download, &ModelDownload::progress, [&](qint64 received, qint64 total) {
        bar.update(total > 0 ? double(received) / double(total) : 0.0,
                   QStringLiteral("%1 / %2 MB").arg(megabytes(received), megabytes(total)));
    });
    const DownloadResult result = download.run();
    bar.clear();
    if (result != DownloadResult::Done)
        return run.fail(Fault::Output, download.message());
    run.out(QStringLiteral("%1 is in %2").arg(voice->name, QDir::toNativeSeparators(download.destination())));
    return kExitDone;
}

} // namespace lumora::cli
