#pragma once

#include "audio/audioengine.h"
#include "voices/voiceinformation.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QCheckBox;
class QScrollArea;
class QLabel;
class QPushButton;
class QToolButton;

namespace lumora {

class Prompter;
class SpeechEngine;
class UrlOpener;

/** What the voice information window uses. */
struct VoiceWindowContext {
    SpeechEngine* engine = nullptr; ///< the voices listed; speaks a sample that has no recording
    AudioEngine* audio = nullptr;   ///< plays the samples
    UrlOpener* opener = nullptr;    ///< the two links
    QString settingsPath;           ///< setinfo.ini (Tts_information, the links); empty: the data folder's
    QString shareFolder;            ///< recorded samples, with a trailing '/'; empty: folders::shareFolder()
    QString tempFolder;             ///< where spoken samples are kept; empty: folders::tempFolder()
    Prompter* prompter = nullptr;   ///< tells of a write of Tts_information that failed; none: only logged
    /** What of speech-dispatcher the computer has installed; empty: findServerInstallation(). */
    std::function<ServerInstallation()> serverInstallation;
};

/**
 * The voice information window "使用须知": the notice, which recommended Chinese voices are installed
 * ("是"/"否"), a sample of each ("试听", one at a time, "停止" once one has started), the two download
 * links of the installation and "下次运行时不显示本画面". Fixed in size, above Lumora's windows, not
 * modal; every opening is a new window, and closing it stops the sample and writes the check box as
 * Tts_information.
 */
class TFttsinstall : public QDialog {
    Q_OBJECT
public:
    explicit TFttsinstall(VoiceWindowContext context, QWidget* parent = nullptr);
    ~TFttsinstall() override;

    const QList<VoiceInformationRow>& rows() const { return m_rows; }
    QLabel* statusLabel(int row) const { return m_status.value(row); }
    QPushButton* sampleButton(int row) const { return m_sample.value(row); }
    QPushButton* stopButton() const { return m_stop; }
    QCheckBox* checkBox() const { return m_check; }
    QLabel* link(int n) const { return n == 1 ? m_link1 : m_link2; }
    /** The sample stream now playing; 0 when none. */
    AudioHandle sampleStream() const { return m_stream; }

    /** FormShow: CheckBox5 from Tts_information. */
    void FormShow();
    /** A row's "试听". */
    void playSample(int row);
    /** sb_stop. */
    void sb_stopClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void stopSample();
    QString sampleFile(const VoiceInformationRow& row);

    VoiceWindowContext m_ctx;
    QList<VoiceInformationRow> m_rows;
    QList<QLabel*> m_status;
    QList<QPushButton*> m_sample;
    QPushButton* m_stop = nullptr;
    QCheckBox* m_check = nullptr;
    QLabel* m_link1 = nullptr;
    QLabel* m_link2 = nullptr;
    AudioHandle m_stream = 0;
    bool m_speaking = false; ///< a sample spoken by the engine itself (a voice that cannot write files)
    QScrollArea* m_area = nullptr; ///< holds the whole content
    bool m_sized = false;          ///< sized to its content at the first show
};

} // namespace lumora
