#include "export/ui/exportprogressdialog.h"

#include "export/texts.h"

namespace lumora {

ExportProgressDialog::ExportProgressDialog(Exporter& exporter, QWidget* parent)
    : QProgressDialog(parent), m_exporter(exporter)
{
    setObjectName(QStringLiteral("exportProgressDialog"));
    setWindowTitle(exporttexts::progressTitle());
    setCancelButtonText(exporttexts::cancelButton());
    setRange(0, 100);
    setAutoClose(false);
    setAutoReset(false);
    // Not modal: the window, its timers and the announcement go on while the file is written.
    setWindowModality(Qt::NonModal);
    // The dialog shows itself only when an export starts; its size is that of its one text, which does not
    // change.
    setLabelText(exporttexts::progressLabel());
    setFixedSize(sizeHint());
    reset();

    connect(this, &QProgressDialog::canceled, &m_exporter, &Exporter::cancel);
    connect(&m_exporter, &Exporter::stageChanged, this, [this](ExportStage) {
        // The MP3 is encoded as the speech comes: one stage, one progress.
        setLabelText(exporttexts::progressLabel());
        setRange(0, 100);
        setValue(0);
        show();
    });
    connect(&m_exporter, &Exporter::progressChanged, this,
            [this](double fraction) { setValue(static_cast<int>(fraction * 100.0)); });
    connect(&m_exporter, &Exporter::finished, this, [this] {
        reset();
        hide();
    });
}

} // namespace lumora
