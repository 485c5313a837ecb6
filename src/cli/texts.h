#pragma once

#include <QString>

#include <array>

/** The texts lumora-cli prints, word for word: its help and its messages. */
namespace lumora::clitexts {

/** A command of lumora-cli: its name, its usage line (without "usage: ") and what its --help says. */
struct CommandText {
    const char* name;
    const char* usage;
    const char* help;
};

/** The commands in the order the help lists them; the manual page lumora-cli.1 repeats their usage lines. */
inline constexpr std::array kCommands{
    CommandText{"voices", "lumora-cli voices",
                "Lists the installed voices: index, description and the voice box's entry."},
    CommandText{"text", "lumora-cli text FILE",
                "Prints the text the editor would hold after opening FILE, as UTF-8: a .txt in UTF-8, GB18030 or\n"
                "UTF-16, a .doc (catdoc), a .docx, and the LibreOffice types when it is installed."},
    CommandText{"plan",
                "lumora-cli plan [--voice N] [--rate R] [--now YYYY-MM-DDTHH:MM:SS] [--timing] [--phonemes] FILE",
                "Prints each segment as the reading worker would speak it, one JSON object per line, without\n"
                "sound; --timing adds the synthesized lengths, --phonemes the runs the engine will say. FILE is any\n"
                "document the window opens, or - for standard input."},
    CommandText{"read", "lumora-cli read [--voice N] [--rate R] [--volume V] FILE",
                "Reads FILE aloud on the sound output. Ctrl+C stops after the segment being spoken."},
    CommandText{"export",
                "lumora-cli export [--voice N] [--rate R] [--format I] [--as-read [--music FILE|FOLDER] "
                "[--music-volume N] [--reading-volume N]] FILE OUT",
                "Speaks FILE into the WAV file OUT; when OUT ends in .mp3 the MP3 is made too and the WAV is\n"
                "kept beside it. Without an option the settings' voice, rate and format (0 to 35) apply.\n"
                "--as-read writes what a reading from the start sounds like: the pauses, marks and roles, and\n"
                "with --music the background music turned down under the voice (volumes 0 to 100)."},
    CommandText{"drafts list", "lumora-cli drafts list [--json]",
                "One line per draft in the drafts grid's order: position, id, order number and subject,\n"
                "separated by tabs; --json writes one JSON object per line instead."},
    CommandText{"drafts show", "lumora-cli drafts show ID", "Prints the text of the draft ID as UTF-8."},
    CommandText{"drafts add", "lumora-cli drafts add --name SUBJECT FILE|-",
                "Adds a draft with the subject and the text of FILE (any document the window opens) or of\n"
                "standard input, order number 0; prints its id."},
    CommandText{"drafts remove", "lumora-cli drafts remove ID", "Deletes the draft ID."},
    CommandText{
        "drafts export",
        "lumora-cli drafts export [--voice N] [--rate R] [--format I] [--mp3] [--as-read [--music FILE|FOLDER]] "
        "[--force] OUTDIR",
        "Speaks every draft into OUTDIR, one file per draft named by its position and its subject\n"
        "(\"01 欢迎光临.wav\", with --mp3 \"01 欢迎光临.mp3\" and its WAV), a line of progress per\n"
        "draft. A file that exists and was not written by the same run is left alone and the draft\n"
        "fails, unless --force. Drafts without text are skipped. --as-read and --music write each\n"
        "draft as a reading of it sounds, as export --as-read does."},
    CommandText{"schedule list", "lumora-cli schedule list [--json]",
                "One line per item of the scheduled playout (定时播放): id, on or off, the times or the\n"
                "interval, the weekdays, the dates, interrupt or wait, what it plays and its name, separated by\n"
                "tabs; --json writes one JSON object per line instead."},
    CommandText{"schedule add",
                "lumora-cli schedule add (--draft ID | --file PATH | --time-announcement) (--at HH:MM[,HH:MM...] | "
                "--every N --opens HH:MM --closes HH:MM) [--days DAYS] [--from DATE] [--until DATE] [--voice NAME] "
                "[--role N] [--rate R] [--repeat N] [--pause S] [--wait] [--disabled] [--name NAME]",
                "Adds an item and prints its id. It plays a draft (its text at play time), a text file or the\n"
                "time announcement, at the times of day given or every N minutes from the opening to the\n"
                "closing time, on DAYS (mon-fri, sat,sun, 1-5, daily: the default), from and until a date\n"
                "(YYYY-MM-DD, both included). --voice names a voice by its description (else the voice box's),\n"
                "--role one of the six reading roles; --repeat reads it N times with --pause seconds between.\n"
                "It interrupts a running reading after its current segment, which then goes on; --wait plays\n"
                "it when the reading has ended instead. A running window picks the item up within a second."},
    CommandText{"schedule remove", "lumora-cli schedule remove ID", "Deletes the item ID (its log stays)."},
    CommandText{"schedule enable", "lumora-cli schedule enable ID", "Switches the item ID on."},
    CommandText{"schedule disable", "lumora-cli schedule disable ID", "Switches the item ID off."},
    CommandText{"schedule log", "lumora-cli schedule log [--since DATE] [--json]",
                "The play log, oldest first: planned time, start, end, result (played, missed, failed), item,\n"
                "what it played and the reason; --since YYYY-MM-DD[THH:MM:SS] from then on. The log keeps 90\n"
                "days."},
    CommandText{"remote text", "lumora-cli remote text TEXT|-",
                "Tells the running window to read TEXT (or standard input) now; a reading or loop running\n"
                "there stops after its current segment and goes on afterwards."},
    CommandText{"remote file", "lumora-cli remote file FILE", "Tells the running window to read the text file FILE now."},
    CommandText{"remote draft", "lumora-cli remote draft ID", "Tells the running window to read the draft ID now."},
    CommandText{"remote stop", "lumora-cli remote stop", "Stops every reading of the running window, as 停止."},
    CommandText{"remote loop", "lumora-cli remote loop start|stop",
                "Loops the whole text of the running window's editor (全文循环朗读), or stops the loop."},
    CommandText{"remote play", "lumora-cli remote play ID", "Plays the schedule item ID now."},
    CommandText{"remote status", "lumora-cli remote status",
                "Prints what the running window does as one JSON object: the reading and its loop, the\n"
                "schedule item playing and how many wait."},
};

/** What --help prints after the usage lines. */
inline QString programHelpTail()
{
    return QStringLiteral(
        "  lumora-cli --help | --version\n"
        "\n"
        "lumora-cli COMMAND --help tells what a command does.\n"
        "\n"
        "Exit codes: 0 done, 1 failed, 2 bad usage.\n"
        "The data folder (settings and draft.dat) is LUMORA_HOME when set, as for the window; a drafts\n"
        "command waits for the database while the window writes to it.\n");
}
inline QString usagePrefix() { return QStringLiteral("usage: "); }
/** After a usage error: "; usage: " and the usage lines. */
inline QString usageAfter() { return QStringLiteral("; usage: "); }

/** The options of voices, read and plan. */
inline QString unknownCommand(const QString& command, const QString& usage)
{
    return QStringLiteral("unknown command \"%1\"; %2").arg(command, usage);
}
inline QString voiceNeeded() { return QStringLiteral("--voice needs a voice index"); }
inline QString notVoiceIndex(const QString& value)
{
    return QStringLiteral("--voice: \"%1\" is not a voice index").arg(value);
}
inline QString rateNeeded() { return QStringLiteral("--rate needs a rate from -10 to 15"); }
inline QString notRate(const QString& value)
{
    return QStringLiteral("--rate: \"%1\" is not a rate from -10 to 15").arg(value);
}
inline QString volumeNeeded() { return QStringLiteral("--volume needs a volume from 0 to 100"); }
inline QString notVolume(const QString& value)
{
    return QStringLiteral("--volume: \"%1\" is not a volume from 0 to 100").arg(value);
}
inline QString nowNeeded() { return QStringLiteral("--now needs a time YYYY-MM-DDTHH:MM:SS"); }
inline QString notTime(const QString& value)
{
    return QStringLiteral("--now: \"%1\" is not a time YYYY-MM-DDTHH:MM:SS").arg(value);
}
inline QString unknownOption(const QString& command, const QString& option)
{
    return QStringLiteral("%1: unknown option \"%2\"").arg(command, option);
}
inline QString unexpectedArgument(const QString& command, const QString& argument)
{
    return QStringLiteral("%1: unexpected argument \"%2\"").arg(command, argument);
}
inline QString fileNeeded(const QString& command)
{
    return QStringLiteral("%1: a FILE is needed (\"-\" reads standard input)").arg(command);
}
inline QString textNeedsFile() { return QStringLiteral("text needs one FILE; usage: "); }
inline QString noSoundOutput(const QString& why) { return QStringLiteral("no sound output: %1").arg(why); }
inline QString speechNotPlayed(const QString& why) { return QStringLiteral("speech could not be played: %1").arg(why); }

/** Reading a document or standard input. */
inline QString cannotReadInput(const QString& why) { return QStringLiteral("cannot read standard input: %1").arg(why); }
inline QString cannotRead(const QString& file, const QString& why)
{
    return QStringLiteral("cannot read %1: %2").arg(file, why);
}

/** export and drafts export. */
inline QString unexpectedArgument(const QString& argument)
{
    return QStringLiteral("unexpected argument \"%1\"").arg(argument);
}
inline QString unknownOption(const QString& option) { return QStringLiteral("unknown option ") + option; }
inline QString fileOrFolderNeeded(const QString& option) { return option + QStringLiteral(" needs a file or folder"); }
inline QString valueNeeded(const QString& option) { return option + QStringLiteral(" needs a value"); }
inline QString numberRange(const QString& option, int low, int high)
{
    return QStringLiteral("%1 takes a number from %2 to %3").arg(option).arg(low).arg(high);
}
inline QString exportArguments() { return QStringLiteral("export takes a text file and an output file"); }
inline QString musicWithAsRead() { return QStringLiteral("--music and the volumes go with --as-read"); }
inline QString noMusicFiles(const QString& where) { return where + QStringLiteral(": no music files there"); }
inline QString noVoice(int index) { return QStringLiteral("no voice %1 (lumora-cli voices lists them)").arg(index); }

/** The drafts commands. */
inline QString oneIdNeeded() { return QStringLiteral("one ID is needed"); }
inline QString notDraftId(const QString& value) { return QStringLiteral("\"%1\" is not a draft id").arg(value); }
inline QString noDraft(qint64 id) { return QStringLiteral("no draft %1 (lumora-cli drafts list shows them)").arg(id); }
inline QString nameNeeded() { return QStringLiteral("--name needs a subject"); }
inline QString nameAndFileNeeded() { return QStringLiteral("--name SUBJECT and a FILE (or -) are needed"); }
inline QString musicNeeded() { return QStringLiteral("--music needs a file or folder"); }
inline QString outDirNeeded() { return QStringLiteral("an OUTDIR is needed"); }
inline QString musicGoesWithAsRead() { return QStringLiteral("--music goes with --as-read"); }
inline QString cannotMakeFolder(const QString& folder)
{
    return QStringLiteral("cannot make the folder %1").arg(folder);
}
/** A line of drafts export: "[n/count] " before the file's name. */
inline QString step(int n, int count) { return QStringLiteral("[%1/%2] ").arg(n).arg(count); }
inline QString skippedNoText() { return QStringLiteral(": skipped, the draft has no text"); }
inline QString leftAlone(const QString& path)
{
    return QStringLiteral("%1 exists and is left alone (--force overwrites it)").arg(path);
}
inline QString interrupted(int done, int count)
{
    return QStringLiteral("interrupted: %1 of %2 drafts done").arg(done).arg(count);
}
inline QString draftsNeedsCommand() { return QStringLiteral("drafts needs a command"); }
inline QString unknownDraftsCommand(const QString& command)
{
    return QStringLiteral("unknown drafts command \"%1\"").arg(command);
}

/** The progress line: the time left after the bar and its percentage. */
inline QString timeLeft(qint64 minutes, qint64 seconds)
{
    return QStringLiteral(" %1:%2 left").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}


// --- schedule ---
inline QString scheduleValueNeeded(const QString& option) { return QStringLiteral("%1 needs a value").arg(option); }
inline QString scheduleBadValue(const QString& option, const QString& value)
{
    return QStringLiteral("%1: \"%2\" is not a valid value").arg(option, value);
}
inline QString scheduleOneWhat() { return QStringLiteral("give one of --draft, --file and --time-announcement"); }
inline QString scheduleOneWhen() { return QStringLiteral("give either --at or --every with --opens and --closes"); }
inline QString notScheduleId(const QString& value) { return QStringLiteral("\"%1\" is not an item id").arg(value); }
inline QString noScheduleItem(qint64 id) { return QStringLiteral("no schedule item %1").arg(id); }
inline QString noSuchFile(const QString& path) { return QStringLiteral("no such file: %1").arg(path); }
inline QString unknownScheduleCommand(const QString& command)
{
    return QStringLiteral("schedule: unknown command \"%1\"; use list, add, remove, enable, disable or log").arg(command);
}


// --- remote ---
inline QString noSessionBus() { return QStringLiteral("no session bus: the remote control needs the desktop's"); }
inline QString noWindowRunning() { return QStringLiteral("no Lumora window is running for this user"); }
inline QString remoteTextNeeded() { return QStringLiteral("give the text, or - for standard input"); }
inline QString unknownRemoteCommand(const QString& command)
{
    return QStringLiteral("remote: unknown command \"%1\"; use text, file, draft, stop, loop, play or status").arg(command);
}

} // namespace lumora::clitexts
