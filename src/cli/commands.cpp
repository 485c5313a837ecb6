// The command table of lumora-cli: one row per command. The limits of the numbers are the settings
// keys' own, so that a value the command line takes is one the window takes too.
#include "cli/command.h"
#include "cli/handlers.h"

#include <array>
#include <climits>

namespace lumora::cli {
namespace {

using K = ValueKind;

constexpr OptionSpec kVoice{
    .name = "--voice", .kind = K::Integer, .valueName = "N", .what = "a voice index", .min = 0, .max = -1};
constexpr OptionSpec kRate{
    .name = "--rate", .kind = K::Integer, .valueName = "R", .what = "a rate", .limits = &keys::Rate};
constexpr OptionSpec kFormat{
    .name = "--format", .kind = K::Integer, .valueName = "I", .what = "a format", .limits = &keys::Yinping};
constexpr OptionSpec kAsRead{.name = "--as-read"};
constexpr OptionSpec kMusic{
    .name = "--music", .kind = K::Text, .valueName = "FILE|FOLDER", .what = "a file or folder", .under = "--as-read"};

constexpr std::array kPlanOptions{
    kVoice, kRate,
    OptionSpec{
        .name = "--now", .kind = K::Time, .valueName = "YYYY-MM-DDTHH:MM:SS", .what = "a time YYYY-MM-DDTHH:MM:SS"},
    OptionSpec{.name = "--timing"}, OptionSpec{.name = "--phonemes"}};
constexpr std::array kReadOptions{
    kVoice, kRate,
    OptionSpec{.name = "--volume", .kind = K::Integer, .valueName = "V", .what = "a volume", .limits = &keys::Volume}};
constexpr std::array kExportOptions{kVoice,
                                    kRate,
                                    kFormat,
                                    kAsRead,
                                    kMusic,
                                    OptionSpec{.name = "--music-volume",
                                               .kind = K::Integer,
                                               .valueName = "N",
                                               .what = "a volume",
                                               .limits = &keys::default_volume,
                                               .under = "--as-read"},
                                    OptionSpec{.name = "--reading-volume",
                                               .kind = K::Integer,
                                               .valueName = "N",
                                               .what = "a volume",
                                               .limits = &keys::default_volume1,
                                               .under = "--as-read"}};
constexpr std::array kListOptions{OptionSpec{.name = "--json"}};
constexpr std::array kVoicesOptions{
    OptionSpec{.name = "--download", .kind = K::Text, .valueName = "NAME", .what = "a natural voice's name"},
    OptionSpec{.name = "--downloadable"}};
constexpr std::array kAddOptions{
    OptionSpec{.name = "--name", .kind = K::Text, .valueName = "SUBJECT", .what = "a subject", .required = true}};
constexpr std::array kDraftsExportOptions{
    kVoice, kRate, kFormat, OptionSpec{.name = "--mp3"}, kAsRead, kMusic, OptionSpec{.name = "--force"}};

constexpr std::array kScheduleAddOptions{
    OptionSpec{.name = "--draft", .kind = K::Integer, .valueName = "ID", .what = "a draft id", .min = 1, .max = -1},
    OptionSpec{.name = "--file", .kind = K::Text, .valueName = "PATH", .what = "a text file"},
    OptionSpec{.name = "--time-announcement"},
    OptionSpec{.name = "--at", .kind = K::Text, .valueName = "HH:MM[,HH:MM...]", .what = "times of day"},
    OptionSpec{.name = "--every", .kind = K::Integer, .valueName = "N", .what = "a number of minutes", .min = 1,
               .max = 1440},
    OptionSpec{.name = "--opens", .kind = K::Text, .valueName = "HH:MM", .what = "a time of day", .under = "--every"},
    OptionSpec{.name = "--closes", .kind = K::Text, .valueName = "HH:MM", .what = "a time of day", .under = "--every"},
    OptionSpec{.name = "--days", .kind = K::Text, .valueName = "DAYS", .what = "weekdays"},
    OptionSpec{.name = "--from", .kind = K::Text, .valueName = "DATE", .what = "a date YYYY-MM-DD"},
    OptionSpec{.name = "--until", .kind = K::Text, .valueName = "DATE", .what = "a date YYYY-MM-DD"},
    kVoice,
    OptionSpec{.name = "--role", .kind = K::Integer, .valueName = "N", .what = "a reading role", .min = 1, .max = 6},
    kRate,
    OptionSpec{.name = "--repeat", .kind = K::Integer, .valueName = "N", .what = "a number of readings", .min = 1,
               .max = 100},
    OptionSpec{.name = "--pause", .kind = K::Integer, .valueName = "S", .what = "seconds", .min = 0, .max = 86400},
    OptionSpec{.name = "--wait"}, OptionSpec{.name = "--disabled"},
    OptionSpec{.name = "--name", .kind = K::Text, .valueName = "NAME", .what = "a name"}};
constexpr std::array kScheduleLogOptions{
    OptionSpec{.name = "--since", .kind = K::Text, .valueName = "DATE", .what = "a date YYYY-MM-DD[THH:MM:SS]"},
    OptionSpec{.name = "--json"}};

const std::array kTable{
    CommandSpec{"voices",
                kVoicesOptions,
                "",
                0,
                0,
                "",
                "Lists the installed voices: index, description and the voice box's entry. --download NAME fetches\n"
                "the natural voice NAME from the model hub (HF_ENDPOINT, else huggingface.co) into the data\n"
                "folder's models/, checked for size and checksum, with a progress bar; --downloadable lists the\n"
                "voices it can fetch: name, language, licence, source.",
                runVoices},
    CommandSpec{"text",
                {},
                "FILE",
                1,
                1,
                "a FILE is needed (\"-\" reads standard input)",
                "Prints the text the editor would hold after opening FILE, as UTF-8: a .txt in UTF-8, GB18030 or\n"
                "UTF-16, a .doc (catdoc), a .docx, and the LibreOffice types when it is installed.",
                runText},
    CommandSpec{"plan", kPlanOptions, "FILE", 1, 1, "a FILE is needed (\"-\" reads standard input)",
                "Prints each segment as the reading worker would speak it, one JSON object per line, without\n"
                "sound; --timing adds the synthesized lengths, --phonemes the runs the engine will say. FILE is any\n"
                "document the window opens, or - for standard input.",
                runPlan},
    CommandSpec{"read", kReadOptions, "FILE", 1, 1, "a FILE is needed (\"-\" reads standard input)",
                "Reads FILE aloud on the sound output. Ctrl+C stops after the segment being spoken.", runRead},
    CommandSpec{"export", kExportOptions, "FILE OUT", 2, 2, "a FILE and an output file OUT are needed",
                "Speaks FILE into the WAV file OUT; when OUT ends in .mp3 the MP3 is made too and the WAV is\n"
                "kept beside it. Without an option the settings' voice, rate and format (0 to 35) apply.\n"
                "--as-read writes what a reading from the start sounds like: the pauses, marks and roles, and\n"
                "with --music the background music turned down under the voice (volumes 0 to 100).",
                runExportCommand},
    CommandSpec{"drafts list", kListOptions, "", 0, 0, "",
                "One line per draft in the drafts grid's order: position, id, order number and subject,\n"
                "separated by tabs; --json writes one JSON object per line instead.",
                runDraftsList},
    CommandSpec{
        "drafts show", {}, "ID", 1, 1, "one ID is needed", "Prints the text of the draft ID as UTF-8.", runDraftsShow},
    CommandSpec{"drafts add", kAddOptions, "FILE|-", 1, 1, "a FILE (or -) is needed",
                "Adds a draft with the subject and the text of FILE (any document the window opens) or of\n"
                "standard input, order number 0; prints its id.",
                runDraftsAdd},
    CommandSpec{"drafts remove", {}, "ID", 1, 1, "one ID is needed", "Deletes the draft ID.", runDraftsRemove},
    CommandSpec{"drafts export", kDraftsExportOptions, "OUTDIR", 1, 1, "an OUTDIR is needed",
                "Speaks every draft into OUTDIR, one file per draft named by its position and its subject\n"
                "(\"01 欢迎光临.wav\", with --mp3 \"01 欢迎光临.mp3\" and its WAV), a line of progress per\n"
                "draft. A file that exists and was not written by the same run is left alone and the draft\n"
                "fails, unless --force. Drafts without text are skipped. --as-read and --music write each\n"
                "draft as a reading of it sounds, as export --as-read does.",
                runDraftsExport},
    CommandSpec{"schedule list", kListOptions, "", 0, 0, "",
                "One line per item of the scheduled playout (定时播放): id, on or off, the times or the\n"
                "interval, the weekdays, the dates, interrupt or wait, what it plays and its name, separated by\n"
                "tabs; --json writes one JSON object per line instead.",
                runScheduleList},
    CommandSpec{"schedule add", kScheduleAddOptions, "", 0, 0, "",
                "Adds an item and prints its id. It plays a draft (its text at play time, --draft), a text file\n"
                "(--file) or the time announcement, at the times of day of --at or every N minutes from --opens to\n"
                "--closes, on DAYS (mon-fri, sat,sun, 1-5, daily: the default), from and until a date (YYYY-MM-DD,\n"
                "both included). --voice N chooses a voice (lumora-cli voices lists them; else the voice box's),\n"
                "--role one of the six reading roles; --repeat reads it N times with --pause seconds between. It interrupts a\n"
                "running reading after its current segment, which then goes on; --wait plays it when the reading\n"
                "has ended instead. A running window picks the item up within a second.",
                runScheduleAdd},
    CommandSpec{"schedule remove", {}, "ID", 1, 1, "one ID is needed", "Deletes the item ID (its log stays).",
                runScheduleRemove},
    CommandSpec{"schedule enable", {}, "ID", 1, 1, "one ID is needed", "Switches the item ID on.", runScheduleEnable},
    CommandSpec{"schedule disable", {}, "ID", 1, 1, "one ID is needed", "Switches the item ID off.",
                runScheduleDisable},
    CommandSpec{"schedule log", kScheduleLogOptions, "", 0, 0, "",
                "The play log, oldest first: planned time, start, end, result (played, missed, failed), item,\n"
                "what it played and the reason; --since YYYY-MM-DD[THH:MM:SS] from then on. The log keeps 90\n"
                "days.",
                runScheduleLog},
    CommandSpec{"remote text", {}, "TEXT|-", 1, 1, "a TEXT (or -) is needed",
                "Tells the running window to read TEXT (or standard input) now; a reading or loop running\n"
                "there stops after its current segment and goes on afterwards.",
                runRemoteText},
    CommandSpec{"remote file", {}, "FILE", 1, 1, "a FILE is needed",
                "Tells the running window to read the text file FILE now.", runRemoteFile},
    CommandSpec{"remote draft", {}, "ID", 1, 1, "one ID is needed", "Tells the running window to read the draft ID now.",
                runRemoteDraft},
    CommandSpec{"remote stop", {}, "", 0, 0, "", "Stops every reading of the running window, as 停止.", runRemoteStop},
    CommandSpec{"remote loop", {}, "start|stop", 1, 1, "start or stop is needed",
                "Loops the whole text of the running window's editor (全文循环朗读), or stops the loop.",
                runRemoteLoop},
    CommandSpec{"remote play", {}, "ID", 1, 1, "one ID is needed", "Plays the schedule item ID now.", runRemotePlay},
    CommandSpec{"remote status", {}, "", 0, 0, "",
                "Prints what the running window does as one JSON object: the reading and its loop, the\n"
                "schedule item playing and how many wait.",
                runRemoteStatus},
};

} // namespace

std::span<const CommandSpec> commandTable() { return kTable; }

} // namespace lumora::cli
