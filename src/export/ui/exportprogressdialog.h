#pragma once

#include "export/exporter.h"

#include <QProgressDialog>

namespace lumora {

/**
 * The progress of an export: shown (not modal, so the window stays usable) while an export runs,
 * with the share of the speech written and a cancel button that cancels the export; hidden when the
 * export ends.
 */
class ExportProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    explicit ExportProgressDialog(Exporter& exporter, QWidget* parent = nullptr);

private:
    Exporter& m_exporter;
};

} // namespace lumora
