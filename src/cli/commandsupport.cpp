#include "app/session.h"
#include "cli/documentinput.h"
#include "cli/handlers.h"
#include "cli/texts.h"
#include "common/folders.h"
#include "storage/datamodule.h"

namespace lumora::cli {

std::optional<int> openData(Session& session, const Invocation& run)
{
    // A folder that cannot be prepared may still hold a database to open; when it does not, both are said.
    const bool prepared = session.prepareDataFolder();
    if (session.openDatabase())
        return std::nullopt;
    QString why = TDM::connectionFailedText() + u' ' + session.databaseError();
    if (!prepared)
        why += u' ' + clitexts::cannotMakeFolder(folders::dataFolder());
    return run.fail(Fault::Database, why);
}

std::optional<int> readInput(const Invocation& run, const QString& file, QString* text)
{
    QString error;
    if (readDocumentInput(file, text, &error))
        return std::nullopt;
    return run.fail(Fault::Input, error);
}

std::optional<int> chooseVoice(Session& session, const Invocation& run, int* voice)
{
    *voice = run.args().integer("--voice").value_or(session.settings().readInt(keys::Speaker));
    if (*voice >= 0 && *voice < session.voices().count())
        return std::nullopt;
    return run.fail(Fault::NoVoice, clitexts::noVoice(*voice));
}

} // namespace lumora::cli
