#pragma once

#include "editor/texts.h"
#include "voices/readingroles.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <optional>

namespace Ui {
class TFadddraft;
}

class QMenu;
class QSqlTableModel;

namespace lumora {

class Prompter;
class SettingsFile;
class TDM;
class TFinsertrate;

/**
 * The drafts dialog "文稿列表编辑": the grid DBGrid1 over the table draft (DS_draft; subjects and order
 * numbers edited in place and posted on leaving the row), add, save, delete and import, and the editor
 * Memo1 with its context menu of marks. draftsChanged() is raised by moving to another draft, by a change
 * of a draft and by adding or saving; the main window reloads its grid afterwards when it is raised.
 */
class TFadddraft : public QDialog {
    Q_OBJECT
public:
    static QString subjectMissingText() { return editortexts::subjectMissing(); }
    static QString textMissingText() { return editortexts::textMissing(); }
    static QString deleteQuestionText(const QString& subject) { return editortexts::deleteDraftQuestion(subject); }
    static QString unsavedQuestionText(const QString& subject) { return editortexts::unsavedDraftQuestion(subject); }
    static QString importFilter() { return editortexts::textFileFilter(); }

    /** voiceRows: the voice-name rows of the catalogue, for the role voice names. */
    TFadddraft(TDM& data, Prompter& prompter, SettingsFile& settings, QStringList voiceRows, TFinsertrate* rateDialog,
               QWidget* parent = nullptr);
    ~TFadddraft() override;

    Ui::TFadddraft* ui() const { return m_ui.get(); }
    QMenu* gridMenu() const { return m_gridMenu; }
    QMenu* editorMenu() const { return m_editorMenu; }

    bool draftsChanged() const { return m_draftsChanged; }
    void clearDraftsChanged() { m_draftsChanged = false; }
    /** The id of the current draft, nothing when the table is empty. */
    std::optional<qint64> currentDraftId() const;
    /** The grid's current row, -1 when there is none. */
    int currentRow() const;

    /** "&A.增加记录" */
    void BitBtn1Click();
    /** "&S.保存稿件" */
    void btn_saveClick();
    /** "删除记录" */
    void N1Click();
    /** "导入文件" */
    void btn_open1Click();
    /** A cell click: the editor shows the current draft's text, the save button goes off. */
    void loadCurrentText();
    /** The dialog's insertpos: mark in front of the editor's selection. */
    void insertpos(const QString& mark);
    /** "插入语速": the rate dialog, then the rate mark when it closed with OK. */
    void N5Click();

Q_SIGNALS:
    /** The show loaded roleVoices from the settings (as getreader does). */
    void rolesLoaded(const RoleTexts& voices);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QSqlTableModel* model() const;
    void setupGrid();
    void setupMenus();
    void fitOnScreen();
    /** Selects the model again and makes the draft with id current (the first row when none). */
    void reselect(std::optional<qint64> id, int fallbackRow = 0);
    void setCurrentRow(int row);
    QString textOfRow(int row) const;
    /**
     * The dialog leaves draft row (another row, or the dialog closes): a text typed in the editor and not
     * saved is not dropped unasked; Yes stores it in that draft. Returns whether a text was stored.
     */
    bool keepUnsavedText(int row);
    /** Puts the dialog in the middle of the screen (the owner's, else its own), frame included. */
    void centreOnScreen();

    std::unique_ptr<Ui::TFadddraft> m_ui;
    TDM& m_data;
    Prompter& m_prompter;
    SettingsFile& m_settings;
    QStringList m_voiceRows;
    TFinsertrate* m_rateDialog = nullptr;
    QMenu* m_gridMenu = nullptr;
    QMenu* m_editorMenu = nullptr;
    bool m_gridReady = false; // the grid has its model (from the first show on)
    bool m_draftsChanged = false;
    bool m_moving = false; // the dialog moves the current row itself: no draftsChanged
    QString m_lastImportFolder; // of the last file "导入文件" read
};

} // namespace lumora
