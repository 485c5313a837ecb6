#pragma once

#include "common/texts.h"

#include <QString>

class QObject;

namespace lumora {

/**
 * Every message box and file dialog of Lumora goes through this interface, so that a test can script
 * the answers. The windows use QtPrompter; tests use ScriptedPrompter.
 */
class Prompter {
public:
    virtual ~Prompter() = default;

    /** A warning with one OK button, titled with the desktop's standard warning title. */
    virtual void warning(const QString& text) = 0;
    /** An information with one OK button, titled with the desktop's standard information title. */
    virtual void information(const QString& text) = 0;
    /** A confirmation with Yes and No; returns true when Yes was chosen. */
    virtual bool confirm(const QString& text) = 0;

    /** The answer to a question that may be called off. */
    enum class Answer { Yes, No, Cancel };
    /**
     * A confirmation with Yes, No and Cancel (the save question); Esc and closing the box are Cancel.
     * The default asks confirm() and never answers Cancel.
     */
    virtual Answer ask(const QString& text);
    /** The plainer box with the application title "Lumora" as caption and one OK button. */
    virtual void plain(const QString& text) = 0;
    /** An error box (a failing file or database operation, "Unable to write to %s"). */
    virtual void error(const QString& text) = 0;
    /** A box with a caption of its own and an error icon (the second start's "Lumora! !"). */
    virtual void errorWithCaption(const QString& caption, const QString& text) = 0;

    /** An open-file dialog; returns the chosen path, or an empty string when it was cancelled. */
    virtual QString openFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    /**
     * A save-file dialog; returns the chosen path, or an empty string when it was cancelled. The dialog
     * asks no overwrite question of its own: the caller decides.
     */
    virtual QString saveFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    /** A folder dialog; returns the chosen folder, or an empty string when it was cancelled. */
    virtual QString folderName(const QString& caption, const QString& folder) = 0;

    /**
     * A save-file dialog whose filter offers several file types (";;" between them, the first one
     * preselected); returns the chosen path, or an empty string when it was cancelled, and puts the type
     * the user picked into selectedFilter. The default asks saveFileName() and reports the first type.
     */
    virtual QString saveFileNameAndFilter(const QString& caption, const QString& folder, const QString& filter,
                                          QString* selectedFilter);

    /** A note the main window shows in its status bar, for a prompter that keeps a record; the default drops it. */
    virtual void note(const QString& text) { (void)text; }
    /**
     * The window the boxes belong to when none of Lumora's windows is active (the main window, once made);
     * the default has no windows.
     */
    virtual void setParentWindow(QObject* window) { (void)window; }
};

/** The standard titles of the three box kinds and the application title, caption of the plain box. */
using commontexts::applicationTitle;
using commontexts::confirmationTitle;
using commontexts::informationTitle;
using commontexts::warningTitle;

} // namespace lumora
