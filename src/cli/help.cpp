#include "cli/help.h"

#include <array>

namespace lumora::cli {
namespace {

struct CommandText {
    const char* name;
    const char* usage;
    const char* help;
};

// The manual page lumora-cli.1 repeats these usage lines; a test keeps the two in step.
constexpr std::array kCommands{
    CommandText{"voices", "lumora-cli voices", "Lists the installed voices: index, description and the voice box's entry."},
    CommandText{"text", "lumora-cli text FILE",
                "Prints the text the editor would hold after opening FILE, as UTF-8: a .txt in UTF-8, GB18030 or\n"
                "UTF-16, a .doc (catdoc), a .docx, and the LibreOffice types when it is installed."},
    CommandText{"plan", "lumora-cli plan [--voice N] [--rate R] [--now YYYY-MM-DDTHH:MM:SS] [--timing] [--phonemes] FILE",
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
    CommandText{"drafts export",
                "lumora-cli drafts export [--voice N] [--rate R] [--format I] [--mp3] [--as-read [--music FILE|FOLDER]] "
                "[--force] OUTDIR",
                "Speaks every draft into OUTDIR, one file per draft named by its position and its subject\n"
                "(\"01 欢迎光临.wav\", with --mp3 \"01 欢迎光临.mp3\" and its WAV), a line of progress per\n"
                "draft. A file that exists and was not written by the same run is left alone and the draft\n"
                "fails, unless --force. Drafts without text are skipped. --as-read and --music write each\n"
                "draft as a reading of it sounds, as export --as-read does."},
};

const CommandText* findCommand(const QString& name)
{
    for (const CommandText& c : kCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

QStringList commandNames()
{
    QStringList names;
    for (const CommandText& c : kCommands)
        names << QString::fromLatin1(c.name);
    return names;
}

QString commandUsage(const QString& command)
{
    const CommandText* c = findCommand(command);
    return c ? QString::fromUtf8(c->usage) : QString();
}

QString commandHelp(const QString& command)
{
    const CommandText* c = findCommand(command);
    if (!c)
        return {};
    return QStringLiteral("usage: ") + QString::fromUtf8(c->usage) + QStringLiteral("\n\n") +
           QString::fromUtf8(c->help) + u'\n';
}

QString programHelp()
{
    QString text = QStringLiteral("usage:\n");
    for (const CommandText& c : kCommands)
        text += QStringLiteral("  ") + QString::fromUtf8(c.usage) + u'\n';
    text += QStringLiteral(
        "  lumora-cli --help | --version\n"
        "\n"
        "lumora-cli COMMAND --help tells what a command does.\n"
        "\n"
        "Exit codes: 0 done, 1 failed, 2 bad usage.\n"
        "The data folder (settings and draft.dat) is LUMORA_HOME when set, as for the window; a drafts\n"
        "command waits for the database while the window writes to it.\n");
    return text;
}

QString versionText() { return QStringLiteral("lumora-cli " LUMORA_VERSION); }

} // namespace lumora::cli
