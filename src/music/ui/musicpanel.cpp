/*
 * Connects a set of controls with the music player in both directions: clicks and edits go to the
 * player's handlers, and the player's signals update the controls. Updates of the list, the volume
 * boxes and the order box run under a QSignalBlocker, so they are not taken for user input and
 * sent back. Choosing a folder is handled here, from the question to the stored setting.
 */
#include "music/ui/musicpanel.h"

#include "common/prompter.h"
#include "music/musicplayer.h"
#include "music/texts.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>

namespace lumora {

MusicPanel::MusicPanel(MusicPlayer& player, Prompter& prompter, SettingsFile& settings, MusicControls controls,
                       QObject* parent)
    : QObject(parent), m_player(player), m_prompter(prompter), m_settings(settings), m_c(std::move(controls))
{
    MusicPlayer* p = &m_player;
    connect(m_c.play, &QAbstractButton::clicked, p, &MusicPlayer::bj_playClick);
    connect(m_c.stop, &QAbstractButton::clicked, p, &MusicPlayer::bj_stopClick);
    connect(m_c.next, &QAbstractButton::clicked, p, &MusicPlayer::bj_nextClick);
    connect(m_c.prev, &QAbstractButton::clicked, p, &MusicPlayer::bj_prevClick);
    connect(m_c.chooseFolder, &QAbstractButton::clicked, this, &MusicPanel::bj_okClick);
    // The item is not passed on: the double click has already made its row current, and the player
    // plays the selected entry.
    connect(m_c.files, &QListWidget::itemDoubleClicked, p, [p](QListWidgetItem*) { p->bj_playClick(); });
    connect(m_c.files, &QListWidget::currentRowChanged, p, &MusicPlayer::BJListBox1Change);

    // A corrected value is written back unblocked, so this handler runs once more and then finds
    // nothing to correct. With a reading volume of 20, entering 10 returns 20, and the second run
    // gets 20 for 20.
    connect(m_c.musicVolume, &QSpinBox::valueChanged, this, [this](int value) {
        const int shown = m_player.bj_vChange(value);
        if (shown != value)
            m_c.musicVolume->setValue(shown);
    });
    connect(m_c.readingVolume, &QSpinBox::valueChanged, this, [this](int value) {
        const int shown = m_player.bj_v1Change(value);
        if (shown != value)
            m_c.readingVolume->setValue(shown);
    });
    connect(m_c.order, &QComboBox::currentIndexChanged, p, [p](int index) {
        // Any index but 1, including the -1 of an empty box, means list order.
        p->setOrder(index == 1 ? MusicPlayer::Order::Random : MusicPlayer::Order::List);
    });

    connect(p, &MusicPlayer::filesChanged, this, &MusicPanel::showFiles);
    connect(p, &MusicPlayer::selectionChanged, this, &MusicPanel::showSelection);
    connect(p, &MusicPlayer::positionShown, m_c.position, &QLabel::setText);
    connect(p, &MusicPlayer::musicVolumeChanged, this, [this](int value) {
        const QSignalBlocker blocker(m_c.musicVolume);
        m_c.musicVolume->setValue(value);
    });
    connect(p, &MusicPlayer::readingVolumeChanged, this, [this](int value) {
        const QSignalBlocker blocker(m_c.readingVolume);
        m_c.readingVolume->setValue(value);
    });
    connect(p, &MusicPlayer::orderChanged, this, [this](MusicPlayer::Order order) {
        const QSignalBlocker blocker(m_c.order);
        // The enum's values 0 and 1 double as the row numbers of the box.
        m_c.order->setCurrentIndex(static_cast<int>(order));
    });
    // The two callbacks are optional, unlike the controls; calling an empty std::function would
    // throw.
    if (m_c.showPath)
        connect(p, &MusicPlayer::pathShown, this, [this](const QString& path) { m_c.showPath(path); });
    if (m_c.note)
        connect(p, &MusicPlayer::note, this, [this](const QString& text) { m_c.note(text); });

    {
        const QSignalBlocker v(m_c.musicVolume);
        const QSignalBlocker v1(m_c.readingVolume);
        m_c.musicVolume->setValue(m_player.musicVolume());
        m_c.readingVolume->setValue(m_player.readingVolume());
    }
    showFiles();
}

void MusicPanel::showFiles()
{
    // Unblocked, refilling the list could report row changes to the player, which has its own
    // selection already.
    const QSignalBlocker blocker(m_c.files);
    m_c.files->clear();
    m_c.files->addItems(m_player.files());
    m_c.files->setCurrentRow(-1);
    m_c.folder->clear();
    m_c.folder->addItem(m_player.folder());
}

void MusicPanel::showSelection(int index)
{
    const QSignalBlocker blocker(m_c.files);
    m_c.files->setCurrentRow(index);
    // item() gives null for -1 or a row outside the list, and then there is nothing to scroll to.
    if (QListWidgetItem* item = m_c.files->item(index))
        m_c.files->scrollToItem(item);
}

void MusicPanel::bj_okClick()
{
    const QString chosen = m_prompter.folderName(musictexts::chooseFolderCaption(), m_player.folder());
    if (chosen.isEmpty())
        return;
    if (!QDir(chosen).exists()) {
        if (!m_prompter.confirm(musictexts::createFolderQuestion(QDir::toNativeSeparators(chosen))))
            return;
        // mkpath() also creates missing parent folders. On failure the player keeps its old folder
        // and the setting is not written.
        if (!QDir().mkpath(chosen)) {
            m_prompter.error(musictexts::cannotCreateFolder(QDir::toNativeSeparators(chosen)));
            return;
        }
    }
    // The player switches first, so a failed write costs only the stored setting: the new folder
    // stays in use for this run.
    m_player.setFolder(chosen);
    if (!m_settings.write(keys::Mp3bj, chosen))
        m_prompter.error(m_settings.writeFailureMessage());
}

} // namespace lumora
