#include "cli/help.h"

#include "cli/texts.h"

namespace lumora::cli {

QStringList commandNames()
{
    QStringList names;
    for (const CommandSpec& c : commandTable())
        names << QString::fromLatin1(c.name);
    return names;
}

QString commandUsage(const QString& command)
{
    const CommandSpec* c = findCommand(command);
    return c ? usageLine(*c) : QString();
}

QString allUsages()
{
    QStringList usages;
    for (const CommandSpec& c : commandTable())
        usages << usageLine(c);
    return usages.join(QStringLiteral(" | "));
}

QStringList groupCommands(const QString& group)
{
    QStringList names;
    for (const QString& name : commandNames()) {
        if (name.startsWith(group + u' '))
            names << name;
    }
    return names;
}

QString commandHelp(const QString& command)
{
    const CommandSpec* c = findCommand(command);
    if (!c)
        return {};
    return clitexts::usagePrefix() + usageLine(*c) + QStringLiteral("\n\n") + QString::fromUtf8(c->help) + u'\n';
}

QString groupHelp(const QString& group)
{
    QString text = QStringLiteral("usage:\n");
    for (const QString& name : groupCommands(group))
        text += QStringLiteral("  ") + commandUsage(name) + u'\n';
    text += clitexts::groupHelpTail(group);
    return text;
}

QString programHelp()
{
    QString text = QStringLiteral("usage:\n");
    for (const CommandSpec& c : commandTable())
        text += QStringLiteral("  ") + usageLine(c) + u'\n';
    text += clitexts::programHelpTail();
    return text;
}

QString versionText() { return QStringLiteral("lumora-cli " LUMORA_VERSION); }

} // namespace lumora::cli
