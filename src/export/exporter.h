#pragma once

#include "export/exportfiles.h"
#include "export/mp3encoder.h"
#include "export/readingrender.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace lumora {

class Prompter;
class SpeechEngine;

/** What an export speaks and how. */
struct ExportRequest {
    QString text;        ///< the editor's whole text or its selection, exactly as it stands
    int voiceIndex = 0;  ///< the voice box's index, which is the engine's voice index
    int rate = 0;        ///< the rate slider's position
    int formatIndex = 24; ///< the selected entry of the hidden format list (setting Yinping)
    /**
     * Rendered as the reading is heard (segments, marks, pauses and music of render) instead of spoken in one
     * piece. render.text, voiceIndex and rate come from the fields above.
     */
    bool asRead = false;
    RenderRequest render;
    /** The MP3's title tag (a draft's subject); empty: the MP3's file name without its extension. */
    QString title;
};

/** How an export ended. */
struct ExportOutcome {
    enum class Status {
        Ok,        ///< every file was written and checked
        Cancelled, ///< the user cancelled: nothing is left under the chosen names
        SpeechFailed, ///< the engine could not write the WAV: nothing was written
        Mp3Failed, ///< the WAV is there, the MP3 could not be made (the encoder failed or its file does not decode)
    };
    Status status = Status::SpeechFailed;
    ExportFiles files;
    QString message; ///< what was shown to the user (the success message or the failure)
    std::vector<RenderedSegment> segments; ///< a rendering as read: where each segment lies in the sound
    double seconds = 0;                    ///< a rendering as read: the length of the sound
    bool ok() const { return status == Status::Ok; }
};

/** Where an export is. */
enum class ExportStage { Speaking };

/**
 * The export of a text to sound files (speaktofile). The speech is written on a worker thread, so the
 * window and its timers go on meanwhile; the WAV, and for an MP3 export the MP3 encoded in process as the
 * speech comes, are written under temporary names beside the chosen files and take the chosen names only
 * when complete and checked.
 * Every result goes to the user through the prompter: the success message naming the files that
 * exist, or a warning with the reason. Lives on the window thread; one export at a time.
 */
class Exporter : public QObject {
    Q_OBJECT
public:
    Exporter(SpeechEngine& engine, Prompter& prompter, QObject* parent = nullptr);
    ~Exporter() override;

    /**
     * speaktofile: asks for the base name and the type in the save dialog (MP3 preselected) and starts
     * the export. Returns false when nothing was started: the dialog was cancelled (no message) or an
     * export is already running.
     */
    bool speaktofile(const ExportRequest& request);

    /** Starts an export to files without a dialog; false when an export is already running. */
    bool start(const ExportRequest& request, const ExportFiles& files);

    /** Cancels the running export; finished() follows with Cancelled. Does nothing when none runs. */
    void cancel();
    bool isBusy() const { return m_busy; }

    /** The file name the save dialog starts with: the last one it returned. */
    QString lastFileName() const { return m_lastFileName; }
    void setLastFileName(const QString& name) { m_lastFileName = name; }

    /** Runs start() and waits in a local event loop until it ends. For the command line and tests. */
    ExportOutcome run(const ExportRequest& request, const ExportFiles& files);

    /**
     * The most synthesizers an export speaks on at once (the setting ExportThreads): 0, the default, one per
     * hardware thread; 1 the engine alone, one sentence group after another.
     */
    void setSynthesizerCap(int cap);
    int synthesizers() const { return m_synthesizers; }

    /** The WAV's data bytes past which it is written as RF64 (SoundWriter::kWavDataLimit unless set; tests). */
    void setWavLimit(std::uint64_t bytes) { m_wavLimit = bytes; }

    /** A fault put into the MP3 encoder's output (Mp3Encoder::setOutputFault), for the tests of its checks. */
    void setMp3OutputFault(Mp3Encoder::OutputFault fault) { m_mp3Fault = std::move(fault); }

    /** The speech engines of renderings as read (the embedded voices unless set). */
    void setRenderEngines(ReadingRenderer::EngineFactory engines) { m_renderer = ReadingRenderer(std::move(engines)); }

Q_SIGNALS:
    /** The export began writing the files. */
    void stageChanged(lumora::ExportStage stage);
    /** The fraction of the speech written so far, 0 to 1, at most a hundred times per export. */
    void progressChanged(double fraction);
    /** The export ended; the message has been shown already. */
    void finished(const lumora::ExportOutcome& outcome);

private:
    struct Written {
        bool ok = false;
        QString error;
        QString mp3Error;
        RenderResult render;
    };
    Written write(const ExportRequest& request, const QString& wavPath, const QString& mp3Path);
    void speechDone(const Written& written);
    void removeTemporaries();
    void finish(ExportOutcome::Status status, const QString& message);
    void restoreVoice();
    void joinWorker();

    SpeechEngine& m_engine;
    Prompter& m_prompter;
    ReadingRenderer m_renderer;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_lastPercent{-1};
    std::uint64_t m_wavLimit;
    int m_synthesizers = 1;
    Mp3Encoder::OutputFault m_mp3Fault;
    bool m_busy = false;
    ExportFiles m_files;
    QString m_tempWav;
    QString m_tempMp3;
    std::vector<RenderedSegment> m_segments;
    double m_seconds = 0;
    QString m_lastFileName;
    int m_savedVoice = 0;
    int m_savedRate = 0;
    int m_savedVolume = 100;
};

} // namespace lumora
