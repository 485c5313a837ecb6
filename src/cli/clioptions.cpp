#include "cli/clioptions.h"

#include "cli/help.h"
#include "cli/texts.h"

namespace lumora::cli {
namespace {

// Both bounds are inclusive. Text that is not wholly a base 10 number, or that overflows int,
// clears ok and gives nothing, so "15" passes for -10 to 15 while "16", "0x5" and "" do not.
std::optional<int> parseInt(const QString& text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

QString usage()
{
    QStringList usages;
    for (const QString& command : commandNames())
        usages << commandUsage(command);
    return QStringLiteral("usage: ") + usages.join(QStringLiteral(" | "));
}

std::optional<Options> parseOptions(const QStringList& args, QString* error)
{
    auto fail = [error](const QString& message) -> std::optional<Options> {
        *error = message;
        return std::nullopt;
    };
    if (args.isEmpty())
        return fail(usage());
    Options options;
    const QString& command = args.first();
    if (command == u"voices")
        options.command = Command::Voices;
    else if (command == u"read")
        options.command = Command::Read;
    else if (command == u"plan")
        options.command = Command::Plan;
    else
        return fail(clitexts::unknownCommand(command, usage()));

    bool haveFile = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool inlineValue = false;
        if (arg.startsWith(u"--")) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq > 0) {
                value = arg.mid(eq + 1);
                arg = arg.left(eq);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        const bool reads = options.command != Command::Voices;
        if (arg == u"--voice" && reads) {
            if (!takeValue())
                return fail(clitexts::voiceNeeded());
            options.voice = parseInt(value, 0, 1 << 30);
            if (!options.voice)
                return fail(clitexts::notVoiceIndex(value));
        } else if (arg == u"--rate" && reads) {
            if (!takeValue())
                return fail(clitexts::rateNeeded());
            options.rate = parseInt(value, -10, 15);
            if (!options.rate)
                return fail(clitexts::notRate(value));
        } else if (arg == u"--volume" && options.command == Command::Read) {
            if (!takeValue())
                return fail(clitexts::volumeNeeded());
            options.volume = parseInt(value, 0, 100);
            if (!options.volume)
                return fail(clitexts::notVolume(value));
        } else if (arg == u"--now" && options.command == Command::Plan) {
            if (!takeValue())
                return fail(clitexts::nowNeeded());
            const QDateTime now = QDateTime::fromString(value, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            if (!now.isValid())
                return fail(clitexts::notTime(value));
            options.now = now;
        } else if (arg == u"--timing" && options.command == Command::Plan && !inlineValue) {
            options.timing = true;
        } else if (arg == u"--download" && options.command == Command::Voices) {
            // The name is optional: without one the voices that can be fetched are listed.
            options.download = QString();
            if (inlineValue)
                options.download = value;
            else if (i + 1 < args.size() && !args[i + 1].startsWith(u'-'))
                options.download = args[++i];
        } else if (arg == u"--phonemes" && options.command == Command::Plan && !inlineValue) {
            options.phonemes = true;
        } else if (reads && !haveFile && (arg == u"-" || !arg.startsWith(u'-'))) {
            options.file = arg;
            haveFile = true;
        } else if (arg.startsWith(u'-') && arg != u"-") {
            return fail(clitexts::unknownOption(command, args[i]));
        } else {
            return fail(clitexts::unexpectedArgument(command, arg));
        }
    }
    if (options.command != Command::Voices && !haveFile)
        return fail(clitexts::fileNeeded(command));
    return options;
}

} // namespace lumora::cli
