#pragma once

#include "common/prompter.h"

#include <QString>
#include <QStringList>
#include <deque>

namespace lumora::test {

/** The kinds of box and dialog a ScriptedPrompter records. */
enum class Box { Warning, Information, Confirm, Plain, Error, Open, Save, Folder };

/**
 * A Prompter that records every box it is asked to show and answers from a script. Confirmations and
 * questions take the next queued answer (No when nothing is queued); file dialogs take the next queued path
 * (cancel when nothing is queued).
 */
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        Box kind;
        QString text; // the message, or the dialog's caption
    };

    void warning(const QString& text) override { record(Box::Warning, text); }
    void information(const QString& text) override { record(Box::Information, text); }
    bool confirm(const QString& text) override;
    /** Recorded as a "confirm" box; takes the next queued answer (No when nothing is queued). */
    Answer ask(const QString& text) override;
    void plain(const QString& text) override { record(Box::Plain, text); }
    void error(const QString& text) override { record(Box::Error, text); }
    void errorWithCaption(const QString& caption, const QString& text) override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString folderName(const QString& caption, const QString& folder) override;

    /** Queues the answer of the next confirmation. */
    void answerNext(bool yes) { m_answers.push_back(yes ? Answer::Yes : Answer::No); }
    /** Queues the answer of the next question; Cancel answers a plain confirmation No. */
    void answerNext(Answer answer) { m_answers.push_back(answer); }
    /** Queues the path the next file or folder dialog returns; an empty path cancels it. */
    void chooseNext(const QString& path) { m_paths.push_back(path); }

    const std::vector<Shown>& shown() const { return m_shown; }
    /** The texts of every box of one kind, in order. */
    QStringList texts(Box kind) const;
    /** The filter the last file dialog was given. */
    QString lastFilter() const { return m_lastFilter; }
    /** The folder the last open dialog started in. */
    QString lastFolder() const { return m_lastFolder; }
    void clear() { m_shown.clear(); }

private:
    void record(Box kind, const QString& text) { m_shown.push_back({kind, text}); }
    QString nextPath();

    std::vector<Shown> m_shown;
    std::deque<Answer> m_answers;
    std::deque<QString> m_paths;
    QString m_lastFilter;
    QString m_lastFolder;
};

} // namespace lumora::test
