#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace lumora {

class MusicPlayer;
class Prompter;
class SettingsFile;

/** The controls of the group "MP3背景音乐播放"; they must outlive the panel. */
struct MusicControls {
    QListWidget* files = nullptr;  ///< BJListBox1
    QListWidget* folder = nullptr; ///< BJ_DirectoryListBox, invisible: the music folder
    QAbstractButton* play = nullptr;
    QAbstractButton* stop = nullptr;
    QAbstractButton* next = nullptr;
    QAbstractButton* prev = nullptr;
    QAbstractButton* chooseFolder = nullptr; ///< bj_ok
    QSpinBox* musicVolume = nullptr;         ///< bj_v
    QSpinBox* readingVolume = nullptr;       ///< bj_v1
    QComboBox* order = nullptr;              ///< ComBox1
    QLabel* position = nullptr;              ///< RzLEDDisplay1
    /** Shows a file's path in the fourth status panel. */
    std::function<void(const QString&)> showPath;
    /** Puts a note in the status bar. */
    std::function<void(const QString&)> note;
};

/**
 * The music panel: shows the player's list, volumes, order and position in the panel's controls and hands
 * the player their clicks, double clicks and changes. Choosing a folder asks through the prompter and
 * writes Mp3bj.
 */
class MusicPanel : public QObject {
    Q_OBJECT
public:
    MusicPanel(MusicPlayer& player, Prompter& prompter, SettingsFile& settings, MusicControls controls,
               QObject* parent = nullptr);

    /** bj_ok: the folder chooser; a folder that does not exist is created after asking. */
    void bj_okClick();

private:
    void showFiles();
    void showSelection(int index);

    MusicPlayer& m_player;
    Prompter& m_prompter;
    SettingsFile& m_settings;
    MusicControls m_c;
};

} // namespace lumora
