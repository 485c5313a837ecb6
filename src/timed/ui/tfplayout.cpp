#include "timed/ui/tfplayout.h"

#include "ui_tfplayout.h"

#include "common/autostart.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "timed/playoutscheduler.h"
#include "timed/schedulestore.h"
#include "timed/scheduletexts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>

namespace lumora {

namespace {

QList<QCheckBox*> dayChecks(Ui::TFplayout& ui)
{
    return {ui.day1Check, ui.day2Check, ui.day3Check, ui.day4Check, ui.day5Check, ui.day6Check, ui.day7Check};
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString whenText(const ScheduleItem& item)
{
    if (item.everyMinutes > 0)
        return scheduletexts::everyMinutes(item.everyMinutes, item.opens.toString(QStringLiteral("HH:mm")),
                                           item.closes.toString(QStringLiteral("HH:mm")));
    QStringList times;
    for (const QTime& t : item.times)
        times << t.toString(t.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return times.join(QStringLiteral(", "));
}

QString daysText(Weekdays days)
{
    if ((days & kEveryDay) == kEveryDay)
        return scheduletexts::everyDay();
    static const char16_t names[] = u"一二三四五六日";
    QString out;
    for (int i = 0; i < 7; ++i)
        if (days & (1u << i))
            out += QChar(names[i]);
    return out;
}

QString datesText(const ScheduleItem& item)
{
    if (!item.fromDate.isValid() && !item.untilDate.isValid())
        return {};
    return item.fromDate.toString(Qt::ISODate) + QStringLiteral(" ~ ") + item.untilDate.toString(Qt::ISODate);
}

} // namespace

TFplayout::TFplayout(PlayoutWindowContext context, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFplayout>()), m_ctx(std::move(context))
{
    m_ui->setupUi(this);
    Ui::TFplayout& ui = *m_ui;
    // The table's own 编号 column numbers the rows.
    for (QTableWidget* table : {ui.itemsTable, ui.logTable}) {
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
    }
    ui.voiceCombo->addItem(scheduletexts::voiceBoxVoice());
    ui.voiceCombo->addItems(m_ctx.voiceEntries);
    const QDate today = m_ctx.clock->now().date();
    ui.fromEdit->setDate(today);
    ui.untilEdit->setDate(today);
    ui.logDayEdit->setDate(today);
    ui.opensEdit->setTime(QTime(9, 0));
    ui.closesEdit->setTime(QTime(21, 0));
    ui.timeEdit->setTime(QTime(10, 0));

    connect(ui.itemsTable, &QTableWidget::itemSelectionChanged, this, &TFplayout::itemSelected);
    connect(ui.newButton, &QPushButton::clicked, this, &TFplayout::newButtonClick);
    connect(ui.saveButton, &QPushButton::clicked, this, &TFplayout::saveButtonClick);
    connect(ui.deleteButton, &QPushButton::clicked, this, &TFplayout::deleteButtonClick);
    connect(ui.playNowButton, &QPushButton::clicked, this, &TFplayout::playNowButtonClick);
    connect(ui.closeButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(ui.whatCombo, &QComboBox::currentIndexChanged, this, &TFplayout::kindChanged);
    connect(ui.timesRadio, &QRadioButton::toggled, this, &TFplayout::whenChanged);
    connect(ui.rateCheck, &QCheckBox::toggled, ui.rateSpin, &QSpinBox::setEnabled);
    connect(ui.fromCheck, &QCheckBox::toggled, ui.fromEdit, &QDateEdit::setEnabled);
    connect(ui.untilCheck, &QCheckBox::toggled, ui.untilEdit, &QDateEdit::setEnabled);
    connect(ui.addTimeButton, &QPushButton::clicked, this, [this] {
        const QString t = m_ui->timeEdit->time().toString(QStringLiteral("HH:mm:ss"));
        if (m_ui->timesList->findItems(t, Qt::MatchExactly).isEmpty())
            m_ui->timesList->addItem(t);
        m_ui->timesList->sortItems();
    });
    connect(ui.removeTimeButton, &QPushButton::clicked, this, [this] { delete m_ui->timesList->currentItem(); });
    connect(ui.fileButton, &QToolButton::clicked, this, [this] {
        const QString path = m_ctx.prompter->openFileName(scheduletexts::chooseTextFile(),
                                                          QFileInfo(m_ui->fileEdit->text()).absolutePath(),
                                                          scheduletexts::textFileFilter());
        if (!path.isEmpty())
            m_ui->fileEdit->setText(path);
    });
    connect(ui.saveSettingsButton, &QPushButton::clicked, this, &TFplayout::saveSettingsButtonClick);
    connect(ui.logDayEdit, &QDateEdit::dateChanged, this, &TFplayout::refreshLog);
    connect(ui.logAllCheck, &QCheckBox::toggled, this, [this](bool all) {
        m_ui->logDayEdit->setEnabled(!all);
        refreshLog();
    });
    if (m_ctx.scheduler) {
        connect(m_ctx.scheduler, &PlayoutScheduler::itemsChanged, this, &TFplayout::refreshItems);
        connect(m_ctx.scheduler, &PlayoutScheduler::logged, this, &TFplayout::refreshLog);
        connect(m_ctx.scheduler, &PlayoutScheduler::busyChanged, this, [this] {
            const std::optional<ScheduleItem> playing = m_ctx.scheduler->current();
            m_ui->playoutStatusLabel->setText(playing ? scheduletexts::playingNow(scheduleWhatText(*playing))
                                                      : QString());
        });
    }
    loadUnattended();
    fillDrafts();
    newButtonClick();
    refreshItems();
    refreshLog();
}

TFplayout::~TFplayout() = default;

void TFplayout::showEvent(QShowEvent* event)
{
    // A small or highly scaled screen: the window fits its free area, the items scroll inside it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(area.width() / 50, area.height() / 20));
        const QSize fitted = size().boundedTo(area.size() - frame).expandedTo(minimumSizeHint());
        if (fitted != size())
            resize(fitted);
    }
    loadUnattended();
    fillDrafts();
    refreshItems();
    refreshLog();
    QDialog::showEvent(event);
}

void TFplayout::loadUnattended()
{
    m_ui->autostartCheck->setChecked(autostart::enabled());
    if (!m_ctx.settings)
        return;
    m_ui->startInTrayCheck->setChecked(m_ctx.settings->readBool(keys::StartInTray));
    m_ui->keepAwakeCheck->setChecked(m_ctx.settings->readBool(keys::KeepAwake));
    m_ui->lateSpin->setValue(std::clamp(m_ctx.settings->readInt(keys::LateSeconds), 0, 3600));
}

UnattendedSettings TFplayout::unattendedSettings() const
{
    return UnattendedSettings{m_ui->autostartCheck->isChecked(), m_ui->startInTrayCheck->isChecked(),
                              m_ui->keepAwakeCheck->isChecked(), m_ui->lateSpin->value()};
}

void TFplayout::saveSettingsButtonClick()
{
    const UnattendedSettings s = unattendedSettings();
    QString error;
    if (!autostart::setEnabled(s.autostart, m_ctx.program, &error)) {
        m_ctx.prompter->error(error);
        return;
    }
    if (m_ctx.settings
        && (!m_ctx.settings->write(keys::StartInTray, s.startInTray) || !m_ctx.settings->write(keys::KeepAwake, s.keepAwake)
            || !m_ctx.settings->write(keys::LateSeconds, s.lateSeconds))) {
        m_ctx.prompter->error(m_ctx.settings->writeFailureMessage());
        return;
    }
    Q_EMIT unattendedSaved(s);
    m_ctx.prompter->information(scheduletexts::settingsSaved());
}

void TFplayout::fillDrafts()
{
    const qint64 chosen = m_ui->draftCombo->currentData().toLongLong();
    m_ui->draftCombo->clear();
    if (!m_ctx.drafts)
        return;
    for (const auto& [id, name] : m_ctx.drafts())
        m_ui->draftCombo->addItem(QStringLiteral("%1 %2").arg(id).arg(name), id);
    const int at = m_ui->draftCombo->findData(chosen);
    if (at >= 0)
        m_ui->draftCombo->setCurrentIndex(at);
}

void TFplayout::kindChanged()
{
    const int kind = m_ui->whatCombo->currentIndex();
    m_ui->draftCombo->setVisible(kind == 0);
    m_ui->fileEdit->setVisible(kind == 1);
    m_ui->fileButton->setVisible(kind == 1);
}

void TFplayout::whenChanged()
{
    const bool times = m_ui->timesRadio->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->timeEdit, m_ui->addTimeButton, m_ui->timesList,
                                                      m_ui->removeTimeButton})
        w->setEnabled(times);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->everySpin, m_ui->opensEdit, m_ui->closesEdit})
        w->setEnabled(!times);
}

ScheduleItem TFplayout::formItem() const
{
    const Ui::TFplayout& ui = *m_ui;
    ScheduleItem item;
    item.id = m_shownId;
    item.name = ui.nameEdit->text().trimmed();
    switch (ui.whatCombo->currentIndex()) {
    case 1:
        item.what = ScheduleWhat::TextFile;
        item.filePath = ui.fileEdit->text().trimmed();
        break;
    case 2: item.what = ScheduleWhat::TimeAnnouncement; break;
    default:
        item.what = ScheduleWhat::Draft;
        item.draftId = ui.draftCombo->currentData().toLongLong();
        break;
    }
    if (ui.timesRadio->isChecked()) {
        for (int i = 0; i < ui.timesList->count(); ++i)
            item.times.append(QTime::fromString(ui.timesList->item(i)->text(), QStringLiteral("HH:mm:ss")));
    } else {
        item.everyMinutes = ui.everySpin->value();
        item.opens = ui.opensEdit->time();
        item.closes = ui.closesEdit->time();
    }
    item.weekdays = 0;
    const QList<QCheckBox*> days = dayChecks(*m_ui);
    for (int i = 0; i < 7; ++i)
        if (days[i]->isChecked())
            item.weekdays |= Weekdays(1u << i);
    if (ui.fromCheck->isChecked())
        item.fromDate = ui.fromEdit->date();
    if (ui.untilCheck->isChecked())
        item.untilDate = ui.untilEdit->date();
    item.enabled = ui.enabledCheck->isChecked();
    const int voice = ui.voiceCombo->currentIndex() - 1;
    if (voice >= 0 && voice < m_ctx.voiceDescriptions.size())
        item.voice = m_ctx.voiceDescriptions[voice];
    item.role = ui.roleCombo->currentIndex();
    if (ui.rateCheck->isChecked())
        item.rate = ui.rateSpin->value();
    item.repeats = ui.repeatSpin->value();
    item.repeatPauseSeconds = ui.pauseSpin->value();
    item.mode = ui.waitRadio->isChecked() ? ScheduleMode::Wait : ScheduleMode::Interrupt;
    return item;
}

void TFplayout::showItem(const ScheduleItem& item)
{
    Ui::TFplayout& ui = *m_ui;
    m_shownId = item.id;
    ui.nameEdit->setText(item.name);
    ui.whatCombo->setCurrentIndex(item.what == ScheduleWhat::TextFile ? 1
                                  : item.what == ScheduleWhat::TimeAnnouncement ? 2
                                                                                 : 0);
    kindChanged();
    if (item.what == ScheduleWhat::Draft) {
        int at = ui.draftCombo->findData(item.draftId);
        if (at < 0 && item.draftId > 0) {
            // A draft deleted since: shown as its number, so that saving keeps it as it was.
            ui.draftCombo->addItem(scheduletexts::draftNumber(item.draftId), item.draftId);
            at = ui.draftCombo->count() - 1;
        }
        ui.draftCombo->setCurrentIndex(at);
    }
    ui.fileEdit->setText(item.filePath);
    ui.timesList->clear();
    for (const QTime& t : item.times)
        ui.timesList->addItem(t.toString(QStringLiteral("HH:mm:ss")));
    (item.everyMinutes > 0 ? ui.everyRadio : ui.timesRadio)->setChecked(true);
    whenChanged();
    if (item.everyMinutes > 0) {
        ui.everySpin->setValue(item.everyMinutes);
        ui.opensEdit->setTime(item.opens);
        ui.closesEdit->setTime(item.closes);
    }
    const QList<QCheckBox*> days = dayChecks(*m_ui);
    for (int i = 0; i < 7; ++i)
        days[i]->setChecked(item.weekdays & (1u << i));
    ui.fromCheck->setChecked(item.fromDate.isValid());
    ui.fromEdit->setEnabled(item.fromDate.isValid());
    if (item.fromDate.isValid())
        ui.fromEdit->setDate(item.fromDate);
    ui.untilCheck->setChecked(item.untilDate.isValid());
    ui.untilEdit->setEnabled(item.untilDate.isValid());
    if (item.untilDate.isValid())
        ui.untilEdit->setDate(item.untilDate);
    ui.enabledCheck->setChecked(item.enabled);
    const int voice = item.voice.isEmpty() ? -1 : int(m_ctx.voiceDescriptions.indexOf(item.voice));
    ui.voiceCombo->setCurrentIndex(voice + 1);
    ui.roleCombo->setCurrentIndex(std::clamp(item.role, 0, 6));
    ui.rateCheck->setChecked(item.rate.has_value());
    ui.rateSpin->setEnabled(item.rate.has_value());
    ui.rateSpin->setValue(item.rate.value_or(2));
    ui.repeatSpin->setValue(item.repeats);
    ui.pauseSpin->setValue(item.repeatPauseSeconds);
    (item.mode == ScheduleMode::Wait ? ui.waitRadio : ui.interruptRadio)->setChecked(true);
    ui.deleteButton->setEnabled(item.id > 0);
    ui.playNowButton->setEnabled(item.id > 0);
}

void TFplayout::refreshItems()
{
    if (!m_ctx.scheduler)
        return;
    QTableWidget& table = *m_ui->itemsTable;
    const QSignalBlocker blocker(table);
    const QList<ScheduleItem>& items = m_ctx.scheduler->items();
    table.setRowCount(int(items.size()));
    int selected = -1;
    for (int r = 0; r < items.size(); ++r) {
        const ScheduleItem& item = items[r];
        const QStringList texts{QString::number(item.id), item.enabled ? QStringLiteral("√") : QString(), item.name,
                                scheduleWhatText(item), whenText(item), daysText(item.weekdays), datesText(item),
                                item.mode == ScheduleMode::Wait ? scheduletexts::waitMode() : scheduletexts::interruptMode()};
        for (int c = 0; c < texts.size(); ++c)
            table.setItem(r, c, cell(texts[c]));
        if (item.id == m_shownId)
            selected = r;
    }
    table.resizeColumnsToContents();
    if (selected >= 0)
        table.selectRow(selected);
    else
        table.clearSelection();
}

void TFplayout::refreshLog()
{
    if (!m_ctx.store)
        return;
    QDateTime since(QDate(1970, 1, 1), QTime(0, 0));
    QDateTime until;
    if (!m_ui->logAllCheck->isChecked()) {
        since = QDateTime(m_ui->logDayEdit->date(), QTime(0, 0));
        until = since.addDays(1);
    }
    const QList<ScheduleLogEntry> log = m_ctx.store->log(since, until);
    QTableWidget& table = *m_ui->logTable;
    table.setRowCount(int(log.size()));
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (int r = 0; r < log.size(); ++r) {
        const ScheduleLogEntry& e = log[r];
        const QStringList texts{e.planned.toString(form), e.started.toString(QStringLiteral("HH:mm:ss")),
                                e.ended.toString(QStringLiteral("HH:mm:ss")), playResultText(e.result), e.what,
                                e.reason};
        for (int c = 0; c < texts.size(); ++c)
            table.setItem(r, c, cell(texts[c]));
    }
    table.resizeColumnsToContents();
}

void TFplayout::itemSelected()
{
    const QList<QTableWidgetItem*> chosen = m_ui->itemsTable->selectedItems();
    if (chosen.isEmpty() || !m_ctx.scheduler)
        return;
    const int row = chosen.first()->row();
    const QList<ScheduleItem>& items = m_ctx.scheduler->items();
    if (row >= 0 && row < items.size())
        showItem(items[row]);
}

void TFplayout::newButtonClick()
{
    ScheduleItem fresh;
    fresh.times = {};
    showItem(fresh);
    if (m_ui->draftCombo->count() > 0)
        m_ui->draftCombo->setCurrentIndex(0);
    m_ui->itemsTable->clearSelection();
}

void TFplayout::saveButtonClick()
{
    const ScheduleItem item = formItem();
    const ScheduleItemError problem = validateScheduleItem(item);
    if (problem != ScheduleItemError::None) {
        m_ctx.prompter->warning(scheduleItemErrorText(problem));
        return;
    }
    const QDateTime now = m_ctx.clock->now();
    if (item.id > 0) {
        if (!m_ctx.store->update(item, now)) {
            m_ctx.prompter->error(m_ctx.store->lastError().isEmpty() ? scheduletexts::itemGone()
                                                                      : m_ctx.store->lastError());
            return;
        }
    } else {
        const std::optional<qint64> id = m_ctx.store->add(item, now);
        if (!id) {
            m_ctx.prompter->error(m_ctx.store->lastError());
            return;
        }
        m_shownId = *id;
    }
    if (m_ctx.scheduler)
        m_ctx.scheduler->reload();
    m_ui->deleteButton->setEnabled(true);
    m_ui->playNowButton->setEnabled(true);
}

void TFplayout::deleteButtonClick()
{
    if (m_shownId <= 0)
        return;
    if (!m_ctx.prompter->confirm(scheduletexts::deleteItemQuestion()))
        return;
    if (!m_ctx.store->remove(m_shownId) && !m_ctx.store->lastError().isEmpty()) {
        m_ctx.prompter->error(m_ctx.store->lastError());
        return;
    }
    m_shownId = 0;
    if (m_ctx.scheduler)
        m_ctx.scheduler->reload();
    newButtonClick();
}

void TFplayout::playNowButtonClick()
{
    if (m_shownId > 0 && m_ctx.scheduler)
        m_ctx.scheduler->playNow(m_shownId);
}

} // namespace lumora
