#pragma once

#include "cli/command.h"

#include <QString>

namespace lumora::cli {

/** lumora-cli voices --downloadable: the natural voices that can be fetched, one a line. */
int listDownloadableVoices(Invocation& run);

/**
 * lumora-cli voices --download NAME: fetches the natural voice NAME into <data folder>/models/NAME with a
 * progress bar on standard error. Returns the exit code: done; failed (the reason on standard error, no half
 * model left); bad usage for a name there is no such voice of.
 */
int downloadVoice(Invocation& run, const QString& name);

} // namespace lumora::cli
