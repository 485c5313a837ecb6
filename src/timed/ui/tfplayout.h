#pragma once

#include "timed/scheduleitem.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TFplayout;
}

namespace lumora {

class Clock;
class PlayoutScheduler;
class Prompter;
class ScheduleStore;
class SettingsFile;

/** The settings of the tab 无人值守, as the window hands them back. */
struct UnattendedSettings {
    bool autostart = false;   ///< 登录时启动: the desktop's autostart entry
    bool startInTray = false; ///< 启动时最小化到托盘
    bool keepAwake = true;    ///< 保持唤醒
    int lateSeconds = 60;     ///< a time found later than this is logged missed
    bool operator==(const UnattendedSettings&) const = default;
};

/** What the playout window works with; everything must outlive it. */
struct PlayoutWindowContext {
    ScheduleStore* store = nullptr;
    PlayoutScheduler* scheduler = nullptr;
    Prompter* prompter = nullptr;
    Clock* clock = nullptr;
    /** The drafts to choose from: id and subject, in the drafts grid's order. */
    std::function<QList<QPair<qint64, QString>>()> drafts;
    /** The voice box's entries and the voices' descriptions, in the same order. */
    QStringList voiceEntries;
    QStringList voiceDescriptions;
    /** The settings file of the tab 无人值守; none: the tab writes nothing. */
    SettingsFile* settings = nullptr;
    /** The program the autostart entry starts. */
    QString program;
};

/**
 * The window "定时播放" (not modal; closing hides it): the items with a form to add, change, delete and
 * play one now, and the play log of a day or of all days. The form's values become a ScheduleItem that
 * the logic checks (validateScheduleItem) before it is stored; a refusal is shown as a warning.
 */
class TFplayout : public QDialog {
    Q_OBJECT
public:
    explicit TFplayout(PlayoutWindowContext context, QWidget* parent = nullptr);
    ~TFplayout() override;

    Ui::TFplayout* ui() const { return m_ui.get(); }

    /** The form's values as an item (id: the item shown, 0 for a new one). */
    ScheduleItem formItem() const;
    /** Shows item in the form. */
    void showItem(const ScheduleItem& item);

    /** The table of items, read again from the scheduler. */
    void refreshItems();
    /** The log of the day chosen (or of all days), read again. */
    void refreshLog();

    void newButtonClick();
    void saveButtonClick();
    void deleteButtonClick();
    void playNowButtonClick();
    /** The tab 无人值守: its settings as the controls hold them, and its save button. */
    UnattendedSettings unattendedSettings() const;
    void saveSettingsButtonClick();

Q_SIGNALS:
    /** The tab 无人值守 was saved. */
    void unattendedSaved(const UnattendedSettings& settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void itemSelected();
    void fillDrafts();
    void kindChanged();
    void whenChanged();
    void loadUnattended();

    std::unique_ptr<Ui::TFplayout> m_ui;
    PlayoutWindowContext m_ctx;
    qint64 m_shownId = 0;
};

} // namespace lumora
