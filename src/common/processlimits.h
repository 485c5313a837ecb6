#pragma once

namespace lumora {

/**
 * Makes a write beyond the file-size limit (ulimit -f) fail with EFBIG instead of ending the process
 * with SIGXFSZ, so that an export or a recording that hits it says so and the editor's text survives.
 * Call once at the start of each program, before any thread starts.
 */
void ignoreFileSizeLimitSignal();

} // namespace lumora
