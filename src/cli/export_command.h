#pragma once

#include "export/exporter.h"

#include <QStringList>

#include <optional>

namespace lumora {

class Session;

namespace cli {
/** The music and volumes of an export as read; unset values come from the settings. */
struct AsReadOptions {
    std::optional<QString> music; ///< an MP3 file or a folder of them
    std::optional<int> musicVolume;
    std::optional<int> readingVolume;
};

/**
 * Sets request up to be rendered as a reading from the start with the session's pause table (its
 * database must be open), the settings' marks, roles and volume, and the music of options. Returns why
 * it cannot (no MP3 music at the path), empty when the request is ready.
 */
[[nodiscard]] QString prepareAsRead(ExportRequest& request, Session& session, const AsReadOptions& options);

/**
 * lumora-cli export with args, the arguments after "export" (the handler of the command table's export
 * row): speaks FILE into OUT as the program's export does. Returns the exit code (0 done, 1 failed, 2 bad
 * usage).
 */
int runExport(const QStringList& args);

} // namespace cli
} // namespace lumora
