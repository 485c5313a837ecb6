#include "common/processlimits.h"

#include <csignal>

namespace lumora {

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace lumora
