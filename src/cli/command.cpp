#include "cli/command.h"

#include "cli/help.h"
#include "cli/texts.h"

#include <cstdio>
#include <limits>

namespace lumora::cli {
namespace {

void writeTo(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

void errorLine(const QString& why) { writeTo(stderr, clitexts::prefix() + why + u'\n'); }

const OptionSpec* findOption(const CommandSpec& command, const QString& name)
{
    for (const OptionSpec& o : command.options) {
        if (name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

// "a rate from -10 to 15", "a voice index": what the option's messages say it takes.
QString takes(const OptionSpec& o)
{
    QString what = QString::fromUtf8(o.what);
    if (o.kind == ValueKind::Integer && o.high())
        what += clitexts::range(o.low(), *o.high());
    return what;
}

bool isOperand(const QString& arg) { return arg == u"-" || !arg.startsWith(u'-'); }

} // namespace

std::optional<int> OptionSpec::high() const
{
    if (limits && limits->hasRange())
        return limits->maxValue;
    if (max < min)
        return std::nullopt;
    return max;
}

std::optional<int> Arguments::integer(const char* option) const
{
    const auto it = m_values.find(QString::fromLatin1(option));
    if (it == m_values.end())
        return std::nullopt;
    return it->second.toInt();
}

std::optional<QString> Arguments::text(const char* option) const
{
    const auto it = m_values.find(QString::fromLatin1(option));
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::optional<QDateTime> Arguments::time(const char* option) const
{
    const auto it = m_values.find(QString::fromLatin1(option));
    if (it == m_values.end())
        return std::nullopt;
    return QDateTime::fromString(it->second, clitexts::timeFormat());
}

void Invocation::out(const QString& line) const { writeTo(stdout, line + u'\n'); }

void Invocation::note(const QString& line) const { errorLine(line); }

int Invocation::fail(Fault fault, const QString& why) const
{
    errorLine(why);
    return exitCode(fault);
}

int Invocation::usage(const QString& why) const
{
    return fail(Fault::Usage, why + clitexts::usageAfter() + usageLine(m_command));
}

QString usageLine(const CommandSpec& command)
{
    // Options that go with another are written inside its brackets: [--as-read [--music FILE|FOLDER]].
    auto one = [&command](const OptionSpec& o, auto& self) -> QString {
        QString text = QString::fromLatin1(o.name);
        if (o.kind != ValueKind::Flag)
            text += u' ' + QString::fromUtf8(o.valueName);
        for (const OptionSpec& inner : command.options) {
            if (inner.under && QLatin1String(inner.under) == QLatin1String(o.name))
                text += u' ' + self(inner, self);
        }
        return o.required ? text : u'[' + text + u']';
    };
    QString line = QStringLiteral("lumora-cli ") + QString::fromLatin1(command.name);
    for (const OptionSpec& o : command.options) {
        if (!o.under)
            line += u' ' + one(o, one);
    }
    if (*command.operands)
        line += u' ' + QString::fromUtf8(command.operands);
    return line;
}

class Parser {
public:
    static std::optional<Arguments> parse(const CommandSpec& command, const QStringList& args, QString* why)
    {
        const QString name = QString::fromLatin1(command.name);
        auto fail = [why](const QString& message) -> std::optional<Arguments> {
            *why = message;
            return std::nullopt;
        };
        Arguments parsed;
        bool optionsEnd = false;
        for (qsizetype i = 0; i < args.size(); ++i) {
            QString arg = args[i];
            if (optionsEnd || isOperand(arg)) {
                if (parsed.m_operands.size() >= command.maxOperands)
                    return fail(clitexts::unexpectedArgument(name, arg));
                parsed.m_operands << arg;
                continue;
            }
            if (arg == u"--") {
                optionsEnd = true;
                continue;
            }
            std::optional<QString> value;
            const qsizetype eq = arg.indexOf(u'=');
            if (arg.startsWith(u"--") && eq > 2) {
                value = arg.mid(eq + 1);
                arg = arg.left(eq);
            }
            const OptionSpec* o = findOption(command, arg);
            if (!o)
                return fail(clitexts::unknownOption(name, args[i]));
            if (parsed.m_values.contains(arg))
                return fail(clitexts::givenTwice(arg));
            if (o->kind == ValueKind::Flag) {
                if (value)
                    return fail(clitexts::takesNoValue(arg));
                parsed.m_values[arg] = QString();
                continue;
            }
            if (!value) {
                if (i + 1 >= args.size())
                    return fail(clitexts::needs(arg, takes(*o)));
                value = args[++i];
            }
            if (o->kind == ValueKind::Integer) {
                bool ok = false;
                const int number = value->toInt(&ok, 10);
                const std::optional<int> high = o->high();
                if (!ok || number < o->low() || (high && number > *high))
                    return fail(clitexts::isNot(arg, *value, takes(*o)));
            } else if (o->kind == ValueKind::Time) {
                if (!QDateTime::fromString(*value, clitexts::timeFormat()).isValid())
                    return fail(clitexts::isNot(arg, *value, takes(*o)));
            }
            parsed.m_values[arg] = *value;
        }
        for (const OptionSpec& o : command.options) {
            const QString option = QString::fromLatin1(o.name);
            if (o.required && !parsed.m_values.contains(option))
                return fail(clitexts::needed(option, takes(o)));
            if (o.under && parsed.m_values.contains(option) && !parsed.m_values.contains(QString::fromLatin1(o.under)))
                return fail(clitexts::goesWith(option, QString::fromLatin1(o.under)));
        }
        if (parsed.m_operands.size() < command.minOperands)
            return fail(name + QStringLiteral(": ") + QString::fromUtf8(command.missingOperands));
        return parsed;
    }
};

std::optional<Arguments> parseArguments(const CommandSpec& command, const QStringList& args, QString* why)
{
    QString message;
    std::optional<Arguments> parsed = Parser::parse(command, args, &message);
    if (!parsed && why)
        *why = message + clitexts::usageAfter() + usageLine(command);
    return parsed;
}

const CommandSpec* findCommand(const QString& name)
{
    for (const CommandSpec& c : commandTable()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

int runCommand(const QString& name, const QStringList& args)
{
    const CommandSpec* command = findCommand(name);
    if (!command) {
        errorLine(clitexts::unknownCommand(name, allUsages()));
        return kExitUsage;
    }
    if (args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("--"))) {
        writeTo(stdout, commandHelp(name));
        return kExitDone;
    }
    QString why;
    std::optional<Arguments> parsed = parseArguments(*command, args, &why);
    if (!parsed) {
        errorLine(why);
        return kExitUsage;
    }
    Invocation invocation(*command, std::move(*parsed));
    return command->run(invocation);
}

int runCommandLine(const QStringList& args)
{
    if (args.isEmpty()) {
        errorLine(clitexts::commandNeeded(allUsages()));
        return kExitUsage;
    }
    const QString& first = args.first();
    if (first == u"--help" || first == u"-h") {
        writeTo(stdout, programHelp());
        return kExitDone;
    }
    if (first == u"--version") {
        writeTo(stdout, versionText() + u'\n');
        return kExitDone;
    }
    // A command of two words ("drafts export") before one of one word.
    if (args.size() > 1 && findCommand(first + u' ' + args[1]))
        return runCommand(first + u' ' + args[1], args.mid(2));
    if (findCommand(first))
        return runCommand(first, args.mid(1));
    const QStringList group = groupCommands(first);
    if (group.isEmpty()) {
        errorLine(clitexts::unknownCommand(first, allUsages()));
        return kExitUsage;
    }
    if (args.size() > 1 && args[1] == u"--help") {
        writeTo(stdout, groupHelp(first));
        return kExitDone;
    }
    QStringList usages;
    for (const QString& c : group)
        usages << commandUsage(c);
    errorLine((args.size() == 1 ? clitexts::groupNeedsCommand(first) : clitexts::unknownGroupCommand(first, args[1]))
              + clitexts::usageAfter() + usages.join(QStringLiteral(" | ")));
    return kExitUsage;
}

} // namespace lumora::cli
