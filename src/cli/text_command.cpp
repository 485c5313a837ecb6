#include "cli/handlers.h"

namespace lumora::cli {

// The document import alone: no session service is needed.
int runText(Invocation& run)
{
    QString text;
    if (const auto failed = readInput(run, run.args().operands().first(), &text))
        return *failed;
    run.out(text);
    return kExitDone;
}

} // namespace lumora::cli
