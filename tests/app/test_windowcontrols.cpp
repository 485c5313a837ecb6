// The controls of every window as a keyboard user and a screen reader meet them: Chinese texts throughout,
// each .ui text translated in every other language, a name on every control, the Tab order, the labels'
// buddies and the menus' keys.
#include "app/translations.h"
#include "app/ui/infowindows.h"
#include "app/ui/tf_about.h"
#include "app/ui/tf_speaker.h"
#include "app/ui/tfaddbiaodian.h"
#include "app/ui/tfdelaytime.h"
#include "app/ui/tftelltime.h"
#include "export/ui/exportcontroller.h"
#include "editor/ui/markcommands.h"
#include "editor/ui/tfadddraft.h"
#include "editor/ui/tfdateformat.h"
#include "editor/ui/tfinsertrate.h"
#include "recorder/ui/tfrecunit1.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/widgetaudit.h"
#include "support/windowservices.h"
#include "editor/qtprint.h"
#include "timed/ui/playoutcontroller.h"
#include "timed/ui/tf_sch.h"
#include "timed/ui/tfplayout.h"
#include "timed/ui/tf_shutprompt.h"
#include "timed/ui/timedcontroller.h"
#include "voices/ui/tfttsinstall.h"

#include "ui_tf_speaker.h"
#include "ui_tfadddraft.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

using namespace lumora;

namespace {

class WindowControls : public ::testing::Test {
protected:
    test::TempDataFolder folder;
    TDM dm;
    test::ScriptedPrompter prompter;
    test::FakeClock clock;
    std::unique_ptr<Tf_speaker> window;

    void SetUp() override
    {
        ASSERT_TRUE(dm.open(folder.databasePath())) << dm.lastError().toStdString();
        // The voice notice, which opens in front of the window and takes the keyboard, is ticked away.
        folder.writeSettings("[System]\r\nTts_information=1\r\n");
        // No system-wide keys: the tests here never reach the desktop's.
        window = std::make_unique<Tf_speaker>(test::windowServices(&dm, &prompter, &clock));
    }
    void TearDown() override { window.reset(); }

    Ui::Tf_speaker& ui() { return *window->ui(); }

    void showActive(QWidget* w)
    {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
};

// Every window of Lumora's, reached through the main window that makes them, with the places that show
// data rather than Lumora's own texts.
struct WindowCase {
    const char* name;
    std::function<QWidget*(Tf_speaker&)> get;
    QStringList dataTexts;
};

const WindowCase kWindows[] = {
    {"Tf_speaker", [](Tf_speaker& w) -> QWidget* { return &w; }},
    {"TFdelaytime", [](Tf_speaker& w) -> QWidget* { return w.settingsDialog(); }},
    {"TFaddbiaodian", [](Tf_speaker& w) -> QWidget* { return w.settingsDialog()->addDialog(); }},
    {"TFtelltime", [](Tf_speaker& w) -> QWidget* { return w.settingsDialog()->timeDialog(); }},
    {"TFadddraft", [](Tf_speaker& w) -> QWidget* { return w.draftsDialog(); }},
    // The examples of the weekday and month formats are the system's own names of the day and month.
    {"Tfdateformat", [](Tf_speaker& w) -> QWidget* { return w.marks().dateDialog(); },
     {QStringLiteral("RadioButton6 text"), QStringLiteral("RadioButton7 text")}},
    {"TFinsertrate", [](Tf_speaker& w) -> QWidget* { return w.marks().rateDialog(); }},
    {"TFrecunit1", [](Tf_speaker& w) -> QWidget* { return w.recorder(); }},
    {"Tf_sch", [](Tf_speaker& w) -> QWidget* { return &w.timed().scheduleDialog(); }},
    {"Tf_shutprompt", [](Tf_speaker& w) -> QWidget* { return new Tf_shutprompt(&w); }},
    {"TFttsinstall", [](Tf_speaker& w) -> QWidget* { return w.info().openVoiceInformation(); }},
    {"Tf_about", [](Tf_speaker& w) -> QWidget* { return &w.info().about(); }},
    {"ExportProgressDialog", [](Tf_speaker& w) -> QWidget* { return &w.exports().progressDialog(); }},
    {"TFplayout",
     [](Tf_speaker& w) -> QWidget* {
         w.playout().showWindow();
         return w.playout().window();
     }},
};

class EveryWindow : public WindowControls, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryWindow, SpeaksChineseAndNamesEveryControl)
{
    QWidget* w = GetParam().get(*window);
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    // The check must see the controls: a window whose texts cannot be found proves nothing.
    ASSERT_FALSE(test::ownTexts(w).isEmpty());
    QStringList english = test::englishOnlyTexts(w);
    english.removeIf([](const QString& entry) {
        return GetParam().dataTexts.contains(entry.section(QStringLiteral(": "), 0, 0));
    });
    EXPECT_EQ(english, QStringList());
    EXPECT_EQ(test::controlsWithoutAccessibleName(w), QStringList());
    EXPECT_EQ(test::labelsWithoutBuddy(w), QStringList());
    w->hide();
}

// Places whose .ui text the code replaces with the same words from the module's texts (src/*/texts.h), which
// do not go through the translators yet: the drafts grid's caption (subjectColumn) and the recorder's level
// (initialLevelCaption).
const std::map<std::string, QStringList> kSetFromCodeAsInTheUiFile = {
    {"TFadddraft", {QStringLiteral("DBGrid1 header")}},
    {"TFrecunit1", {QStringLiteral("Label1 text")}},
};

// Each window made anew under each language's translators: no text of a .ui file may stay as written where
// the language has another. The texts that the code sets (the modules' texts) are not translated yet; the
// test names them for the English window, as the list still to do.
TEST_P(EveryWindow, ShowsItsTextsTranslatedInEachLanguage)
{
    const auto fromCode = kSetFromCodeAsInTheUiFile.find(GetParam().name);
    const QList<test::UiText> texts = test::uiTexts();
    ASSERT_FALSE(texts.isEmpty()) << "the build collects the .ui texts into translations/lumora_source.ts";
    window.reset();
    for (UiLanguage language : {UiLanguage::English, UiLanguage::TraditionalTaiwan, UiLanguage::TraditionalHongKong}) {
        SCOPED_TRACE(uiLanguageCode(language).toStdString());
        ASSERT_TRUE(installUiTranslations(*QCoreApplication::instance(), language));
        auto translated = std::make_unique<Tf_speaker>(test::windowServices(&dm, &prompter, &clock));
        QWidget* w = GetParam().get(*translated);
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::processEvents();
        QStringList untranslated = test::untranslatedUiTexts(w, texts);
        if (fromCode != kSetFromCodeAsInTheUiFile.end()) {
            untranslated.removeIf([&](const QString& entry) {
                return fromCode->second.contains(entry.section(QStringLiteral(": "), 0, 0));
            });
        }
        EXPECT_EQ(untranslated, QStringList())
            << "texts of a .ui file without a translation (lumora_en.ts for English: "
               "cmake --build build --target lumora_update_translations, then translate them)";
        if (language == UiLanguage::English) {
            for (const QString& entry : test::chineseTextsFromCode(w, texts))
                std::cout << "set from code, not translated yet: " << entry.toStdString() << "\n";
        }
        w->hide();
        translated.reset();
        removeUiTranslations(*QCoreApplication::instance());
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowControls, TabStartsInTheEditorAndGoesOnToTheReadingControls)
{
    showActive(window.get());
    EXPECT_EQ(QApplication::focusWidget(), ui().Memo1) << "the window opens with the editor focused";
    EXPECT_EQ(test::tabSteps(ui().Memo1, 6), (QStringList{QStringLiteral("flatComboBox1"), QStringLiteral("TrackBar2"),
                                                          QStringLiteral("TrackBar1"), QStringLiteral("SpinEdit1"),
                                                          QStringLiteral("SpinEdit2"), QStringLiteral("btn_ok")}));
    // Tab leaves the drafts grid at once instead of walking its cells, and the find boxes follow the music.
    EXPECT_EQ(test::tabSteps(ui().SGrid1, 2), (QStringList{QStringLiteral("ListBox1"), QStringLiteral("BJListBox1")}));
    ui().Image1->click();
    EXPECT_EQ(test::tabSteps(ui().ComBox1, 3),
              (QStringList{QStringLiteral("Image2"), QStringLiteral("Fedit"), QStringLiteral("Redit")}));
}

TEST_F(WindowControls, TabWalksTheSettingsDialogsRoles)
{
    TFdelaytime* settings = window->settingsDialog();
    showActive(settings);
    auto* first = settings->findChild<QWidget*>(QStringLiteral("comb_reader1"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isVisible()) << "the dialog opens on the roles";
    EXPECT_EQ(test::tabSteps(first, 6),
              (QStringList{QStringLiteral("comb_reader2"), QStringLiteral("comb_reader3"), QStringLiteral("comb_reader4"),
                           QStringLiteral("comb_reader5"), QStringLiteral("comb_reader6"), QStringLiteral("BitBtn6")}));
}

TEST_F(WindowControls, TabWalksTheDraftsDialog)
{
    TFadddraft* drafts = window->draftsDialog();
    showActive(drafts);
    EXPECT_EQ(QApplication::focusWidget(), drafts->ui()->Edit1) << "the subject box has the focus on show";
    // The disabled save button is passed over; Tab leaves the draft's text instead of typing a tab, and
    // leaves the grid at once instead of walking its cells (the arrow keys do that).
    EXPECT_EQ(test::tabSteps(drafts->ui()->Edit1, 6),
              (QStringList{QStringLiteral("BitBtn1"), QStringLiteral("btn_open1"), QStringLiteral("Btn_close"),
                           QStringLiteral("Memo1"), QStringLiteral("DBGrid1"), QStringLiteral("Edit1")}));
}

TEST_F(WindowControls, TheEditMenuShowsItsKeysAndTheyActOnTheEditorFromAnywhere)
{
    showActive(window.get());
    const struct {
        QAction* action;
        const char* caption; // the caption before the menu's column of keys
        QKeySequence key;
    } cases[] = {
        {ui().CCtrlC2, "复制 (&C)", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {ui().VCtrlV3, "粘贴 (&V)", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {ui().XCtrlX1, "剪切 (&X)", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {ui().ZCtrlZ1, "撤销 (&Z)", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {ui().redoAction, "重做 (&Y)", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {ui().A1, "全选 (&A)", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {ui().findAction, "查找与替换 (&F)", QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        EXPECT_TRUE(ui().editMenu->actions().contains(c.action));
        EXPECT_EQ(c.action->shortcut(), c.key);
        // The menu shows the key once, in its column: the name the caption gave it is the real key's.
        const QString text = c.action->text();
        EXPECT_EQ(text.section(QLatin1Char('\t'), 0, 0), QString::fromUtf8(c.caption));
        if (text.contains(QLatin1Char('\t'))) {
            EXPECT_EQ(text.section(QLatin1Char('\t'), 1), c.key.toString());
        }
    }
    EXPECT_EQ(ui().redoAction->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));

    // In the editor its own keys: typing, undo, redo both ways, select all.
    QPlainTextEdit* memo = ui().Memo1;
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QString());
    QTest::keyClick(memo, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abc"));

    // Elsewhere in the window the menu's commands run on the editor.
    QWidget* elsewhere = ui().chk_showgrid;
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("abc"));
    QTest::keyClick(elsewhere, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QString());
    QTest::keyClick(elsewhere, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abc"));
    QTest::keyClick(elsewhere, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QString());
    QTest::keyClick(elsewhere, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(elsewhere, QApplication::focusWidget()) << "the commands leave the focus where it was";
}

TEST_F(WindowControls, FindKeyOpensTheFindPanelFromAHiddenRightPanel)
{
    showActive(window.get());
    ui().Fedit->setText(QStringLiteral("通知"));
    window->SB_panelClick();
    window->Image2Click();
    ASSERT_TRUE(ui().Panel2->isHidden());
    QTest::keyClick(ui().Memo1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(ui().Panel7->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), ui().Fedit);
    EXPECT_EQ(ui().Fedit->selectedText(), QStringLiteral("通知")) << "the last search text is ready to type over";
    // The hotkeys keep their keys: nothing of the window's takes a function key.
    for (QAction* a : window->findChildren<QAction*>()) {
        for (const QKeySequence& key : a->shortcuts())
            EXPECT_FALSE(key[0].key() >= Qt::Key_F1 && key[0].key() <= Qt::Key_F12) << a->objectName().toStdString();
    }
}

TEST(EnglishOnly, TellsATextToTranslateFromNamesThatStay)
{
    const struct {
        const char* text;
        bool englishOnly;
    } cases[] = {
        {"Close", true},
        {"&Cancel", true},
        {"<b>Stop</b> reading", true},
        {"Fake voice 1", true},
        {"关闭", false},
        {"显示Lumora (&S)", false},
        {"F5", false},
        {"Ctrl+Shift+Z", false},
        {"MP3", false},
        {"44100Hz 16Bit", false},
        {"Lumora", false},
        {"setinfo.ini", false},
        {"https://example.org/lumora", false},
        {"UTF-8", false},
        {"16kHz 8Bit   Mono", false},
        {"120", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::isEnglishOnly(QString::fromUtf8(c.text)), c.englishOnly) << c.text;
}

} // namespace
