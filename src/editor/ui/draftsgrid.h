#pragma once

#include "editor/draftsgridmodel.h"

#include <QObject>

class QAction;
class QMenu;
class QTableView;

namespace lumora {

class DocumentController;
class Prompter;
class TDM;
class TFadddraft;

/**
 * The drafts grid SGrid1 under the editor: loaddrafts, opening the selected draft (N43, double click,
 * Enter, Space) through the documents, and the list editor (N42) with the reload when it changed the
 * list. The grid is a view over DraftsGridModel.
 */
class DraftsGrid : public QObject {
    Q_OBJECT
public:
    DraftsGrid(QTableView* grid, QMenu* menu, QAction* editList, QAction* openDraft, TDM& data, Prompter& prompter,
               DocumentController& documents, TFadddraft* dialog, QObject* parent = nullptr);

    DraftsGridModel& model() { return m_model; }
    QTableView* view() const { return m_grid; }

    /** The drafts dialog N42 runs (created after the grid, with the other dialogs). */
    void setDialog(TFadddraft* dialog) { m_dialog = dialog; }

    /** loaddrafts: the grid shows the drafts as the database holds them now. */
    void loaddrafts();
    /** The selected row, -1 when no draft is selected. */
    int selectedRow() const;

    /** N43Click: opens the selected draft in the editor; nothing when no draft is selected. */
    void N43Click();
    /** N42Click: runs the drafts dialog and reloads the grid when it raised draftsChanged. */
    void N42Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_grid;
    QMenu* m_menu;
    TDM& m_data;
    Prompter& m_prompter;
    DocumentController& m_documents;
    TFadddraft* m_dialog;
    DraftsGridModel m_model;
};

} // namespace lumora
