#pragma once

#include "common/text.h"
#include "editor/documentimport.h"
#include "editor/texts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumora {

class Clock;
class DocumentView;
class Prompter;
class TDM;

/** A document's text as the editor holds it after opening it, or why there is none. */
struct DocumentText {
    bool ok = false;
    QString text;                          ///< lines joined by '\n', no line end after the last one
    text::Encoding encoding = text::Encoding::Utf8; ///< what a text file was read as (imports: UTF-8)
    bool textFile = false;                 ///< a text file (Save may write it back), not an import
    bool lossy = false;                    ///< some bytes of the text file were unreadable (U+FFFD now)
    QString error;                         ///< why it could not be read
};

/**
 * Reads path as the window's Open does: a .txt by the encoding rules of text files, a Word or office
 * document through importer. Any other type fails.
 */
DocumentText readDocument(const DocumentImporter& importer, const QString& path);

/** What the document commands need of the reading state. */
struct DocumentHooks {
    /** Sets stopRequested of the reading state (asks a reading in progress to stop). */
    std::function<void()> requestStop;
    /** readingBusy of the reading state: a reading is in progress. */
    std::function<bool()> readingBusy;
};

/**
 * Where a dialog that opens the user's documents starts: lastFolder when it is a folder, else the user's
 * Documents folder, else the home folder; never the program's data folder.
 */
QString documentsFolder(const QString& lastFolder = {});

/**
 * The documents and the history of opened files: New, Open, Save, Save As, opening a history entry and
 * deleting one, the modified mark, the file display and the encoding display of the status bar.
 *
 * The document is unnamed or named (currentFileName()) and modified or not (the view's mark). A named
 * document that did not come from a text file (a Word import, a failed import, a history entry of
 * another type) is protected: Save treats it as unnamed and asks for a name, so that the document
 * itself is never written over. Text files keep the encoding they were read in; new documents and
 * imports are written as UTF-8.
 *
 * The main window wires its controls to the handlers (named after them) and shows the signals in its
 * status bar and history list. Every message and file dialog goes through the Prompter.
 */
class DocumentController : public QObject {
    Q_OBJECT
public:
    /** The save prompt of every command that replaces or ends the document. */
    static QString savePromptText() { return editortexts::savePrompt(); }
    /** The warning for a history entry whose file is gone. */
    static QString missingFileText() { return editortexts::missingFile(); }
    /** The message of a failed import of path. */
    static QString importFailedText(const QString& path) { return editortexts::importFailed(path); }
    /** The overwrite question of Save for path. */
    static QString overwriteText(const QString& path) { return editortexts::overwriteQuestion(path); }
    /** The save dialog's filter. */
    static QString saveFilter() { return editortexts::textFileFilter(); }

    DocumentController(DocumentView& view, Prompter& prompter, TDM& data, Clock& clock, DocumentHooks hooks = {},
                       QObject* parent = nullptr);
    ~DocumentController() override;

    /** Fills the history list from the database, newest first, empty names left out (start-up). */
    void loadHistory();
    /** The history list ListBox1 shows, in its order. */
    const QStringList& historyList() const { return m_history; }

    /** New (N35Click, SB_new). */
    void N35Click();
    /** Open (SB_openClick; N11). */
    void SB_openClick();
    /**
     * Opens path as Open does after its dialog (a file handed over by a second start, `lumora FILE`): the
     * stop request, the save prompt, a warning when there is no such file. False when nothing was opened.
     */
    bool openFile(const QString& path);
    /** Save (SB_saveClick; N12; the save prompt's Yes). Returns true when the text was written. */
    bool SB_saveClick();
    /** Save As (N21Click). Returns true when the text was written. */
    bool N21Click();
    /** Opens history entry row (ListBox1DblClick; O1). row < 0 or out of the list: nothing happens. */
    void ListBox1DblClick(int row);
    /** Deletes history entry row from the list and the table (D2Click). row < 0: nothing happens. */
    void D2Click(int row);
    /**
     * addhistory: records currentFileName() in the history as opened now and puts it at the top of
     * historyList() (taken from its old place, if it had one). False on a database error.
     */
    bool addhistory();

    /**
     * Opens a draft's text (N43Click): the save prompt, the stop request, then the text replaces the
     * editor's. The document is unnamed afterwards, so a Save asks for a name and never writes the draft
     * over the file that was open before.
     */
    void openDraft(const QString& text);

    /**
     * The save prompt: when the document is modified, asks savePromptText() with Yes, No and Cancel; Yes
     * runs Save. Returns false when the question was called off (Cancel, Esc, the box closed) or Yes ran a
     * Save that did not write the text (its dialog cancelled, the write failed): the caller stops its
     * command and the text stays as it is.
     */
    bool querySave();

    /** True when the document was read from a text file, so it can be reopened as the other encoding. */
    bool canReopenAsOtherEncoding() const;
    /**
     * Reads the current text file again as GB18030 when it was taken as UTF-8, and as UTF-8 when it was
     * taken as GB18030; a later Save writes that encoding. Asks the save prompt first. Does nothing when
     * canReopenAsOtherEncoding() is false.
     */
    void reopenAsOtherEncoding();

    /** The full path of the document's file; empty for an unnamed document. */
    QString currentFileName() const { return m_currentFileName; }
    /** The file Save writes without asking: currentFileName() for a text file, else empty. */
    QString saveTarget() const { return m_isTextFile ? m_currentFileName : QString(); }
    /** The encoding Save and Save As write. */
    text::Encoding encoding() const { return m_encoding; }
    /** What the file display (status bar panel 2) shows now. */
    QString fileDisplay() const { return m_fileDisplay; }
    /** The open dialog's filter (OpenDialog1): first every type it opens, then each type. */
    QString openFilter() const { return m_importer.openFilter(); }
    /** Where the open dialog starts: the folder of the last document opened, else the user's documents. */
    QString openFolder() const;

    /** The converters; tests point them at other programs. */
    DocumentImporter& importer() { return m_importer; }

Q_SIGNALS:
    /** The file display changed: the status bar's third panel shows text. */
    void fileDisplayChanged(const QString& text);
    /** The encoding of the document changed: the status bar shows name (text::encodingName()). */
    void encodingChanged(const QString& name);
    /** History entry row was removed from historyList(); the list widget removes the same row. */
    void historyEntryRemoved(int row);
    /** path was put at the top of historyList() (a file opened now); the list widget shows it there. */
    void historyEntryAdded(const QString& path);

private:
    void load(const QString& path);
    void requestStop();
    bool readingBusy() const;
    void setFileDisplay(const QString& text);
    void setEncoding(text::Encoding encoding);
    bool loadTextFile(const QString& path);
    void importInto(const QString& path);
    bool writeTo(const QString& path);
    bool writeAndName(const QString& path);

    DocumentView& m_view;
    Prompter& m_prompter;
    TDM& m_data;
    Clock& m_clock;
    DocumentHooks m_hooks;
    DocumentImporter m_importer;

    QString m_currentFileName;
    bool m_isTextFile = false;
    bool m_lossy = false; // the text file holds bytes its encoding cannot read
    text::Encoding m_encoding = text::Encoding::Utf8;
    QString m_fileDisplay;
    QStringList m_history;
    QString m_lastOpenFolder; // of the last document chosen in the open dialog
};

} // namespace lumora
