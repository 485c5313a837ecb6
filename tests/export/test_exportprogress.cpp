// The export's progress dialog: shown while an export runs, its cancel button cancels it, hidden at
// the end; the window's event loop runs meanwhile.
#include "export/ui/exportprogressdialog.h"
#include "exporttestsupport.h"
#include "filewritingengine.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Runs two exports in turn through one exporter and one dialog: the first is cancelled by a click
// made inside a progress signal, the second runs to its end. Visibility is sampled in signal
// handlers because run() returns only once there is an outcome.
TEST(ExportProgressDialog, ShowsProgressAndCancels)
{
    QTemporaryDir dir;
    FileWritingEngine engine;
    engine.setChunkDelay(std::chrono::milliseconds(5));
    ExportPrompter prompter;
    Exporter exporter(engine, prompter);
    ExportProgressDialog dialog(exporter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());

    int highest = 0;
    bool shownWhileRunning = false;
    QObject::connect(&exporter, &Exporter::progressChanged, [&](double) {
        shownWhileRunning = dialog.isVisible();
        // Taken before the click, so the reading that triggers it counts: 10, 20, 30 leaves 30,
        // within the 30 to 99 accepted below.
        highest = std::max(highest, dialog.value());
        if (dialog.value() >= 30) {
            // The search gives no object name, so a second push button in the dialog could be the
            // one clicked.
            if (auto* cancel = dialog.findChild<QPushButton*>())
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    const ExportOutcome outcome = exporter.run({QString(2000, QLatin1Char('a')), 0, 0, 24},
                                               exportfiles::forBaseName(dir.filePath(QStringLiteral("p")), ExportKind::Wav));
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Cancelled);
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_GE(highest, 30);
    EXPECT_LT(highest, 100);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    // A later export shows it again and it goes when the export is done.
    engine.setChunkDelay(std::chrono::milliseconds(0));
    bool shownAgain = false;
    // Each stage overwrites the flag, so the last stage signalled decides.
    QObject::connect(&exporter, &Exporter::stageChanged, [&](ExportStage) { shownAgain = dialog.isVisible(); });
    // The null receiver drops every connection to this signal, not just the cancelling lambda,
    // which would otherwise click again.
    QObject::disconnect(&exporter, &Exporter::progressChanged, nullptr, nullptr);
    const ExportOutcome done = exporter.run({QStringLiteral("ab"), 0, 0, 24},
                                            exportfiles::forBaseName(dir.filePath(QStringLiteral("q")), ExportKind::Wav));
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(shownAgain);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
