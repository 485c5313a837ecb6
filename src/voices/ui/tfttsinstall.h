#pragma once

#include "audio/audioengine.h"
#include "voices/voiceinformation.h"

#include <QDialog>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class QCheckBox;
class QScrollArea;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumora {

class ModelDownload;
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
    QString modelsFolder;           ///< where natural voices are downloaded to; empty: <data folder>/models
    QUrl hub;                       ///< the model hub; empty: hubEndpoint()
    Prompter* prompter = nullptr;   ///< tells of a write of Tts_information that failed; none: only logged
    /** What of speech-dispatcher the computer has installed; empty: findServerInstallation(). */
    std::function<ServerInstallation()> serverInstallation;
};

/**
 * The voice information window "使用须知": the notice, which recommended Chinese voices are installed
 * ("是"/"否"), a sample of each ("试听", one at a time, "停止" once one has started), the two download
 * links of the installation and "下次运行时不显示本画面"; then the natural voices, each with its sample when it is
 * installed, its size, licence and source, and a button that downloads it with a progress bar. Fixed in size, above Lumora's windows, not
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
    const QList<NaturalVoiceRow>& naturalRows() const { return m_naturalRows; }
    QLabel* naturalStatus(int row) const { return m_naturalStatus.value(row); }
    QLabel* naturalInfo(int row) const { return m_naturalInfo.value(row); }
    QPushButton* naturalSample(int row) const { return m_naturalSample.value(row); }
    QPushButton* downloadButton(int row) const { return m_download.value(row); }
    QProgressBar* downloadProgress(int row) const { return m_progress.value(row); }
    /** The sample stream now playing; 0 when none. */
    AudioHandle sampleStream() const { return m_stream; }

    /** FormShow: CheckBox5 from Tts_information. */
    void FormShow();
    /** A row's "试听". */
    void playSample(int row);
    /** A natural voice's "试听" (installed voices only). */
    void playNaturalSample(int row);
    /** A natural voice's "下载": fetches it into the models folder, the progress in its bar. */
    void downloadNatural(int row);
    /** sb_stop. */
    void sb_stopClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void stopSample();
    void play(const VoiceInformationRow& row);
    QString sampleFile(const VoiceInformationRow& row);
    void addNaturalVoices(QVBoxLayout* layout);

    VoiceWindowContext m_ctx;
    QList<VoiceInformationRow> m_rows;
    QList<QLabel*> m_status;
    QList<QPushButton*> m_sample;
    QList<NaturalVoiceRow> m_naturalRows;
    QList<QLabel*> m_naturalStatus;
    QList<QLabel*> m_naturalInfo;
    QList<QPushButton*> m_naturalSample;
    QList<QPushButton*> m_download;
    QList<QProgressBar*> m_progress;
    QList<ModelDownload*> m_downloads; ///< the download under way of each natural row, or null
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
