#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QTableView;
class QTableWidget;

namespace Ui {
class TFdelaytime;
}

namespace lumora {

class Prompter;
class SettingsFile;
class TDM;
class TFaddbiaodian;
class TFtelltime;
struct TellTimeRow;

/**
 * The system settings dialog "系统设置" with its five tabs: pauses and the "※" delay, the export format,
 * the hotkeys, the announcement times and the reading roles. Each tab's save button writes only that
 * tab's settings and tells the rest of the program through a signal; closing the dialog only hides it.
 * It is created once, after the main window has built its voice list, and kept.
 */
class TFdelaytime : public QDialog {
    Q_OBJECT
public:
    /**
     * voiceEntries: the voice box's display entries in its order, copied into the six role lists.
     * The settings are read from settingsPath (the data folder's setinfo.ini when empty) on every show.
     * The announcement list is filled at once.
     */
    TFdelaytime(TDM& dm, Prompter& prompter, const QStringList& voiceEntries, const QString& settingsPath = QString(),
                QWidget* parent = nullptr);
    ~TFdelaytime() override;

    Ui::TFdelaytime* ui() const { return m_ui; }
    /** The add-symbol dialog that "&A.新增" shows. */
    TFaddbiaodian* addDialog() const { return m_add; }

    /** The announcement list that the time announcement reads (sgrid3's rows, header row first). */
    QList<QStringList> announcementList() const;
    /** The hidden grid sgrid3 itself. */
    QTableWidget* sgrid3() const;

    /** Reads the settings into the controls, as every show does. */
    void loadSettings();

    // The handlers of the buttons and the context menu, callable from tests.
    void BitBtn1Click(); ///< save the format tab
    void BitBtn2Click(); ///< "使用默认值": select entry 18 (22kHz 16Bit Mono), nothing written
    void BitBtn3Click(); ///< save the hotkey tab
    void BitBtn4Click(); ///< save the pauses tab
    void BitBtn5Click(); ///< save the announcement tab: refill the announcement list
    void BitBtn6Click(); ///< save the roles tab
    /** The announcement time dialog that 添加 and 修改 show. */
    TFtelltime* timeDialog() const { return m_timeDialog; }
    void addTimeClick();    ///< 添加: a new announcement time
    void editTimeClick();   ///< 修改: the time of the grid's current row
    void deleteTimeClick(); ///< 删除: the grid's current row, after asking
    void addSymbolClick();    ///< "&A.新增"
    void deleteSymbolClick(); ///< "&D.删除"

Q_SIGNALS:
    /** The pauses tab was saved: the "※" delay in use becomes markPauseMs, the pause data is rebuilt. */
    void pausesSaved(int markPauseMs);
    /** The format tab was saved: the main window's hidden format list selects index. */
    void formatSaved(int index);
    /** The roles tab was saved: the main window runs getreader. */
    void rolesSaved();
    /** The announcement list was filled again (the save button of its tab). */
    void announcementListChanged();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillAnnouncementList();
    void setupPauseGrid();
    void setupAnnouncementGrid();
    QComboBox* roleList(int n) const;

    Ui::TFdelaytime* m_ui;
    TDM& m_dm;
    Prompter& m_prompter;
    QString m_settingsPath;
    TFaddbiaodian* m_add;
    TFtelltime* m_timeDialog;
    void timeChosen(const TellTimeRow& row);
    void announcementTimesChanged(int currentId);
};

} // namespace lumora
