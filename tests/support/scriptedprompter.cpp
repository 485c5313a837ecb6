#include "support/scriptedprompter.h"

namespace lumora::test {

// Shares ask's queue and its "confirm" record; a queued Cancel gives false.
bool ScriptedPrompter::confirm(const QString& text) { return ask(text) == Answer::Yes; }

Prompter::Answer ScriptedPrompter::ask(const QString& text)
{
    record(Box::Confirm, text);
    if (m_answers.empty())
        return Answer::No;
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void ScriptedPrompter::errorWithCaption(const QString& caption, const QString& text)
{
    record(Box::Error, caption + QStringLiteral(": ") + text);
}

QString ScriptedPrompter::nextPath()
{
    // An empty queue and a queued empty path look the same to the caller: a cancelled dialog.
    if (m_paths.empty())
        return {};
    QString path = m_paths.front();
    m_paths.pop_front();
    return path;
}

QString ScriptedPrompter::openFileName(const QString& caption, const QString& folder, const QString& filter)
{
    record(Box::Open, caption);
    m_lastFilter = filter;
    m_lastFolder = folder;
    return nextPath();
}

QString ScriptedPrompter::saveFileName(const QString& caption, const QString&, const QString& filter)
{
    record(Box::Save, caption);
    m_lastFilter = filter;
    return nextPath();
}

QString ScriptedPrompter::folderName(const QString& caption, const QString&)
{
    record(Box::Folder, caption);
    return nextPath();
}

QStringList ScriptedPrompter::texts(Box kind) const
{
    QStringList out;
    for (const Shown& s : m_shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

} // namespace lumora::test
