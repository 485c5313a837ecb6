#pragma once

#include "common/prompter.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace lumora {

/**
 * The Prompter of the real program: QMessageBox and QFileDialog, parented to the window that is active
 * when they open (a dialog of Lumora's, so that they come up in front of it), else to the given window. Warnings, informations and confirmations carry the standard titles of prompter.h; the
 * plain box carries "Lumora".
 */
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}

    /** The window the boxes belong to when none of Lumora's windows is active (may be null). */
    void setParent(QWidget* parent) { m_parent = parent; }
    void setParentWindow(QObject* window) override { m_parent = qobject_cast<QWidget*>(window); }
    /** The parent of the next box or file dialog: the active modal window, the active window, setParent's. */
    QWidget* boxParent() const;

    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    Answer ask(const QString& text) override;
    void plain(const QString& text) override;
    void error(const QString& text) override;
    void errorWithCaption(const QString& caption, const QString& text) override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString folderName(const QString& caption, const QString& folder) override;
    QString saveFileNameAndFilter(const QString& caption, const QString& folder, const QString& filter,
                                  QString* selectedFilter) override;

private:
    QPointer<QWidget> m_parent;
};

/**
 * A test boundary for driving the real executable: instead of showing a box, appends one line to a
 * file and answers No (confirmations) or cancel (file and folder dialogs). Each line is
 * "kind<TAB>text", with kind one of warning, information, confirm, plain, error, open, save, folder
 * (the dialogs log their caption); errorWithCaption logs "error<TAB>caption<TAB>text". Backslashes,
 * tabs, carriage returns and line feeds inside a text are written as \\, \t, \r and \n. The file is
 * opened, appended to and closed for every box, so a test may read it while the program runs.
 */
class LogPrompter : public Prompter {
public:
    explicit LogPrompter(const QString& logPath) : m_path(logPath) {}

    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    void plain(const QString& text) override;
    void error(const QString& text) override;
    void errorWithCaption(const QString& caption, const QString& text) override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString folderName(const QString& caption, const QString& folder) override;

    /** A note of the status bar, logged as "note" (the real program's tests read what the window said). */
    void note(const QString& text) override;

    QString logPath() const { return m_path; }

private:
    void append(const QString& kind, const QStringList& fields) const;
    QString m_path;
};

/**
 * The prompter of the running program: a LogPrompter when the environment variable
 * LUMORA_PROMPTER_LOG names a file (tests of the real executable), else a QtPrompter.
 */
std::unique_ptr<Prompter> makeApplicationPrompter(QWidget* parent = nullptr);

} // namespace lumora
