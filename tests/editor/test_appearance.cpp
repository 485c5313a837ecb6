// The appearance and edit commands on a real editor, with the font and colour dialogs scripted and a
// real settings file in a temporary data folder.
#include "settings/settingsfile.h"
#include "editor/appearance.h"
#include "editor/qtprint.h"
#include "editor/ui/editcommands.h"
#include "editor/ui/memoview.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <optional>

using namespace lumora;
using namespace lumora::test;

namespace {

// Stands in for the font dialog: an empty answer is a cancel, and an answer stays in force until a
// test sets another. The font passed in is kept in given, so a test can check what the dialog
// would have opened with.
struct ScriptedFonts : FontChooser {
    std::optional<EditorFont> chooseFont(const EditorFont& initial) override
    {
        given = initial;
        return answer;
    }
    std::optional<EditorFont> answer;
    std::optional<EditorFont> given;
};

// The interface returns a plain number with no value for a cancel, so a cancel gives back the
// colour it was handed.
struct ScriptedColours : ColourChooser {
    quint32 chooseColour(quint32 initial) override
    {
        given = initial;
        return answer.value_or(initial);
    }
    std::optional<quint32> answer; // nothing: cancelled
    std::optional<quint32> given;
};

class Appearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_memo.resize(400, 300);
        EditorFont start;
        start.family = QStringLiteral("WenQuanYi Micro Hei");
        start.pointSize = 12;
        start.colour = 0xFFFFFF;
        m_view.setEditorFont(start);
        // Colours are 0x00BBGGRR: blue 0x80, green 0x80, red 0.
        m_view.setBackground(0x808000); // clTeal
    }

    // The fallback text tells a key that was never written from one written empty.
    QString memoKey(const char* key) const
    {
        return m_settings.readText(QStringLiteral("Memo"), QString::fromLatin1(key), QStringLiteral("(missing)"));
    }

    // Members are constructed in the order declared. The settings, the view and the controller are
    // built from members above them, so moving one up would hand it objects that do not exist yet.
    TempDataFolder m_home{false};
    SettingsFile m_settings{m_home.settingsPath()};
    QPlainTextEdit m_memo;
    QAction m_left;
    QAction m_centre;
    QAction m_right;
    MemoView m_view{&m_memo, &m_left, &m_centre, &m_right};
    ScriptedPrompter m_prompter;
    ScriptedFonts m_fonts;
    ScriptedColours m_colours;
    AppearanceController m_controller{m_view, m_settings, m_prompter, m_fonts, m_colours};
};

// The cases run in order on one editor and each starts from what the one before left, so the last
// cancel expects the odd font and not the start font. All four keys are checked after every case,
// because a cancel writes them too.
TEST_F(Appearance, FontKeysWrittenOnOkAndOnCancel)
{
    struct Case {
        const char* name;
        std::optional<EditorFont> answer;
        EditorFont after;
        const char* fontcolor;
        const char* fontsize;
        const char* FontStyle;
    };
    const EditorFont start = m_view.editorFont();
    EditorFont chosen{QStringLiteral("Noto Sans CJK SC"), 20, FontStyle{true, true, false, false}, 0x0000FF};
    EditorFont odd{QStringLiteral("WenQuanYi Micro Hei"), 9, FontStyle{false, false, true, true}, 0x123456};
    const Case cases[] = {
        {"cancelled: unchanged, written again", std::nullopt, start, "clWhite", "12", "[]"},
        {"named colour and two styles", chosen, chosen, "clRed", "20", "[fsBold,fsItalic]"},
        {"other colour as hexadecimal", odd, odd, "$00123456", "9", "[fsUnderline,fsStrikeOut]"},
        {"cancelled after a change keeps it", std::nullopt, odd, "$00123456", "9", "[fsUnderline,fsStrikeOut]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditorFont before = m_view.editorFont();
        m_fonts.answer = c.answer;
        m_controller.N23Click();
        EXPECT_EQ(m_fonts.given->pointSize, before.pointSize);
        EXPECT_EQ(m_fonts.given->colour, before.colour);
        const EditorFont now = m_view.editorFont();
        EXPECT_EQ(now.pointSize, c.after.pointSize);
        EXPECT_EQ(now.style, c.after.style);
        EXPECT_EQ(now.colour, c.after.colour);
        EXPECT_EQ(memoKey("fontcolor"), QLatin1String(c.fontcolor));
        EXPECT_EQ(memoKey("fontsize"), QLatin1String(c.fontsize));
        EXPECT_EQ(memoKey("fontname"), now.family);
        EXPECT_EQ(memoKey("FontStyle"), QLatin1String(c.FontStyle));
    }
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(Appearance, BackgroundColour)
{
    m_controller.N25Click(); // cancelled: written again as it is
    EXPECT_EQ(*m_colours.given, 0x808000u);
    EXPECT_EQ(memoKey("memocolor"), QStringLiteral("clTeal"));
    EXPECT_EQ(m_view.background(), 0x808000u);

    m_colours.answer = 0xFF0000; // blue in 0x00BBGGRR
    m_controller.N25Click();
    EXPECT_EQ(memoKey("memocolor"), QStringLiteral("clBlue"));
    EXPECT_EQ(m_memo.palette().color(QPalette::Base), QColor(Qt::blue));

    m_colours.answer = 0x123456;
    m_controller.N25Click();
    EXPECT_EQ(memoKey("memocolor"), QStringLiteral("$00123456"));
    // The low byte is red: 0x123456 is blue 0x12, green 0x34 and red 0x56, while QColor takes red
    // first.
    EXPECT_EQ(m_memo.palette().color(QPalette::Base), QColor(0x56, 0x34, 0x12));
}

TEST_F(Appearance, WriteFailureIsShownAndStopsTheWrites)
{
    // A folder where the settings file should be: no write can succeed.
    ASSERT_TRUE(QDir().mkpath(m_home.settingsPath()));
    m_controller.N23Click();
    EXPECT_EQ(m_prompter.texts(test::Box::Error),
              QStringList{QStringLiteral("Unable to write to ") + m_home.settingsPath()});
    m_prompter.clear();
    m_controller.N25Click();
    EXPECT_EQ(m_prompter.texts(test::Box::Error).size(), 1);
}

TEST_F(Appearance, AlignmentSelectsAllAndMovesTheChecks)
{
    m_memo.setPlainText(QStringLiteral("短\n第二行"));
    m_memo.show();
    struct Case {
        const char* name;
        void (AppearanceController::*command)();
        Alignment alignment;
        bool left, centre, right;
    };
    // Left comes last because it is already in force at the start: run after right, it has
    // something to change.
    const Case cases[] = {
        {"centre", &AppearanceController::N28Click, Alignment::Centre, false, true, false},
        {"right", &AppearanceController::N29Click, Alignment::Right, false, false, true},
        {"left", &AppearanceController::N27Click, Alignment::Left, true, false, false},
    };
    EXPECT_TRUE(m_left.isChecked()) << "left is checked at start";
    const int leftX = m_memo.cursorRect(QTextCursor(m_memo.document())).x();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the selection left by the case before, so the check below shows that the command
        // itself selects the text.
        m_memo.moveCursor(QTextCursor::End);
        (m_controller.*c.command)();
        EXPECT_EQ(m_controller.alignment(), c.alignment);
        EXPECT_EQ(m_view.alignment(), c.alignment);
        // Qt puts U+2029 between paragraphs in selectedText, where the text had a line feed.
        EXPECT_EQ(m_memo.textCursor().selectedText(), QStringLiteral("短\u2029第二行")) << "the whole text selected";
        EXPECT_EQ(m_left.isChecked(), c.left);
        EXPECT_EQ(m_centre.isChecked(), c.centre);
        EXPECT_EQ(m_right.isChecked(), c.right);
        // The lines are laid out so: the first character of the short first line moves right.
        const int x = m_memo.cursorRect(QTextCursor(m_memo.document())).x();
        // The memo is 400 pixels wide and the first line a single character, so 250 pixels for
        // right and 100 for centre are loose bounds that leave room for differing font widths.
        if (c.alignment == Alignment::Left)
            EXPECT_EQ(x, leftX);
        else
            EXPECT_GT(x, leftX + (c.alignment == Alignment::Right ? 250 : 100));
    }
}

// One run of steps on the same editor, each relying on the text, caret and clipboard left by the
// one before.
TEST(EditCommands, ClipboardUndoAndCaret)
{
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("一二三四"));
    memo.document()->setModified(false);
    QTextCursor c = memo.textCursor();
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);

    editcommands::copy(&memo);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("二三"));
    EXPECT_FALSE(memo.document()->isModified());
    editcommands::cut(&memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("一四"));
    EXPECT_TRUE(memo.document()->isModified());
    // Two characters are left after the cut, so the end is position 2 and the paste goes after
    // them.
    editcommands::caretToEnd(&memo);
    EXPECT_EQ(memo.textCursor().position(), 2);
    editcommands::paste(&memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("一四二三"));
    // Takes back the paste alone; the cut before it stays in force.
    editcommands::undo(&memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("一四"));
    editcommands::selectAll(&memo);
    EXPECT_EQ(memo.textCursor().selectedText(), QStringLiteral("一四"));
    editcommands::caretToStart(&memo);
    EXPECT_EQ(memo.textCursor().position(), 0);
    EXPECT_FALSE(memo.textCursor().hasSelection());
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("一四")) << "the caret buttons change no text";

    QPlainTextEdit empty;
    editcommands::caretToEnd(&empty);
    EXPECT_EQ(empty.textCursor().position(), 0);
}

TEST(MemoViewText, KeepsWhatTheUserTyped)
{
    // No-break spaces and a line that ends in blanks come back as they went in.
    QPlainTextEdit memo;
    MemoView view(&memo);
    // QPlainTextEdit::toPlainText turns U+00A0 into an ordinary space, so the view must read its
    // text some other way for the two to be equal.
    const QString text = QStringLiteral("价格\u00A0100元  \n\n末行");
    view.setText(text);
    EXPECT_EQ(view.text(), text);
    EXPECT_TRUE(view.isModified()) << "loading a text is a change";
    // Cleared so that the flag seen after the next call comes from the emptying.
    view.setModified(false);
    view.setText(QString());
    EXPECT_TRUE(view.isModified()) << "so is emptying";
    view.setText(QStringLiteral("abc"));
    // A position past the end goes to the end: 99 in a text of three characters becomes 3.
    view.setCaretPosition(99);
    EXPECT_EQ(memo.textCursor().position(), 3);
}

} // namespace
