// Every row of lumora-cli's command table answers the same fault the same way: a missing FILE fails (1),
// an unknown option and a voice index that is no number are bad usage (2), a voice that is not installed
// fails (1), --help is done (0) with the row's usage line; every message starts with "lumora-cli: ".
#include "cli/command.h"
#include "cli/help.h"
#include "clirunner.h"
#include "support/tempdatafolder.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

QString utf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

QStringList words(const std::vector<const char*>& list)
{
    QStringList out;
    for (const char* w : list)
        out << QString::fromUtf8(w);
    return out;
}

class CliTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile f(m_folder.path() + QStringLiteral("in.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("欢迎光临。").toUtf8());
    }

    // A command line the row takes: its required options and operands filled in, FILE given by file.
    QStringList lineFor(const cli::CommandSpec& command, const QString& file) const
    {
        QStringList args = QString::fromLatin1(command.name).split(u' ');
        for (const cli::OptionSpec& o : command.options) {
            if (o.required)
                args << QString::fromLatin1(o.name) << QStringLiteral("x");
        }
        for (const QString& operand : QString::fromUtf8(command.operands).split(u' ', Qt::SkipEmptyParts)) {
            if (operand.startsWith(QStringLiteral("FILE")))
                args << file;
            else if (operand == u"OUT")
                args << m_folder.path() + QStringLiteral("out.wav");
            else if (operand == u"OUTDIR")
                args << m_folder.path() + QStringLiteral("out");
            else
                args << QStringLiteral("1");
        }
        return args;
    }
    QString input() const { return m_folder.path() + QStringLiteral("in.txt"); }
    QString missing() const { return m_folder.path() + QStringLiteral("missing.txt"); }

    TempDataFolder m_folder;
};

bool hasOption(const cli::CommandSpec& command, const char* name)
{
    for (const cli::OptionSpec& o : command.options) {
        if (QLatin1String(o.name) == QLatin1String(name))
            return true;
    }
    return false;
}

void expectFault(const CliResult& r, int exit)
{
    EXPECT_EQ(r.exitCode, exit) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    const QString err = utf8(r.err);
    EXPECT_TRUE(err.startsWith(u"lumora-cli: ")) << err.toStdString();
    EXPECT_EQ(err.count(u'\n'), 1) << "one line: " << err.toStdString();
}

} // namespace

TEST_F(CliTable, EveryCommandAnswersTheSameFaultWithTheSameExitCodeAndPrefix)
{
    ASSERT_FALSE(cli::commandTable().empty());
    for (const cli::CommandSpec& command : cli::commandTable()) {
        const QString name = QString::fromLatin1(command.name);
        SCOPED_TRACE(name.toStdString());

        QStringList help = name.split(u' ');
        help << QStringLiteral("--help");
        const CliResult h = runCli(help);
        EXPECT_EQ(h.exitCode, cli::kExitDone);
        EXPECT_TRUE(utf8(h.out).startsWith(QStringLiteral("usage: ") + cli::usageLine(command) + u'\n'));
        EXPECT_TRUE(h.err.isEmpty());

        QStringList badOption = lineFor(command, input());
        badOption.insert(name.count(u' ') + 1, QStringLiteral("--no-such-option"));
        expectFault(runCli(badOption), cli::kExitUsage);

        if (QString::fromUtf8(command.operands).contains(QStringLiteral("FILE"))) {
            SCOPED_TRACE("missing FILE");
            expectFault(runCli(lineFor(command, missing())), cli::kExitFailed);
        }
        if (hasOption(command, "--voice")) {
            for (const auto& [voice, exit] : {std::pair{"x", cli::kExitUsage}, std::pair{"-1", cli::kExitUsage},
                                              std::pair{"99999", cli::kExitFailed}}) {
                SCOPED_TRACE(voice);
                QStringList args = lineFor(command, input());
                args.insert(name.count(u' ') + 1, QStringLiteral("--voice"));
                args.insert(name.count(u' ') + 2, QString::fromLatin1(voice));
                expectFault(runCli(args), exit);
            }
        }
    }
}

TEST_F(CliTable, LimitsAreTheSettingsKeysOwn)
{
    // The rate of every command that takes one is the Rate key's range; the ends are taken, one past is not.
    for (const cli::CommandSpec& command : cli::commandTable()) {
        if (!hasOption(command, "--rate"))
            continue;
        SCOPED_TRACE(command.name);
        const QString name = QString::fromLatin1(command.name);
        for (const auto& [rate, taken] :
             {std::pair{keys::Rate.minValue - 1, false}, std::pair{keys::Rate.maxValue + 1, false},
              std::pair{keys::Rate.maxValue, true}}) {
            QString why;
            QStringList args = lineFor(command, input()).mid(name.count(u' ') + 1);
            args << QStringLiteral("--rate") << QString::number(rate);
            EXPECT_EQ(cli::parseArguments(command, args, &why).has_value(), taken) << rate << why.toStdString();
            if (!taken) {
                EXPECT_TRUE(why.contains(QStringLiteral("from -10 to 15"))) << why.toStdString();
            }
        }
    }
}

TEST(CliParser, OptionsValuesAndOperands)
{
    const cli::CommandSpec* exportRow = cli::findCommand(QStringLiteral("export"));
    ASSERT_NE(exportRow, nullptr);
    const struct {
        const char* name;
        std::vector<const char*> args;
        bool ok;
        const char* why; // a part of the usage error
    } cases[] = {
        {"value after the option", {"--rate", "-3", "a", "b"}, true, ""},
        {"value after =", {"--rate=-3", "a", "b"}, true, ""},
        {"standard input as FILE", {"-", "b"}, true, ""},
        {"after -- a dash is an operand", {"--", "--odd", "b"}, true, ""},
        {"too few operands", {"a"}, false, "are needed"},
        {"too many operands", {"a", "b", "c"}, false, "unexpected argument \"c\""},
        {"value missing at the end", {"a", "b", "--format"}, false, "--format needs a format from 0 to 35"},
        {"flag with a value", {"--as-read=1", "a", "b"}, false, "--as-read takes no value"},
        {"option twice", {"--rate", "1", "--rate", "2", "a", "b"}, false, "--rate is given twice"},
        {"option that goes with another",
         {"--music-volume", "5", "a", "b"},
         false,
         "--music-volume goes with --as-read"},
        {"nested option with its parent", {"--as-read", "--music-volume", "5", "a", "b"}, true, ""},
        {"out of the key's range", {"--music-volume", "101", "--as-read", "a", "b"}, false, "from 0 to 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const std::optional<cli::Arguments> parsed = cli::parseArguments(*exportRow, words(c.args), &why);
        EXPECT_EQ(parsed.has_value(), c.ok) << why.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
            EXPECT_TRUE(why.endsWith(QStringLiteral("; usage: ") + cli::usageLine(*exportRow))) << why.toStdString();
        }
    }
    QString why;
    const std::optional<cli::Arguments> parsed = cli::parseArguments(
        *exportRow,
        {QStringLiteral("--rate=-3"), QStringLiteral("--as-read"), QStringLiteral("a"), QStringLiteral("b")}, &why);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->integer("--rate"), -3);
    EXPECT_TRUE(parsed->has("--as-read"));
    EXPECT_FALSE(parsed->integer("--voice"));
    EXPECT_EQ(parsed->operands(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(CliParser, ManualPageNamesEveryOptionOfTheTable)
{
    QFile page(qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/docs/lumora-cli.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const qsizetype synopsis = manual.indexOf(QStringLiteral(".SH SYNOPSIS"));
    const qsizetype description = manual.indexOf(QStringLiteral(".SH DESCRIPTION"));
    ASSERT_GT(description, synopsis);
    const QString lines = manual.mid(synopsis, description - synopsis);
    for (const cli::CommandSpec& command : cli::commandTable()) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(lines.contains(cli::usageLine(command) + u'\n')) << "the synopsis holds the generated usage line";
    }
}

TEST(CliParser, GroupsAndTheWholeLine)
{
    const struct {
        const char* name;
        std::vector<const char*> args;
        int exit;
        const char* out; // start of standard output, or nullptr for none
    } cases[] = {
        {"no command", {}, 2, nullptr},
        {"unknown command", {"speak"}, 2, nullptr},
        {"group alone", {"drafts"}, 2, nullptr},
        {"unknown command of the group", {"drafts", "rename"}, 2, nullptr},
        {"help of the group", {"drafts", "--help"}, 0, "usage:\n  lumora-cli drafts list"},
        {"help of the program", {"--help"}, 0, "usage:\n  lumora-cli voices [--download NAME] [--downloadable]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = runCli(words(c.args));
        EXPECT_EQ(r.exitCode, c.exit);
        if (c.out) {
            EXPECT_TRUE(utf8(r.out).startsWith(QString::fromUtf8(c.out))) << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty());
        } else {
            expectFault(r, c.exit);
        }
    }
}
