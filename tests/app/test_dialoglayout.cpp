// Every window of the program on a narrow screen (1366×768, at the scale factor ctest gives: 1, 1.25, 1.5 or 2),
// at its default size and, where it can be resized, grown to the screen and shrunk to its minimum:
// nothing visible lies partly outside its parent, no text is cut, no tab bar needs scroll arrows,
// and every column is as wide as its caption.
#include "app/ui/infowindows.h"
#include "app/ui/tf_about.h"
#include "app/ui/tf_speaker.h"
#include "app/ui/tftelltime.h"
#include "timed/ui/playoutcontroller.h"
#include "timed/ui/tfplayout.h"
#include "app/ui/tfaddbiaodian.h"
#include "app/ui/tfdelaytime.h"
#include "editor/ui/markcommands.h"
#include "editor/ui/tfadddraft.h"
#include "editor/ui/tfdateformat.h"
#include "editor/ui/tfinsertrate.h"
#include "export/ui/exportcontroller.h"
#include "recorder/ui/tfrecunit1.h"
#include "storage/datamodule.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/windowservices.h"
#include "timed/scheduledtask.h"
#include "timed/ui/tf_sch.h"
#include "timed/ui/tf_shutprompt.h"
#include "timed/ui/timedcontroller.h"
#include "voices/ui/tfttsinstall.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace lumora;

namespace {

// The class name is added so that a widget without an object name can still be recognised in a
// failure message.
QString nameOf(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QStringLiteral("(unnamed)");
    return name + QLatin1Char(' ') + QString::fromLatin1(w->metaObject()->className());
}

// Climbs from the widget towards top and puts each ancestor in front, so the path reads from the
// outside in. Top itself is left out, since the message already names the window.
QString pathOf(const QWidget* w, const QWidget* top)
{
    QStringList names;
    for (const QWidget* p = w; p && p != top; p = p->parentWidget())
        names.prepend(nameOf(p));
    return names.join(QStringLiteral(" > "));
}

void settle()
{
    // Handling one event can post others, as when a layout that is recalculated resizes its
    // children. Several rounds let such chains run out before anything is measured.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A widget in the scrolled contents of a scroll area may lie outside the visible part: it is scrolled to.
bool inScrolledContents(const QWidget* w)
{
    // Looks for an ancestor that is the viewport of a scroll area. The viewport itself and the
    // area's scroll bars are not below the viewport, so they still have to lie inside their
    // parents.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return true;
        // A scroll area beyond the widget's own window does not scroll it, so the climb ends here.
        if (p->isWindow())
            break;
    }
    return false;
}

// A widget whose text is cut when it is narrower or lower than its smallest size.
bool showsAWholeText(const QWidget* w)
{
    // A wrapped label can continue on further lines, so its smallest size says little about cut
    // text, and a label with a pixmap shows no text.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull();
    // Buttons placed directly in a tab bar are left out; problemsNow() judges tab bars by a check
    // of their own.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return !button->text().isEmpty() && !qobject_cast<const QTabBar*>(w->parentWidget());
    return false;
}

/** What is wrong with the visible part of top as it is laid out now; empty when nothing is. */
QStringList problemsNow(QWidget* top)
{
    // Geometry is read below, so pending layout work must be finished first.
    settle();
    QStringList problems;
    const auto children = top->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // The recursive search also finds dialogs owned by top and the widgets inside them; these
        // belong to other windows and are skipped. Widgets on tab pages that are not current are
        // skipped as hidden, which is why problemsOnEveryPage() has to turn the pages.
        if (w->isWindow() || w->window() != top || !w->isVisibleTo(top))
            continue;
        const QWidget* parent = w->parentWidget();
        // Both rectangles are in the parent's coordinates. A child at x 90 with width 20 in a
        // parent 100 wide is reported; one that ends exactly at the edge is not.
        if (!inScrolledContents(w) && !parent->rect().contains(w->geometry()))
            problems << pathOf(w, top) + QStringLiteral(": lies partly outside its parent (%1,%2 %3×%4 in %5×%6)")
                                             .arg(w->x())
                                             .arg(w->y())
                                             .arg(w->width())
                                             .arg(w->height())
                                             .arg(parent->width())
                                             .arg(parent->height());
        if (showsAWholeText(w)) {
            // Layouts normally respect this hint, but a fixed or maximum size set on a widget
            // overrides it. A button 60 wide whose hint is 72 is reported as cut.
            const QSize least = w->minimumSizeHint();
            if (w->width() < least.width() || w->height() < least.height())
                problems << pathOf(w, top) + QStringLiteral(": its text is cut (%1×%2, needs %3×%4)")
                                                 .arg(w->width())
                                                 .arg(w->height())
                                                 .arg(least.width())
                                                 .arg(least.height());
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            const QTabBar* bar = tabs->tabBar();
            bool arrows = false;
            // The scroll arrows are tool buttons inside the tab bar and may exist while hidden, so
            // their visibility counts, not their presence.
            for (const QToolButton* b : bar->findChildren<QToolButton*>())
                arrows = arrows || b->isVisibleTo(top);
            // The width is compared as well, so captions that need more room than the tab widget
            // has are reported even when no arrows appear.
            if (arrows || bar->sizeHint().width() > tabs->width())
                problems << pathOf(w, top) + QStringLiteral(": the tab captions need %1 px of %2 (scroll arrows %3)")
                                                 .arg(bar->sizeHint().width())
                                                 .arg(tabs->width())
                                                 .arg(arrows ? QStringLiteral("shown") : QStringLiteral("hidden"));
        }
        // A header without a model has no captions to ask for, and headerData() below would be
        // called on a null pointer.
        if (auto* header = qobject_cast<QHeaderView*>(w); header && header->orientation() == Qt::Horizontal &&
                                                           header->model()) {
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                // A hidden section has size 0 and would be reported as too narrow.
                if (header->isSectionHidden(section))
                    continue;
                const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
                // The style's margin applies on both sides: a caption 48 px wide with a margin of
                // 4 needs 56.
                const int needed = header->fontMetrics().horizontalAdvance(caption) + 2 * margin;
                if (header->sectionSize(section) < needed)
                    problems << pathOf(w, top) + QStringLiteral(": column \"%1\" is %2 px, its caption needs %3")
                                                     .arg(caption)
                                                     .arg(header->sectionSize(section))
                                                     .arg(needed);
            }
        }
    }
    return problems;
}

/** problemsNow on every page of every tab widget of top, each page made current in turn. */
QStringList problemsOnEveryPage(QWidget* top, const QString& when)
{
    QStringList problems;
    auto prefixed = [&](const QStringList& found, const QString& page) {
        for (const QString& p : found)
            problems << when + page + QStringLiteral(": ") + p;
    };
    QList<QTabWidget*> tabWidgets = top->findChildren<QTabWidget*>();
    // Tab widgets in dialogs owned by top are dropped; turning their pages would change nothing
    // that is measured in this window.
    tabWidgets.removeIf([top](const QTabWidget* tabs) { return tabs->window() != top; });
    // Without tabs one pass is enough. With tabs, the widgets outside them are measured again on
    // each page, so one problem there can be listed under several page names.
    if (tabWidgets.isEmpty())
        prefixed(problemsNow(top), QString());
    // Each tab widget is turned while the others stay on their current page, so combinations of
    // pages are not tried.
    for (QTabWidget* tabs : tabWidgets) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            prefixed(problemsNow(top), QStringLiteral(" [") + tabs->tabText(i) + QLatin1Char(']'));
        }
        // Puts back the page that was shown, so the next size is measured from the same starting
        // state.
        tabs->setCurrentIndex(current);
    }
    return problems;
}

// The logical pixels a window whole on its screen may seem to stand out by. At a fractional scale the
// toolkit rounds the screen's area, the window's size and each frame margin to logical pixels of their own,
// so a window that fills its screen to the device pixel may measure one logical pixel more than the area.
int roundingSlack(const QWidget* w)
{
    // Scales 1 and 2 give 0, so the fit must be exact; 1.25 and 1.5 give 1.
    const qreal ratio = w->devicePixelRatioF();
    return ratio == std::floor(ratio) ? 0 : 1;
}

// One window under test. The function gets the shared main window and returns the window to
// measure; the test shows and hides the result but never deletes it, so something else must own
// it.
struct WindowCase {
    const char* name;
    bool resizable; ///< its content can grow (a grid, a list, an editor)
    std::function<QWidget*(Tf_speaker&)> open;
};

// GoogleTest finds this by argument lookup and prints the name in its messages; without it the
// parameter would appear as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// Builds one data folder, database, prompter and main window for a whole suite. The tests of a
// suite share these objects, so whatever a test changes in them is still there for the next one.
class DialogLayout : public testing::TestWithParam<WindowCase> {
protected:
    static void SetUpTestSuite()
    {
        // The drafts grid and the pause grid show their captions over the delivered rows.
        folder = new test::TempDataFolder();
        // The database and the prompter have to exist before the main window, which receives both
        // through its services.
        dm = new TDM();
        ASSERT_TRUE(dm->open(folder->databasePath())) << dm->lastError().toStdString();
        prompter = new test::ScriptedPrompter();
        window = makeMainWindow();
        window->show();
        settle();
    }
    static Tf_speaker* makeMainWindow() { return new Tf_speaker(test::windowServices(dm, prompter)); }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: the window goes before the database module and prompter it
        // was given, and the folder goes last because the database file lies in it.
        delete window;
        delete prompter;
        delete dm;
        delete folder;
    }

    static inline test::TempDataFolder* folder = nullptr;
    static inline TDM* dm = nullptr;
    static inline test::ScriptedPrompter* prompter = nullptr;
    static inline Tf_speaker* window = nullptr;
};

// Checks the premise of the other tests. At scale 1.25 the screen must measure 1093×614 logical
// pixels (1366 / 1.25 = 1092.8 and 768 / 1.25 = 614.4, rounded).
TEST(Screen, IsTheNarrowScreenAtTheScaleOfTheRun)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    EXPECT_EQ(screen->geometry().size(), QSize(qRound(1366 / scale), qRound(768 / scale)));
    EXPECT_DOUBLE_EQ(screen->devicePixelRatio(), scale);
}

TEST_P(DialogLayout, FitsItsScreenAtEverySize)
{
    const WindowCase& c = GetParam();
    // Some windows are made only when this is called, others exist already; either way the window
    // is shown below before it is measured.
    QWidget* w = c.open(*window);
    ASSERT_TRUE(w);
    w->show();
    w->raise();
    settle();
    const QRect area = w->screen()->availableGeometry();
    // The room for the window's contents: the screen's free area less the window frame.
    const QSize room = area.size() - (w->frameGeometry().size() - w->geometry().size());

    // Measured before any resize, while the window still has the size it opened with.
    QStringList problems = problemsOnEveryPage(w, QStringLiteral("default size"));
    EXPECT_LE(w->width(), room.width() + roundingSlack(w)) << c.name << " at its default size";
    EXPECT_LE(w->height(), room.height() + roundingSlack(w)) << c.name << " at its default size";

    // A window of fixed size has equal minimum and maximum sizes. The result must agree with the
    // table, so a window that changes its kind fails here until its entry is changed too.
    const bool resizable = w->minimumSize() != w->maximumSize();
    EXPECT_EQ(resizable, c.resizable) << c.name << (c.resizable ? " cannot be resized" : " can be resized") << " (from "
                                      << w->minimumWidth() << "×" << w->minimumHeight() << " to " << w->maximumWidth()
                                      << "×" << w->maximumHeight() << ")";
    if (resizable) {
        // resize() sets the size without the frame, hence the room and not the whole free area.
        w->resize(room);
        settle();
        EXPECT_EQ(w->size(), room) << c.name << " grows to the screen";
        problems << problemsOnEveryPage(w, QStringLiteral("grown"));

        // Takes the larger value in each direction: a set minimum of 300×200 and a layout hint of
        // 280×240 give 300×240.
        const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
        EXPECT_LE(least.width(), room.width()) << c.name << "'s smallest size fits the screen";
        EXPECT_LE(least.height(), room.height()) << c.name << "'s smallest size fits the screen";
        w->resize(least);
        settle();
        problems << problemsOnEveryPage(w, QStringLiteral("shrunk"));
    }
    // Hidden before the next case, since the window outlives this test.
    w->hide();
    // The findings of all sizes and pages are collected and reported together, so one run shows
    // everything that is wrong with a window.
    EXPECT_TRUE(problems.isEmpty()) << c.name << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
}

const WindowCase kWindows[] = {
    {"settings", true, [](Tf_speaker& m) -> QWidget* { return m.settingsDialog(); }},
    {"pauseSymbol", false, [](Tf_speaker& m) -> QWidget* { return m.settingsDialog()->addDialog(); }},
    {"drafts", true, [](Tf_speaker& m) -> QWidget* { return m.draftsDialog(); }},
    {"dateFormat", false, [](Tf_speaker& m) -> QWidget* { return m.marks().dateDialog(); }},
    {"rate", false, [](Tf_speaker& m) -> QWidget* { return m.marks().rateDialog(); }},
    {"schedule", false, [](Tf_speaker& m) -> QWidget* { return &m.timed().scheduleDialog(); }},
    {"shutdownWarning", false,
     [](Tf_speaker& m) -> QWidget* {
         auto* prompt = new Tf_shutprompt(&m);
         prompt->showNotice(ScheduledTask::warningText(QStringLiteral("23:30:00")));
         return prompt;
     }},
    {"recorder", true, [](Tf_speaker& m) -> QWidget* { return m.recorder(); }},
    {"voiceInformation", true, [](Tf_speaker& m) -> QWidget* { return m.info().openVoiceInformation(); }},
    {"about", false, [](Tf_speaker& m) -> QWidget* { return &m.info().about(); }},
    {"exportProgress", false, [](Tf_speaker& m) -> QWidget* { return &m.exports().progressDialog(); }},
    {"playout", true,
     [](Tf_speaker& m) -> QWidget* {
         m.playout().showWindow();
         return m.playout().window();
     }},
    {"announcementTime", false, [](Tf_speaker& m) -> QWidget* { return m.settingsDialog()->timeDialog(); }},
    {"mainWindow", true, [](Tf_speaker& m) -> QWidget* { return &m; }},
};

using MainWindowPlacement = DialogLayout;

// The alias gives these tests a suite name of their own, so the shared objects are set up and torn
// down separately for them.
TEST_F(MainWindowPlacement, RestoredFromALargerScreenIsWholeOnThisOneFrameIncluded)
{
    // Saved maximised or not on a larger screen, above and left of this one's corner.
    for (const char* maximised : {"0", "1"}) {
        SCOPED_TRACE(maximised);
        // Written before the window is made, so that the new window finds this geometry when it
        // restores itself. Both the corner and the size lie outside the screen.
        folder->writeSettings(QByteArray("[Window]\r\nGeometry=-40,-30,2000,1200\r\nMaximized=") + maximised + "\r\n");
        // A second main window beside the shared one, deleted at the end of each round.
        std::unique_ptr<Tf_speaker> restored(makeMainWindow());
        restored->show();
        settle();
        EXPECT_EQ(restored->isMaximized(), maximised[0] == '1');
        const QRect area = restored->screen()->availableGeometry();
        // The outer rectangle counts, because a frame pushed off the screen would take the title
        // bar with it.
        const QRect outer = restored->frameGeometry();
        const int slack = roundingSlack(restored.get());
        EXPECT_GE(outer.left(), area.left() - slack);
        EXPECT_GE(outer.top(), area.top() - slack);
        EXPECT_LE(outer.right(), area.right() + slack);
        EXPECT_LE(outer.bottom(), area.bottom() + slack);
        // Leaving the maximised state reveals the normal geometry kept behind it, which has to fit
        // as well. In the round that is not maximised this changes nothing.
        restored->setWindowState(Qt::WindowNoState);
        settle();
        const QRect normal = restored->frameGeometry();
        EXPECT_TRUE(area.adjusted(-slack, -slack, slack, slack).contains(normal))
            << "un-maximised at " << normal.x() << "," << normal.y() << " " << normal.width() << "×" << normal.height();
        // Keeps a window that was merely made small from passing: on an area 1366 wide it must be
        // wider than 1229.
        EXPECT_GT(normal.width(), area.width() * 9 / 10) << "as large as the screen allows";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, DialogLayout, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

} // namespace
