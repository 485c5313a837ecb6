#pragma once

// The command table of lumora-cli and the one parser, output and exit-code table every command uses.
//
// Adding a command: write its handler in a file of its own (int runX(Invocation&), declared in
// cli/handlers.h) and add one row to kCommandTable in commands.cpp: its name, options, operands, help
// text and handler. The parser, --help, the usage lines, the usage errors and the exit codes follow
// from the row; the manual page docs/lumora-cli.1 is checked against the table by test_cli_table.

#include "settings/settingkeys.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <span>

namespace lumora::cli {

/** The exit codes of every command: done, failed, bad usage. */
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/**
 * What went wrong in a command. exitCode() maps each fault to its exit code, the same in every command:
 * a command line that cannot be understood is bad usage; anything that fails on a sound command line
 * (a FILE that cannot be read, a voice that is not installed) is a failure.
 */
enum class Fault {
    Usage,       ///< unknown command or option, a missing, extra or wrong value
    Input,       ///< FILE or standard input cannot be read or converted
    NoVoice,     ///< the voice index (given or from the settings) is not installed
    Database,    ///< draft.dat cannot be opened, read or written
    NoSuchDraft, ///< the draft ID is not in the database
    Output,      ///< a file or folder was not written
    Sound,       ///< no sound output, or the speech could not be played
    Interrupted, ///< Ctrl+C or SIGTERM ended the work early
    NoSuchItem,  ///< the schedule item ID is not in the database
    NoWindow,    ///< no Lumora window runs for this user (remote), or it refused the request
};

/** The exit code of fault: 2 for Fault::Usage, 1 for every other. */
[[nodiscard]] constexpr int exitCode(Fault fault) { return fault == Fault::Usage ? kExitUsage : kExitFailed; }

/** What an option takes. */
enum class ValueKind {
    Flag,    ///< nothing
    Integer, ///< a whole number within the option's limits
    Text,    ///< any text (a path, a subject)
    Time,    ///< YYYY-MM-DDTHH:MM:SS
};

/** One option of a command. */
struct OptionSpec {
    const char* name; ///< "--rate"
    ValueKind kind = ValueKind::Flag;
    const char* valueName = "";         ///< in the usage line: "R", "FILE|FOLDER"
    const char* what = "";              ///< in messages: "a rate", "a voice index", "a subject"
    const SettingKey* limits = nullptr; ///< Integer: the range of this settings key, when it has one
    int min = 0;                        ///< Integer without limits: the smallest value
    int max = 0;                        ///< Integer without limits: the largest; max < min means no upper bound
    bool required = false;              ///< the command needs it (shown without brackets)
    const char* under = nullptr;        ///< the option this one goes with ("--as-read"); nested in its brackets

    /** The range an Integer option takes: the settings key's when it has one, else min and max. */
    [[nodiscard]] int low() const { return limits && limits->hasRange() ? limits->minValue : min; }
    [[nodiscard]] std::optional<int> high() const;
};

/** The command line of one command, parsed and checked against its row. */
class Arguments {
public:
    /** Whether the option was given (a flag, or an option with its value). */
    [[nodiscard]] bool has(const char* option) const { return m_values.contains(QString::fromLatin1(option)); }
    [[nodiscard]] std::optional<int> integer(const char* option) const;
    [[nodiscard]] std::optional<QString> text(const char* option) const;
    [[nodiscard]] std::optional<QDateTime> time(const char* option) const;
    /** The operands (FILE, OUT, ID, ...) in their order. */
    [[nodiscard]] const QStringList& operands() const { return m_operands; }

private:
    friend class Parser;
    std::map<QString, QString> m_values;
    QStringList m_operands;
};

struct CommandSpec;

/**
 * One run of a command: its row, its parsed arguments and the output every command writes through.
 * Messages to standard error always start with "lumora-cli: ".
 */
class Invocation {
public:
    Invocation(const CommandSpec& command, Arguments arguments) : m_command(command), m_arguments(std::move(arguments))
    {
    }

    [[nodiscard]] const CommandSpec& command() const { return m_command; }
    [[nodiscard]] const Arguments& args() const { return m_arguments; }

    /** One line of the command's result on standard output. */
    void out(const QString& line) const;
    /** One line of report on standard error (a draft skipped, a box of the export), prefixed. */
    void note(const QString& line) const;
    /** Prints why on standard error, prefixed, and returns the exit code of fault. */
    [[nodiscard]] int fail(Fault fault, const QString& why) const;
    /** fail(Fault::Usage) with the command's usage line after why. */
    [[nodiscard]] int usage(const QString& why) const;

private:
    const CommandSpec& m_command;
    Arguments m_arguments;
};

/** The handler of a command: returns its exit code, through Invocation::fail for every failure. */
using Handler = int (*)(Invocation&);

/** One row of the command table. */
struct CommandSpec {
    const char* name;                    ///< "voices", "drafts export"
    std::span<const OptionSpec> options; ///< in the order the usage line lists them
    const char* operands;                ///< in the usage line: "FILE OUT"; "" for none
    int minOperands = 0;
    int maxOperands = 0;
    const char* missingOperands; ///< the usage error when fewer operands are given
    const char* help;            ///< what COMMAND --help says after the usage line
    Handler run;
};

/** Every command, in the order the help lists them. */
[[nodiscard]] std::span<const CommandSpec> commandTable();

/** The row of name ("drafts export"), null for none. */
[[nodiscard]] const CommandSpec* findCommand(const QString& name);

/** The usage line of a command (without "usage: "), generated from its row. */
[[nodiscard]] QString usageLine(const CommandSpec& command);

/**
 * Parses args (after the command's name) against the row: options in any order, each once, "--opt value"
 * or "--opt=value"; "-" and words not starting with "-" are operands; after "--" everything is. Returns
 * nothing with the usage error in why when the line does not fit the row.
 */
[[nodiscard]] std::optional<Arguments> parseArguments(const CommandSpec& command, const QStringList& args,
                                                      QString* why);

/**
 * Runs a whole command line (the arguments after the program's name): --help and --version, a command
 * of the table with its --help, a group such as "drafts" with --help. Returns the exit code.
 */
[[nodiscard]] int runCommandLine(const QStringList& args);

/** Runs the command name with the arguments after its name, as runCommandLine does. */
[[nodiscard]] int runCommand(const QString& name, const QStringList& args);

} // namespace lumora::cli
