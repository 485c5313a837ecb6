#include "editor/ui/findcontroller.h"

#include "support/scriptedprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lumora;
using test::ScriptedPrompter;

namespace {

// The find panel's controls beside an editor, in one window.
struct Panel {
    // Declared first because the widgets below take it as parent and are deleted with it. Members
    // are destroyed in reverse order, so the controller goes first, while its widgets and the
    // prompter still exist.
    QWidget window;
    QPlainTextEdit* memo = new QPlainTextEdit(&window);
    QLineEdit* Fedit = new QLineEdit(&window);
    QLineEdit* Redit = new QLineEdit(&window);
    QCheckBox* CheckBox4 = new QCheckBox(QStringLiteral("从顶部开始"), &window);
    QCheckBox* CheckBox3 = new QCheckBox(QStringLiteral("向上查找"), &window);
    QCheckBox* CheckBox2 = new QCheckBox(QStringLiteral("区分大小写"), &window);
    QCheckBox* CheckBox1 = new QCheckBox(QStringLiteral("全部"), &window);
    QToolButton* SpeedButton2 = new QToolButton(&window);
    QToolButton* SpeedButton3 = new QToolButton(&window);
    QToolButton* SpeedButton4 = new QToolButton(&window);
    ScriptedPrompter prompter;
    // The list is positional, and swapping two check boxes or two buttons would still compile, so
    // keep the order the controller expects.
    FindController controller{{memo, Fedit, Redit, CheckBox4, CheckBox3, CheckBox2, CheckBox1, SpeedButton2,
                               SpeedButton3, SpeedButton4},
                              prompter};

    explicit Panel(const QString& text)
    {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{memo, Fedit, Redit, CheckBox4, CheckBox3, CheckBox2,
                                                           CheckBox1, SpeedButton2, SpeedButton3, SpeedButton4})
            layout->addWidget(w);
        window.resize(400, 300);
        memo->setPlainText(text);
        // Shown, with events processed, so that the layout has given the editor its real size
        // before a test asks for the caret's rectangle.
        window.show();
        QApplication::processEvents();
    }
    QString selected() const { return memo->textCursor().selectedText(); }
    int selStart() const { return memo->textCursor().selectionStart(); }
};

} // namespace

// Positions are those of the editor's document, whose lines are blocks: a match lines below the caret is
// selected exactly, whole words see line starts and ends, and the caret is scrolled into view.
TEST(FindController, FindNextSelectsTheMatchInTheEditor)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("第%1行 通知 Cat's\n").arg(i);
    text += QStringLiteral("cats, cat\n末行");
    Panel p(text);
    p.Fedit->setText(QStringLiteral("CAT"));
    p.CheckBox1->setChecked(true);
    p.SpeedButton2->click();
    EXPECT_EQ(p.selected(), QStringLiteral("cat"));
    EXPECT_EQ(p.memo->textCursor().block().blockNumber(), 200);
    EXPECT_EQ(p.memo->textCursor().position(), text.indexOf(QStringLiteral("cats, cat")) + 9)
        << "the caret at the match's end";
    const QRect caret = p.memo->cursorRect();
    EXPECT_TRUE(p.memo->viewport()->rect().contains(caret.center())) << "the match is scrolled into view";

    p.SpeedButton2->click();
    EXPECT_EQ(p.prompter.texts(test::Box::Plain), QStringList{QStringLiteral("\"cat\" 没有找到。")});
    EXPECT_EQ(p.selected(), QStringLiteral("cat")) << "the selection stays";
}

TEST(FindController, ReplaceOnwardIsOneUndoStep)
{
    const QString text = QStringLiteral("通知 cat\nCat 乾隆\nx cat");
    Panel p(text);
    p.Fedit->setText(QStringLiteral("cat"));
    p.Redit->setText(QStringLiteral("猫"));
    p.CheckBox4->setChecked(true);
    p.SpeedButton4->click();
    EXPECT_EQ(p.memo->toPlainText(), QStringLiteral("通知 猫\n猫 乾隆\nx 猫"));
    EXPECT_FALSE(p.CheckBox4->isChecked());
    EXPECT_EQ(p.memo->textCursor().position(), p.memo->toPlainText().size()) << "behind the last replacement";
    EXPECT_EQ(p.prompter.texts(test::Box::Plain), QStringList{QStringLiteral("已替换 3 处。\n\"cat\" 没有找到。")});
    EXPECT_TRUE(p.memo->document()->isUndoAvailable());
    p.memo->undo();
    EXPECT_EQ(p.memo->toPlainText(), text) << "one undo takes the whole run back";
    EXPECT_FALSE(p.memo->isReadOnly());
}

TEST(FindController, ReplaceThenFindNextUpward)
{
    Panel p(QStringLiteral("cat cat cat"));
    p.Fedit->setText(QStringLiteral("cat"));
    p.Redit->setText(QStringLiteral("a cat"));
    p.CheckBox3->setChecked(true);
    QTextCursor c = p.memo->textCursor();
    // Selects the third cat, 8 to 11, as if it had just been found; the button replaces it and
    // then searches on.
    c.setPosition(8);
    c.setPosition(11, QTextCursor::KeepAnchor);
    p.memo->setTextCursor(c);
    p.SpeedButton3->click();
    EXPECT_EQ(p.memo->toPlainText(), QStringLiteral("cat cat a cat"));
    // The inserted text spans 8 to 13 and has a cat of its own at 10. Searching up from its end
    // would find that one; from its start, the next is at 4.
    EXPECT_EQ(p.selStart(), 4) << "upward from the start of the inserted text";
    EXPECT_EQ(p.selected(), QStringLiteral("cat"));
}

TEST(FindController, EmptySearchBoxButtonsDoNothing)
{
    Panel p(QStringLiteral("cat cat"));
    p.Redit->setText(QStringLiteral("dog"));
    p.CheckBox4->setChecked(true);
    for (QToolButton* b : {p.SpeedButton2, p.SpeedButton3, p.SpeedButton4})
        b->click();
    EXPECT_EQ(p.memo->toPlainText(), QStringLiteral("cat cat"));
    EXPECT_TRUE(p.CheckBox4->isChecked());
    EXPECT_TRUE(p.prompter.shown().empty());
    // setPlainText in Panel resets the undo history, so an available undo could only come from one
    // of the clicks.
    EXPECT_FALSE(p.memo->document()->isUndoAvailable());
}

// A long run answers its progress dialog: stopping it keeps the replacements made so far, one undo step,
// and gives the controls back. While it runs the text cannot change and no second run can start.
TEST(FindController, ReplaceOnwardStoppedFromItsProgressDialog)
{
    const QString text = QStringLiteral("cat ").repeated(2000);
    Panel p(text);
    p.Fedit->setText(QStringLiteral("cat"));
    p.Redit->setText(QStringLiteral("dog"));
    p.controller.find().setProgressInterval(0);
    bool readOnlyDuringRun = false;
    bool buttonsOffDuringRun = false;
    // The run lets events through at every match: the fifth time, the user presses the stop button.
    QTimer stopper;
    int ticks = 0;
    QObject::connect(&stopper, &QTimer::timeout, &p.window, [&] {
        if (++ticks != 5)
            return;
        // Sampled during the run, because the editor and buttons are usable again when click()
        // returns.
        readOnlyDuringRun = p.memo->isReadOnly();
        buttonsOffDuringRun = !p.SpeedButton2->isEnabled() && !p.SpeedButton4->isEnabled();
        ASSERT_NE(p.controller.progressDialog(), nullptr);
        p.controller.progressDialog()->cancel();
    });
    stopper.start(0);
    p.SpeedButton4->click();
    EXPECT_TRUE(readOnlyDuringRun);
    EXPECT_TRUE(buttonsOffDuringRun);
    const QString after = p.memo->toPlainText();
    const qsizetype dogs = after.count(QStringLiteral("dog"));
    EXPECT_GT(dogs, 0);
    EXPECT_LT(dogs, 2000) << "the run stopped before the end";
    EXPECT_EQ(dogs + after.count(QStringLiteral("cat")), 2000);
    EXPECT_EQ(p.selected(), QStringLiteral("cat")) << "the match it stopped at is selected";
    // cat and dog are equally long, so offsets do not shift: after 3 replacements the fourth word
    // still starts at 4 * 3 = 12.
    EXPECT_EQ(p.selStart(), 4 * dogs);
    EXPECT_TRUE(p.prompter.shown().empty());
    EXPECT_FALSE(p.memo->isReadOnly());
    EXPECT_TRUE(p.SpeedButton2->isEnabled() && p.SpeedButton3->isEnabled() && p.SpeedButton4->isEnabled());
    EXPECT_EQ(p.controller.progressDialog(), nullptr);
    p.memo->undo();
    EXPECT_EQ(p.memo->toPlainText(), text);
}
