/*
 * Answers the help and usage questions from the one table clitexts::kCommands, so the command
 * list, the usage lines and the long help cannot drift apart. The single-command lookups go
 * through findCommand, and the others walk the table in its own order.
 */
#include "cli/help.h"

#include "cli/texts.h"

namespace lumora::cli {
namespace {

using clitexts::CommandText;
using clitexts::kCommands;

// Compares the whole name with case, so "drafts list" is found and "drafts" alone is not; nullptr
// means unknown.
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
    // The empty result is the caller's signal that the name is unknown.
    if (!c)
        return {};
    return clitexts::usagePrefix() + QString::fromUtf8(c->usage) + QStringLiteral("\n\n") +
           QString::fromUtf8(c->help) + u'\n';
}

QString programHelp()
{
    QString text = QStringLiteral("usage:\n");
    for (const CommandText& c : kCommands)
        text += QStringLiteral("  ") + QString::fromUtf8(c.usage) + u'\n';
    text += clitexts::programHelpTail();
    return text;
}

QString versionText() { return QStringLiteral("lumora-cli " LUMORA_VERSION); }

} // namespace lumora::cli
