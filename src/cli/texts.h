#pragma once

#include <QString>

#include <array>

/** The texts lumora-cli prints, word for word: its help and its messages. */
namespace lumora::clitexts {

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
/** What GROUP --help prints after its usage lines. */
inline QString groupHelpTail(const QString& group)
{
    return QStringLiteral("\nlumora-cli %1 COMMAND --help tells what a command does.\n").arg(group);
}
inline QString usagePrefix() { return QStringLiteral("usage: "); }
/** After a usage error: "; usage: " and the usage lines. */
inline QString usageAfter() { return QStringLiteral("; usage: "); }

/** Messages to standard error start with this. */
inline QString prefix() { return QStringLiteral("lumora-cli: "); }
/** The form of --now. */
inline QString timeFormat() { return QStringLiteral("yyyy-MM-ddTHH:mm:ss"); }

/** The usage errors of the parser. */
inline QString commandNeeded(const QString& usages) { return QStringLiteral("a command is needed; usage: ") + usages; }
inline QString unknownCommand(const QString& command, const QString& usages)
{
    return QStringLiteral("unknown command \"%1\"; usage: %2").arg(command, usages);
}
inline QString groupNeedsCommand(const QString& group) { return QStringLiteral("%1 needs a command").arg(group); }
inline QString unknownGroupCommand(const QString& group, const QString& command)
{
    return QStringLiteral("unknown %1 command \"%2\"").arg(group, command);
}
/** " from -10 to 15", after what an integer option takes. */
inline QString range(int low, int high) { return QStringLiteral(" from %1 to %2").arg(low).arg(high); }
/** "--rate needs a rate from -10 to 15". */
inline QString needs(const QString& option, const QString& what)
{
    return QStringLiteral("%1 needs %2").arg(option, what);
}
/** A required option missing: "--name SUBJECT is needed". */
inline QString needed(const QString& option, const QString& what)
{
    return QStringLiteral("%1 is needed, with %2").arg(option, what);
}
/** "--rate: \"16\" is not a rate from -10 to 15". */
inline QString isNot(const QString& option, const QString& value, const QString& what)
{
    return QStringLiteral("%1: \"%2\" is not %3").arg(option, value, what);
}
inline QString takesNoValue(const QString& option) { return QStringLiteral("%1 takes no value").arg(option); }
inline QString givenTwice(const QString& option) { return QStringLiteral("%1 is given twice").arg(option); }
inline QString goesWith(const QString& option, const QString& other)
{
    return QStringLiteral("%1 goes with %2").arg(option, other);
}
inline QString unknownOption(const QString& command, const QString& option)
{
    return QStringLiteral("%1: unknown option \"%2\"").arg(command, option);
}
inline QString unexpectedArgument(const QString& command, const QString& argument)
{
    return QStringLiteral("%1: unexpected argument \"%2\"").arg(command, argument);
}
inline QString noSoundOutput(const QString& why) { return QStringLiteral("no sound output: %1").arg(why); }
inline QString speechNotPlayed(const QString& why) { return QStringLiteral("speech could not be played: %1").arg(why); }

/** Reading a document or standard input. */
inline QString notReadable(const QString& file, const QString& kind)
{
    return QStringLiteral("%1 is %2, not a text or a document lumora-cli can read").arg(file, kind);
}
inline QString needsOffice(const QString& file, const QString& kind)
{
    return QStringLiteral("%1 is %2, which needs LibreOffice (libreoffice-writer-nogui), not installed").arg(file, kind);
}
inline QString cannotReadInput(const QString& why) { return QStringLiteral("cannot read standard input: %1").arg(why); }
inline QString cannotRead(const QString& file, const QString& why)
{
    return QStringLiteral("cannot read %1: %2").arg(file, why);
}

/** export and drafts export. */
inline QString noMusicFiles(const QString& where) { return where + QStringLiteral(": no music files there"); }
inline QString notMusic(const QString& file, const QString& why)
{
    return QStringLiteral("%1 is no music Lumora can play: %2").arg(file, why);
}
inline QString noVoice(int index) { return QStringLiteral("no voice %1 (lumora-cli voices lists them)").arg(index); }

/** The drafts commands. */
inline QString notDraftId(const QString& value) { return QStringLiteral("\"%1\" is not a draft id").arg(value); }
inline QString noDraft(qint64 id) { return QStringLiteral("no draft %1 (lumora-cli drafts list shows them)").arg(id); }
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
/** The progress line: the time left after the bar and its percentage. */
inline QString timeLeft(qint64 minutes, qint64 seconds)
{
    return QStringLiteral(" %1:%2 left").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}


// --- schedule ---
inline QString scheduleOneWhat() { return QStringLiteral("give one of --draft, --file and --time-announcement"); }
inline QString scheduleOneWhen() { return QStringLiteral("give either --at or --every with --opens and --closes"); }
inline QString scheduleBadValue(const QString& option, const QString& value)
{
    return QStringLiteral("%1: \"%2\" is not a valid value").arg(option, value);
}
inline QString notScheduleId(const QString& value) { return QStringLiteral("\"%1\" is not an item id").arg(value); }
inline QString noScheduleItem(qint64 id) { return QStringLiteral("no schedule item %1").arg(id); }
inline QString noSuchFile(const QString& path) { return QStringLiteral("no such file: %1").arg(path); }

// --- remote ---
inline QString noSessionBus() { return QStringLiteral("no session bus: the remote control needs the desktop's"); }
inline QString noWindowRunning() { return QStringLiteral("no Lumora window is running for this user"); }
inline QString startOrStop() { return QStringLiteral("give start or stop"); }

} // namespace lumora::clitexts
