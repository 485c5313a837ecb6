// The font dialog: it opens on the editor's font, and OK without a change changes nothing.
#include "editor/ui/appearancedialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace lumora;

namespace {

// Runs chooseFont, handing the open dialog to act (which ends it) and telling the font it opened on.
std::optional<EditorFont> choose(const EditorFont& initial, const std::function<void(QDialog*, QFontDialog*)>& act,
                                 QFont* openedOn)
{
    QtFontChooser chooser;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        auto* fonts = dialog->findChild<QFontDialog*>();
        ASSERT_NE(fonts, nullptr);
        *openedOn = fonts->currentFont();
        act(dialog, fonts);
    });
    poll.start();
    return chooser.chooseFont(initial);
}

void pressOk(QDialog* dialog)
{
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

} // namespace

TEST(FontChooser, OpensOnTheEditorsFontAndOkWithoutAChangeChangesNothing)
{
    // The application's list names a first family that may not be installed: the dialog shows the one used.
    EditorFont initial;
    initial.family = QStringLiteral("A family that is not installed");
    initial.pointSize = 14;
    const QString shownFamily = QFontInfo(QFont(initial.family)).family();

    QFont openedOn;
    EXPECT_EQ(choose(initial, [](QDialog* d, QFontDialog*) { pressOk(d); }, &openedOn), std::nullopt);
    EXPECT_EQ(openedOn.family(), shownFamily);
    EXPECT_EQ(openedOn.pointSize(), 14);
    EXPECT_FALSE(openedOn.bold());
    EXPECT_FALSE(openedOn.italic());

    // A change comes back.
    const std::optional<EditorFont> bigger = choose(
        initial,
        [](QDialog* d, QFontDialog* f) {
            QFont font = f->currentFont();
            font.setPointSize(20);
            f->setCurrentFont(font);
            pressOk(d);
        },
        &openedOn);
    ASSERT_TRUE(bigger.has_value());
    EXPECT_EQ(bigger->pointSize, 20);
    EXPECT_EQ(bigger->family, shownFamily);
}
