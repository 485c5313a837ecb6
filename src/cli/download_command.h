#pragma once

#include <QString>

namespace lumora::cli {

/**
 * lumora-cli voices --download NAME: fetches the natural voice NAME into <data folder>/models/NAME with a
 * progress bar on standard error. An empty name lists the voices that can be fetched. Returns the exit code:
 * 0 done, 1 failed (the reason on standard error, no half model left), 2 an unknown name.
 */
int downloadVoice(const QString& name);

} // namespace lumora::cli
