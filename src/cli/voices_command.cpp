#include "app/session.h"
#include "cli/download_command.h"
#include "cli/handlers.h"

namespace lumora::cli {

int runVoices(Invocation& run)
{
    if (run.args().has("--downloadable"))
        return listDownloadableVoices(run);
    if (const std::optional<QString> name = run.args().text("--download"))
        return downloadVoice(run, *name);
    // The voices are listed without a sound server.
    Session session(SessionServices{.soundOutput = SoundOutput::None});
    session.createEngines();
    session.loadVoices();
    const VoiceCatalogue& catalogue = session.voices();
    for (int i = 0; i < catalogue.count(); ++i)
        run.out(QStringLiteral("%1\t%2\t%3").arg(i).arg(catalogue.description(i), catalogue.entry(i)));
    return kExitDone;
}

} // namespace lumora::cli
