#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumora::cli {

enum class Command { Voices, Read, Plan };

/** The command line of lumora-cli, parsed. */
struct Options {
    Command command = Command::Voices;
    std::optional<int> voice;
    std::optional<int> rate;
    std::optional<int> volume;
    std::optional<QDateTime> now;
    bool timing = false;
    bool phonemes = false; ///< plan: each segment with what the engine will say
    QString file; ///< "-" for standard input
    std::optional<QString> download; ///< voices: the natural voice to fetch (empty: list those that can be)
};

/** The usage text, one line per command. */
QString usage();

/**
 * Parses the arguments after the program name. Returns nothing, with a one-line reason in error, for
 * an unknown command or option, a missing or extra value, a value that is not a number or out of range
 * (--rate -10 to 15, --volume 0 to 100, --voice 0 or more), an option the command does not take, or a
 * --now that is not YYYY-MM-DDTHH:MM:SS.
 */
std::optional<Options> parseOptions(const QStringList& args, QString* error);

} // namespace lumora::cli
