#pragma once

#include "export/exporter.h"

#include <QStringList>

#include <optional>

namespace lumora {

class SettingsFile;
class SpeechEngine;

namespace cli {
/** The music and volumes of an export as read; unset values come from the settings. */
struct AsReadOptions {
    std::optional<QString> music; ///< an MP3 file or a folder of them
    std::optional<int> musicVolume;
    std::optional<int> readingVolume;
};

/**
 * Sets request up to be rendered as a reading from the start with the data folder's pause table, the
 * settings' marks, roles and volume, and the music of options. Returns why it cannot (the database, no
 * MP3 music at the path), empty when the request is ready.
 */
QString prepareAsRead(ExportRequest& request, const SettingsFile& settings, SpeechEngine& engine,
                      const AsReadOptions& options);

/** The usage line of the export command. */
QString exportUsage();

/**
 * lumora-cli export [--voice N] [--rate R] [--format I] FILE OUT: speaks the text file FILE (UTF-8 or
 * GB18030) into OUT as the program's export does. OUT names the WAV file; when it ends in ".mp3" it
 * names the MP3 and the WAV is written beside it with the same base name. Without an option the
 * settings file's voice (Speaker), rate (Rate) and export format (Yinping) apply. args are the
 * arguments after "export". Prints the success message on standard output and any failure on standard
 * error. Returns 0 only when every file was written and checked, 1 when the export failed, 2 for a
 * wrong command line.
 */
int runExport(const QStringList& args);

} // namespace cli
} // namespace lumora
