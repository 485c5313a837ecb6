#pragma once

#include "audio/audioengine.h"
#include "audio/ducking.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace lumora {

class SettingsFile;

/**
 * The background music player: the files of one folder played one after another, in list order or at
 * random, endlessly, through the audio engine's mixer, one stream at a time; its volume ducks under the
 * voice while a reading is in progress. It holds the player's state and handlers; the panel of the main
 * window shows its list, boxes and texts and hands it the clicks. Runs on the window thread.
 *
 * Two timers drive it: bj_timer2 (20 ms) steps the volume and moves on when the engine reports the
 * stream's end, and runs only while a stream exists; bj_timer1 (1 s) shows the position and runs only while
 * playing.
 */
class MusicPlayer : public QObject {
    Q_OBJECT
public:
    enum class Order { List = 0, Random = 1 };

    /** Whether a reading is in progress (readingBusy of the reading state); read at every volume tick. */
    using ReadingFlag = std::function<bool()>;
    /** A random index in [0, count). */
    using RandomIndex = std::function<int(int count)>;

    MusicPlayer(AudioEngine& engine, ReadingFlag readingBusy, QObject* parent = nullptr);
    ~MusicPlayer() override;

    /** Replaces the random source of the random order (tests); empty: QRandomGenerator. */
    void setRandomSource(RandomIndex random);

    // --- settings ---

    /**
     * The start-up steps: the music folder from Mp3bj with its fallbacks in dataFolder, then the music
     * volume, the reading volume and the play order from default_volume, default_volume1 and Playmode (the
     * change handlers keep the invariant), bj_volume := bj_v1.
     */
    void applySettings(const SettingsFile& settings, const QString& dataFolder);
    /**
     * Writes the player's own music volume, reading volume and play order as default_volume,
     * default_volume1 and Playmode, in that order (the close command); false at the first that fails.
     */
    [[nodiscard]] bool saveSettings(SettingsFile& settings) const;

    // --- the folder and its list ---

    /** Makes folder the music folder and reads its list (the selection is cleared); music playing goes on. */
    void setFolder(const QString& folder);
    /** The music folder, with a trailing '/'. */
    QString folder() const { return m_folder; }
    /** The file names of the list, sorted by name. */
    const QStringList& files() const { return m_files; }
    /** The selected entry of the list; -1 when none is. */
    int selected() const { return m_selected; }
    /** The list's selection changed (BJListBox1Change): re-applies the target volume. */
    void BJListBox1Change(int index);

    // --- state ---

    bool bjPlaying() const { return m_playing; }
    int bjVolume() const { return m_ducking.volume(); }
    int bjIndex() const { return m_index; }
    /** The length of the current file in whole seconds. */
    int bjLength() const { return m_length; }
    AudioHandle stream() const { return m_stream; }
    /** bj_v: the music volume; bj_v1: the music volume while reading. */
    int musicVolume() const { return m_ducking.musicVolume(); }
    int readingVolume() const { return m_ducking.readingVolume(); }
    Order order() const { return m_order; }
    void setOrder(Order order) { m_order = order; }
    /** The path of the file last started (shown in the status bar); empty before the first Play. */
    QString currentPath() const { return m_path; }
    /** The file name of the current stream's file; empty when no stream exists. */
    QString currentTitle() const;
    /** The current stream's exact length and position in microseconds; 0 when no stream exists. */
    qint64 lengthMicroseconds() const;
    qint64 positionMicroseconds() const;
    /** The text of the position display, " %.2d / %.2d ". */
    QString positionText() const { return m_positionText; }

    // --- commands ---

    /** Play (bj_play, a double click in the list). */
    void bj_playClick();
    /** Stop (bj_stop). */
    void bj_stopClick();
    /** Next (bj_next). */
    void bj_nextClick();
    /** Previous (bj_prev). */
    void bj_prevClick();
    /** F5: Stop when playing, else Play. */
    void toggle();
    /** bj_v changed: returns the value the box must show (never below bj_v1). */
    int bj_vChange(int value);
    /** bj_v1 changed: returns the value the box must show (never above bj_v). */
    int bj_v1Change(int value);

    /** The position tick (bj_timer1). */
    void bj_timer1Timer();
    /** The volume tick (bj_timer2). */
    void bj_timer2Timer();
    QTimer& positionTimer() { return m_positionTimer; }
    QTimer& volumeTimer() { return m_volumeTimer; }

Q_SIGNALS:
    /** The list was read again (a new folder). */
    void filesChanged();
    /** The player selected an entry itself (Next, Previous, the end of a file); the list shows it. */
    void selectionChanged(int index);
    /** A file's path for the fourth status panel. */
    void pathShown(const QString& path);
    /** A new text of the position display. */
    void positionShown(const QString& text);
    /** The volume boxes' values changed inside the player (settings, the invariant). */
    void musicVolumeChanged(int value);
    void readingVolumeChanged(int value);
    void orderChanged(Order order);
    /** bj_playing changed, or a new stream began (its title and length changed). */
    void playbackChanged();
    /** A note for the status bar (the music folder disappeared). */
    void note(const QString& text);

private:
    void play();
    void stop();
    void freeStream();
    void selectEntry(int index);
    void moveOn();
    void applyVolume(int volume, int rampMs);
    int randomIndex(int count) const;
    void showPosition();
    bool streamEnded() const;

    AudioEngine& m_engine;
    ReadingFlag m_readingBusy;
    RandomIndex m_random;
    Ducking m_ducking;
    QTimer m_positionTimer;
    QTimer m_volumeTimer;

    QString m_folder;
    QStringList m_files;
    int m_selected = -1;
    Order m_order = Order::List;

    AudioHandle m_stream = 0;
    QString m_streamFile;
    int m_length = 0;
    int m_index = 0;
    bool m_playing = false;
    QString m_path;
    QString m_positionText;
};

} // namespace lumora
