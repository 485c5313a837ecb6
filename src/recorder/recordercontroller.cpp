/*
 * Records a sound input into Temp.wav in the data folder and takes it on to a saved file. The
 * engine's callback pushes sound into m_writer, while a write failure or a lost input comes back
 * as a queued call on this object's thread. The stop button, both of those failures and closing
 * the window all go through stopCore, which ends the input, finishes the file and opens it for
 * playing. offerSave then copies it to a WAV file or hands it to the encoder. m_state decides
 * which of these steps may run.
 */
#include "recorder/recordercontroller.h"

#include "common/folders.h"
#include "common/prompter.h"
#include "export/exportfiles.h"
#include "export/lamerunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace lumora {

using namespace recordingformat;

namespace {

double secondsOf(std::int64_t bytes) { return double(bytes) / double(kBytesPerSecond); }

// Copies from to a temporary file beside to, which then replaces to in one step.
bool copyInto(const QString& from, const QString& to, QString* error)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    // Saving onto the source itself counts as done. The existence test comes first because the
    // canonical path of a missing file is empty.
    if (target.exists() && source.canonicalFilePath() == target.canonicalFilePath())
        return true;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // Created in the target's own folder, so the final move stays within one file system. On every
    // early return its destructor deletes the partial copy.
    QTemporaryFile out(target.absoluteDir().filePath(QStringLiteral(".lumora-XXXXXX.wav")));
    if (!out.open()) {
        *error = out.errorString();
        return false;
    }
    QByteArray block;
    // Copies in blocks of 1 MiB, so a long recording is not held in memory.
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size()) {
            *error = out.errorString();
            return false;
        }
    }
    // read gives an empty block both at the end and on an error; only this test tells a full copy
    // from one cut short.
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        return false;
    }
    // Writes out what is still buffered, so that a full disk shows here and not after the target
    // has been replaced.
    if (!out.flush()) {
        *error = out.errorString();
        return false;
    }
    out.close();
    if (!exportfiles::moveIntoPlace(out.fileName(), to, error))
        return false;
    // Switched off only after the move has succeeded; until then a failure must still remove the
    // temporary file.
    out.setAutoRemove(false);
    return true;
}

} // namespace

RecorderController::RecorderController(AudioEngine& engine, Prompter& prompter, RecorderHooks hooks,
                                       QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_prompter(prompter),
      m_hooks(std::move(hooks)),
      m_tempPath(folders::dataFolder() + QStringLiteral("Temp.wav")),
      m_lame(std::make_unique<LameRunner>())
{
    m_fileName = folders::dataFolder() + QStringLiteral("Temp");
    connect(m_lame.get(), &LameRunner::finished, this, &RecorderController::encodeFinished);
}

RecorderController::~RecorderController()
{
    // The input is stopped before the writer is finished, because the recording callback pushes
    // into m_writer through a plain pointer.
    if (m_channel) {
        m_engine.stop(m_channel);
        m_channel = 0;
    }
    m_writer.finish();
    freeStream();
}

// Returns the message to show, or an empty string when the file was neither repaired nor failed to
// be.
QString RecorderController::repairLeftRecording()
{
    const RecordingFile::Repair r = RecordingFile::repair(m_tempPath);
    switch (r.status) {
    case RecordingFile::RepairStatus::Repaired: return recordertexts::repaired(secondsOf(r.dataBytes), m_tempPath);
    case RecordingFile::RepairStatus::Failed: return recordertexts::repairFailed(m_tempPath, r.errorText);
    default: return {};
    }
}

// --- inputs ---

void RecorderController::listInputs()
{
    m_inputs.clear();
    m_selected = -1;
    for (int i = 0;; ++i) {
        const QString name = m_engine.recordInputName(i);
        // Only a null name ends the list; an input with an empty name is still listed.
        if (name.isNull())
            break;
        m_inputs.append(name);
        RecordInputState input;
        // When several inputs are on, the last one wins, unless a monitor is found below.
        if (m_engine.recordInput(i, &input) && input.on)
            m_selected = i;
    }
    // The inputs are the sound server's sources: the one to record the computer's own sound with is the
    // monitor of the default output, whichever other inputs are on.
    const int monitor = m_engine.recordMonitorInput();
    if (monitor >= 0 && monitor < m_inputs.size())
        m_selected = monitor;
    // Goes through the change handler so that the other inputs are switched off too.
    ComboBox1Change(m_selected);
}

void RecorderController::ComboBox1Change(int index)
{
    // An index outside the list becomes -1, which leaves every input off.
    m_selected = index >= 0 && index < m_inputs.size() ? index : -1;
    // Switches inputs off until the engine refuses an index, which it must do past the last one
    // for this loop to end. At most one input is then on.
    for (int i = 0; m_engine.setRecordInputOn(i, false); ++i) {
    }
    if (m_selected >= 0)
        m_engine.setRecordInputOn(m_selected, true);
    Q_EMIT changed();
}

void RecorderController::TrackBar1Change(int position)
{
    m_levelCaption = recordertexts::levelCaption(position);
    if (m_selected >= 0)
        m_engine.setRecordInputVolume(m_selected, float(position) / 100.0f);
    // Emitted even when no input is selected, since the caption has changed anyway.
    Q_EMIT changed();
}

// --- recording ---

RecorderButtons RecorderController::buttons() const
{
    // Works on a copy, so the record button gets its own state back once the encoder is done.
    RecorderButtons b = m_buttons;
    // The encoder reads "Temp.wav": a new recording, which replaces it, waits until it is done.
    if (isEncoding())
        b.record = false;
    return b;
}

bool RecorderController::isEncoding() const { return m_lame->isRunning(); }

void RecorderController::bass_rec1Click()
{
    if (m_selected < 0 || m_state == RecorderState::Recording || isEncoding())
        return;
    startRecording();
}

void RecorderController::bass_rec2Click()
{
    if (m_hooks.readFromStart)
        m_hooks.readFromStart();
    bass_rec1Click();
}

void RecorderController::bass_rec3Click()
{
    // A hook may be unset, hence the tests. The music starts first, then the reading, and the
    // recording last.
    if (m_hooks.playMusic)
        m_hooks.playMusic();
    if (m_hooks.readFromStart)
        m_hooks.readFromStart();
    bass_rec1Click();
}

void RecorderController::startRecording()
{
    // Start discards the last recording and its playable stream.
    freeStream();
    m_state = RecorderState::Idle;

    // Called on the writer's or the audio thread; the stop runs on this one.
    auto onFailure = [this] { QMetaObject::invokeMethod(this, &RecorderController::recordingFailed, Qt::QueuedConnection); };
    // The writer is started before the input, as the first block may arrive as soon as recordStart
    // has opened the channel.
    if (!m_writer.start(m_tempPath, onFailure)) {
        m_prompter.error(recordertexts::cannotCreateFile(m_tempPath, m_writer.errorText()));
        Q_EMIT changed();
        return;
    }
    RecordingWriter* writer = &m_writer;
    auto onLost = [this] { QMetaObject::invokeMethod(this, &RecorderController::recordingLost, Qt::QueuedConnection); };
    m_channel = m_engine.recordStart(kSampleRate, kChannels, [writer, onLost](const void* data, std::size_t bytes) {
        // Null data is taken to mean that the input has gone; otherwise the writer's answer goes
        // back to the engine.
        if (!data) {
            onLost();
            return false;
        }
        return writer->push(data, bytes);
    });
    if (!m_channel) {
        // The writer is already running and has to be finished even though no sound reached it.
        m_writer.finish();
        m_prompter.error(recordertexts::cannotRecord());
        Q_EMIT changed();
        return;
    }
    m_state = RecorderState::Recording;
    m_micVisible = true;
    m_recSeconds = 0;
    m_clockRunning = true;
    // The flags are record, play and stop, in that order: only stop is left while recording.
    m_buttons = RecorderButtons{false, false, true};
    Q_EMIT changed();
}

void RecorderController::Timer1Timer()
{
    ++m_ticks;
    if (m_micVisible)
        m_micPicture = m_ticks % 2 == 0 ? 1 : 2;
    // Shows the seconds before counting on, so the first tick after a start shows 0 and leaves 1
    // for the next.
    m_statusText = recordertexts::clock(m_recSeconds);
    ++m_recSeconds;
    Q_EMIT changed();
}

// The order matters: the input ends first, then the writer finishes the file, and only then can
// the file be opened as a stream. An error in either later step is shown, but the stop still
// completes, so the state and the buttons leave recording.
RecordingWriter::Result RecorderController::stopCore()
{
    m_engine.stop(m_channel);
    m_channel = 0;
    const RecordingWriter::Result file = m_writer.finish();
    if (!file.patched)
        m_prompter.error(recordertexts::cannotFinishFile(m_tempPath, file.errorText));

    // The stream plays the file itself: the recording is never held in memory.
    m_stream = m_engine.createFileStream(m_tempPath);
    if (!m_stream)
        m_prompter.error(recordertexts::cannotCreateStream());

    m_state = RecorderState::Stopped;
    m_micVisible = false;
    m_recSeconds = 0;
    m_clockRunning = false;
    // Without a playable stream there is nothing to play; recording again must stay possible.
    m_buttons = RecorderButtons{true, m_stream != 0, false};
    Q_EMIT changed();
    return file;
}

void RecorderController::bass_stopClick()
{
    if (m_state != RecorderState::Recording)
        return;
    stopCore();
    offerSave();
}

void RecorderController::recordingFailed()
{
    // This call was queued, so the recording may have been stopped since, or a new one begun. The
    // state test drops it in the first case, and failed() in the second if the new writer is
    // working.
    if (m_state != RecorderState::Recording || !m_writer.failed())
        return;
    const RecordingWriter::Result file = stopCore();
    m_prompter.warning(recordertexts::stoppedEarly(file.error, file.errorText, secondsOf(file.dataBytes), m_tempPath));
    offerSave();
}

void RecorderController::recordingLost()
{
    // The call was queued from the audio thread, and the recording may have been stopped before it
    // arrived.
    if (m_state != RecorderState::Recording)
        return;
    const RecordingWriter::Result file = stopCore();
    m_prompter.warning(recordertexts::inputLost(secondsOf(file.dataBytes), m_tempPath));
    offerSave();
}

void RecorderController::offerSave()
{
    QString filter;
    const QString name = m_prompter.saveFileNameAndFilter(recordertexts::saveCaption(), m_lastSaveName,
                                                           exportfiles::saveFilter(), &filter);
    // Cancelling leaves Temp.wav and its stream as they are, so the recording can still be played.
    if (name.isEmpty())
        return;
    // Offered as the suggested name the next time.
    m_lastSaveName = name;
    const ExportFiles files = exportfiles::forBaseName(name, exportfiles::kindOfFilter(filter));
    if (files.kind == ExportKind::Mp3) {
        m_fileName = files.mp3Path;
        // The encoder finishes later, so encodeFinished needs the path kept here for its message.
        m_mp3Path = files.mp3Path;
        m_statusText = recordertexts::encoding(files.mp3Path);
        Q_EMIT changed();
        m_lame->start(m_tempPath, files.mp3Path);
        // Emitted again because the record button depends on whether the encoder is running.
        Q_EMIT changed();
        return;
    }
    m_fileName = files.wavPath;
    Q_EMIT changed();
    saveWav(files.wavPath);
}

void RecorderController::saveWav(const QString& path)
{
    QString why;
    // A copy and not a move, since m_stream plays Temp.wav itself.
    if (!copyInto(m_tempPath, path, &why)) {
        m_prompter.error(recordertexts::copyFailed(path, why));
        return;
    }
    m_prompter.information(recordertexts::saved(path));
}

void RecorderController::encodeFinished(const LameResult& result)
{
    m_statusText.clear();
    Q_EMIT changed();
    if (result.ok())
        m_prompter.information(recordertexts::saved(m_mp3Path));
    else
        m_prompter.warning(recordertexts::mp3Failed(m_mp3Path, result.detail, m_tempPath));
    // Emitted last, once the message call has returned.
    Q_EMIT encodingFinished(result.ok());
}

void RecorderController::bass_playClick()
{
    if (m_stream)
        m_engine.play(m_stream, true);
}

void RecorderController::FormShow()
{
    // A window shown again while it records (restored from the task bar) keeps its stop button.
    if (m_state == RecorderState::Recording)
        return;
    // The record button is left as it was.
    m_buttons.stop = false;
    m_buttons.play = false;
    Q_EMIT changed();
}

void RecorderController::FormClose()
{
    if (m_state == RecorderState::Recording) {
        // A recording is never left running behind a hidden window, nor thrown away without asking.
        stopCore();
        // Declining deletes nothing: Temp.wav stays until a new recording replaces it.
        if (m_prompter.confirm(recordertexts::keepQuestion()))
            offerSave();
    }
    // Comes after the save has been offered. An encoding begun there carries on, as only the
    // stream, the state and the buttons are reset.
    freeStream();
    m_state = RecorderState::Idle;
    m_buttons.play = false;
    m_buttons.stop = false;
    Q_EMIT changed();
}

void RecorderController::freeStream()
{
    if (m_stream) {
        m_engine.stop(m_stream);
        m_engine.freeStream(m_stream);
        // Zeroed so that a repeated call does nothing; starting, closing and the destructor all
        // come through here.
        m_stream = 0;
    }
}

} // namespace lumora
