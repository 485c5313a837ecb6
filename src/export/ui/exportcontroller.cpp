#include "export/ui/exportcontroller.h"

#include "common/ui/memotext.h"
#include "export/exportformats.h"
#include "export/ui/exportprogressdialog.h"
#include "voices/ui/voicelists.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>

namespace lumora {

ExportController::ExportController(SpeechEngine& engine, Prompter& prompter, ExportControls controls,
                                   ExportHooks hooks, QWidget* window)
    : m_c(std::move(controls)),
      m_hooks(std::move(hooks)),
      m_engine(engine),
      m_exporter(std::make_unique<Exporter>(engine, prompter))
{
    m_dialog = new ExportProgressDialog(*m_exporter, window);
    if (m_c.formats) {
        m_c.formats->clear();
        m_c.formats->addItems(exportformat::names());
        m_c.formats->setCurrentIndex(exportformat::kDefaultIndex);
    }
    connect(m_exporter.get(), &Exporter::finished, this, &ExportController::exportFinished);
    // A reading that ends while the export runs enables its controls, SB_outwav among them: the export
    // commands stay off until the export is over.
    for (QAction* action : m_c.actions) {
        connect(action, &QAction::changed, this, [this, action] {
            if (!m_switching && m_exporter->isBusy() && action->isEnabled())
                action->setEnabled(false);
        });
    }
}

ExportController::~ExportController()
{
    // The progress dialog watches the exporter: it goes first. A running export is cancelled and its
    // thread joined when the exporter goes.
    delete m_dialog.data();
}

void ExportController::SB_outwavClick()
{
    if (m_c.memo)
        exportText(memotext::withLineEnds(memotext::rawText(m_c.memo->document())));
}

void ExportController::WAV1Click() { SB_outwavClick(); }

void ExportController::N14Click()
{
    if (m_c.memo)
        exportText(memotext::withLineEnds(memotext::selectedText(m_c.memo->textCursor())));
}

void ExportController::asReadClick()
{
    if (m_c.memo)
        exportText(memotext::withLineEnds(memotext::rawText(m_c.memo->document())), true);
}

void ExportController::setFormatIndex(int index)
{
    if (m_c.formats)
        m_c.formats->setCurrentIndex(exportformat::validIndex(index));
}

int ExportController::formatIndex() const
{
    return m_c.formats ? exportformat::validIndex(m_c.formats->currentIndex()) : exportformat::kDefaultIndex;
}

void ExportController::exportText(const QString& text, bool asRead)
{
    // Stopping the reading lets the window's events run; a second click meanwhile is not a second export.
    if (m_starting || m_exporter->isBusy())
        return;
    m_starting = true;
    // One voice serves the reading and the export: the reading ends before the export takes it.
    if (m_hooks.stopReading)
        m_hooks.stopReading();
    ExportRequest request;
    request.text = text;
    request.voiceIndex = m_c.voiceBox ? voicelists::currentVoice(m_c.voiceBox) : 0;
    request.rate = m_c.rate ? m_c.rate->value() : 0;
    request.formatIndex = formatIndex();
    if (asRead) {
        // As a reading command reads: the volume slider's volume is the engine's.
        request.asRead = true;
        request.render.volume = m_engine.volume();
        if (m_hooks.readingSettings)
            request.render.reading = m_hooks.readingSettings();
        if (m_hooks.music)
            request.render.music = m_hooks.music();
    }
    const bool started = m_exporter->speaktofile(request);
    m_starting = false;
    // An export that failed at once has finished already and must not leave the commands disabled.
    if (started && m_exporter->isBusy())
        setActionsEnabled(false);
}

void ExportController::setActionsEnabled(bool enabled)
{
    m_switching = true;
    const bool reading = enabled && m_hooks.readingRunning && m_hooks.readingRunning();
    for (QAction* action : m_c.actions)
        action->setEnabled(enabled && !(reading && m_c.readingActions.contains(action)));
    m_switching = false;
}

void ExportController::exportFinished() { setActionsEnabled(true); }

} // namespace lumora
