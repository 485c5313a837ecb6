#include "app/session.h"
#include "cli/documentinput.h"
#include "cli/handlers.h"
#include "cli/texts.h"
#include "storage/datamodule.h"

namespace lumora::cli {

std::optional<int> openData(Session& session, const Invocation& run)
{
    session.prepareDataFolder();
    if (session.openDatabase())
        return std::nullopt;
    return run.fail(Fault::Database, TDM::connectionFailedText() + u' ' + session.databaseError());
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
