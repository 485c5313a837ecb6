#pragma once

#include "audio/audioengine.h"
#include "recorder/recordingwriter.h"
#include "recorder/texts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace lumora {

class LameRunner;
struct LameResult;
class Prompter;

/** Where the recorder is: nothing recorded, recording, or stopped with the last recording playable. */
enum class RecorderState { Idle, Recording, Stopped };

/** Which of the recorder window's buttons can be pressed. */
struct RecorderButtons {
    bool record = true; ///< bass_rec1 "录音", bass_rec2 "朗读、录音", bass_rec3 "音乐、朗读、录音"
    bool play = false;  ///< bass_play "播放录音"
    bool stop = false;  ///< bass_stop "停止录音"
    bool operator==(const RecorderButtons&) const = default;
};

/** The main window's commands the recorder starts. */
struct RecorderHooks {
    /** The read-from-the-beginning command (SB_jexu). */
    std::function<void()> readFromStart;
    /** The background music's Play (bj_play); with an empty music folder it plays nothing. */
    std::function<void()> playMusic;
};

/**
 * The recorder of the computer's own sound: the logic of the recorder window. It lists the sound
 * server's inputs, records the chosen one into "Temp.wav" of the data folder as the sound comes (a
 * RecordingWriter, so a recording costs no memory and survives a crash of the program), and when
 * stopped makes the file playable and saves it as a WAV copy or an MP3 made by the encoder, whose result
 * is checked. Every message and the save dialog go through the prompter. Runs on the window's thread.
 */
class RecorderController : public QObject {
    Q_OBJECT
public:
    /** engine and prompter must outlive the controller; the recording file is dataFolder + "Temp.wav". */
    RecorderController(AudioEngine& engine, Prompter& prompter, RecorderHooks hooks, QObject* parent = nullptr);
    /** Stops a running recording and completes its file (no question is asked). */
    ~RecorderController() override;

    /** The recording file: "Temp.wav" in the data folder. */
    QString recordingPath() const { return m_tempPath; }

    /**
     * At start-up: mends a recording file that a killed or crashed program left with unpatched sizes.
     * Returns the note for the status bar (where the recording is), empty when there was nothing to mend.
     */
    QString repairLeftRecording();

    /**
     * The window's creation: lists the inputs, selects the computer's own sound (the monitor of the default
     * output; without one, the last input that is on) and applies that choice.
     */
    void listInputs();
    QStringList inputNames() const { return m_inputs; }
    /** The selected input, -1 when none is. */
    int selectedInput() const { return m_selected; }
    /** ComboBox1 changed: every input off, the selected one on. */
    void ComboBox1Change(int index);
    /** TrackBar1 changed: the selected input's level := position / 100. */
    void TrackBar1Change(int position);
    /** Label1's text: "(录音音量：100)" at first, then "录音音量：" and the level. */
    QString levelCaption() const { return m_levelCaption; }

    /** bass_rec1 "录音": starts recording the selected input (nothing when none is selected). */
    void bass_rec1Click();
    /** bass_rec2 "朗读、录音": the reading from the beginning, then recording. */
    void bass_rec2Click();
    /** bass_rec3 "音乐、朗读、录音": the music, the reading from the beginning, then recording. */
    void bass_rec3Click();
    /** bass_stop: stops recording, makes the recording playable and offers to save it. */
    void bass_stopClick();
    /** bass_play: plays the last recording from its start. */
    void bass_playClick();
    /** Timer1, every second while recording: the blinking microphone and the clock. */
    void Timer1Timer();
    /** The window is shown: stop and play cannot be pressed (a running recording keeps its stop). */
    void FormShow();
    /**
     * The window closes (or the program ends with its close command): a running recording is stopped
     * and the user asked whether to save it; then the recorder is Idle (the last recording let go).
     */
    void FormClose();

    RecorderState state() const { return m_state; }
    RecorderButtons buttons() const;
    /** Whether the microphone picture shows, and which one: 1 ("mic1") or 2 ("mic2"). */
    bool micVisible() const { return m_micVisible; }
    int micPicture() const { return m_micPicture; }
    /** Whether Timer1 runs. */
    bool clockRunning() const { return m_clockRunning; }
    /** The status panel's text. */
    QString statusText() const { return m_statusText; }
    /** Edit1: the last file name. */
    QString fileName() const { return m_fileName; }
    /** The playable stream of the last recording, 0 when there is none. */
    AudioHandle recStream() const { return m_stream; }
    /** Whether an MP3 is being made from the recording now. */
    bool isEncoding() const;
    /** The writer of the running recording (its figures). */
    const RecordingWriter& writer() const { return m_writer; }

Q_SIGNALS:
    /** Something the window shows changed: buttons, picture, clock, texts. */
    void changed();
    /** An MP3 save ended (after its message). */
    void encodingFinished(bool ok);

private:
    void startRecording();
    void recordingFailed();
    /** The input went away (the sound server was lost): stops, keeps what was recorded, offers to save it. */
    void recordingLost();
    /** Stops the channel, completes the file, makes it playable: the state becomes Stopped. */
    RecordingWriter::Result stopCore();
    void offerSave();
    void saveWav(const QString& path);
    void encodeFinished(const LameResult& result);
    void freeStream();

    AudioEngine& m_engine;
    Prompter& m_prompter;
    RecorderHooks m_hooks;
    QString m_tempPath;
    RecordingWriter m_writer;
    std::unique_ptr<LameRunner> m_lame;
    QString m_mp3Path;

    QStringList m_inputs;
    int m_selected = -1;
    QString m_levelCaption = recordertexts::initialLevelCaption();

    RecorderState m_state = RecorderState::Idle;
    RecorderButtons m_buttons;
    AudioHandle m_channel = 0;
    AudioHandle m_stream = 0;
    int m_recSeconds = 0;
    int m_ticks = 0;
    bool m_micVisible = false;
    int m_micPicture = 1;
    bool m_clockRunning = false;
    QString m_statusText;
    QString m_fileName;
    QString m_lastSaveName;
};

} // namespace lumora
