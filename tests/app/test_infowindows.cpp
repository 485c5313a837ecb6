// The Help menu's windows, offscreen: the about box's figures, links and sample, the help document opened
// through a recording opener, and the help document's sections for every command of the window.
#include "app/ui/infowindows.h"
#include "app/ui/tf_about.h"
#include "app/ui/tf_speaker.h"
#include "audio/audiotestfiles.h"
#include "audio/offlineaudioengine.h"
#include "common/systemmemory.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "storage/datamodule.h"
#include "support/fakespeechengine.h"
#include "support/recordingopener.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "support/widgetaudit.h"
#include "support/windowservices.h"
#include "voices/ui/tfttsinstall.h"
#include "voices/voiceinformation.h"

#include "ui_tf_speaker.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <set>

using namespace lumora;
using Op = test::FakeSpeechEngine::Op;

namespace {

using lumora::test::RecordingOpener;

// The about box gets a scripted speech engine, an audio engine without a device and an opener that
// notes addresses, so a test can see what a click set off. The context points at these members; a
// window made in a test is destroyed before them.
class About : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(audio.init()); }
    // Each call builds a new window on the same folders, so a test can write settings or put files
    // in place first and then see a window that starts with them.
    std::unique_ptr<Tf_about> make()
    {
        AboutContext ctx;
        ctx.engine = &engine;
        ctx.audio = &audio;
        ctx.opener = &opener;
        ctx.settingsPath = folder.settingsPath();
        ctx.dataFolder = folder.path();
        ctx.shareFolder = share.path() + QLatin1Char('/');
        // Fixed figures instead of the machine's own. Used are 2097152 - 524288 = 1572864 kB, and
        // 1572864 / 2097152 gives the 75 % expected below. The dereference relies on the text
        // being parsed.
        ctx.memory = *parseMeminfo("MemTotal: 2097152 kB\nMemAvailable: 524288 kB\n");
        ctx.version = QStringLiteral("1.2.3");
        return std::make_unique<Tf_about>(ctx);
    }

    test::TempDataFolder folder{false};
    // Stays empty, so whatever the window finds was put into the data folder by the test.
    QTemporaryDir share;
    test::FakeSpeechEngine engine;
    OfflineAudioEngine audio;
    RecordingOpener opener;
};

TEST_F(About, LabelsFiguresAndLinks)
{
    auto bare = make();
    EXPECT_EQ(bare->windowTitle(), QStringLiteral("Lumora"));
    EXPECT_EQ(bare->label("PhysMem")->text(), QStringLiteral("2,097,152 KB"));
    // Shows the share of memory in use, as the caption in Label4 says, although the label's name
    // suggests the free part.
    EXPECT_EQ(bare->label("FreeRes")->text(), QStringLiteral("75 %"));
    EXPECT_EQ(bare->label("Label3")->text(), QStringLiteral("物理内存:"));
    EXPECT_EQ(bare->label("Label4")->text(), QStringLiteral("使用内存:"));
    EXPECT_TRUE(bare->label("Label1")->text().contains(QStringLiteral("1.2.3")));
    EXPECT_EQ(bare->label("Label11")->text(), QStringLiteral("如果达不到上面声音效果，请到主页查看技术支持"));
    // No settings have been written yet, so both links have nothing to open and are disabled.
    EXPECT_FALSE(bare->label("Label6")->isEnabled()) << "no address of the installation";
    EXPECT_FALSE(bare->label("Label7")->isEnabled());

    // The same path that make() hands to the window, so the next window reads these two addresses.
    SettingsFile settings(folder.settingsPath());
    ASSERT_TRUE(settings.write(keys::Contact_mail, QStringLiteral("sales@example.org")));
    ASSERT_TRUE(settings.write(keys::Home_page, QStringLiteral("https://lumora.example.org")));
    // A second window, as the first was made before the addresses existed.
    auto window = make();
    ASSERT_TRUE(window->label("Label6")->isEnabled());
    // The link text passed is just "#": what is opened comes from the settings, and the mail
    // address gets its "mailto:" in front.
    Q_EMIT window->label("Label6")->linkActivated(QStringLiteral("#"));
    Q_EMIT window->label("Label7")->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:sales@example.org")),
                                          QUrl(QStringLiteral("https://lumora.example.org"))}));
}

TEST_F(About, TabReachesTheLinksAndEnterOpensThem)
{
    SettingsFile settings(folder.settingsPath());
    ASSERT_TRUE(settings.write(keys::Contact_mail, QStringLiteral("sales@example.org")));
    ASSERT_TRUE(settings.write(keys::Home_page, QStringLiteral("https://lumora.example.org")));
    auto window = make();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Tab comes to a link's label and lights its link, Enter opens it; the next Tab goes on to the next label.
    QLabel* mail = window->label("Label6");
    QLabel* home = window->label("Label7");
    // Label7 is there twice because reaching the label and lighting its link take one Tab each.
    // After the three steps the home page's link is lit, ready for Enter.
    EXPECT_EQ(test::tabSteps(mail, 3), (QStringList{QStringLiteral("Label6"), QStringLiteral("Label7"),
                                                    QStringLiteral("Label7")}));
    QTest::keyClick(home, Qt::Key_Return);
    // Going back by setFocus() does not light the link, so one Tab is sent before Enter.
    mail->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(mail, Qt::Key_Tab);
    QTest::keyClick(mail, Qt::Key_Return);
    // The home page comes first here, since it was opened first.
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(QStringLiteral("https://lumora.example.org")),
                                          QUrl(QStringLiteral("mailto:sales@example.org"))}));
}

TEST_F(About, SampleRecordingRestartsAtTheSecondClick)
{
    // The recording is looked for by its base name, and a copy in the data folder is enough.
    ASSERT_FALSE(test::makeToneMp3(folder.path(), QStringLiteral("introduce"), 44100, 2, 2.0).isEmpty());
    auto window = make();
    window->Label8Click();
    const AudioHandle stream = window->sampleStream();
    // A handle of 0 means that no recording was started, as the next test expects.
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(audio.isPlaying(stream));
    // This engine plays on only when asked to render. Moving off the start is what makes the
    // return to 0 after the second click visible.
    audio.render(44100 / 2);
    EXPECT_GT(audio.position(stream), 0);
    window->Label8Click();
    // The second click rewinds the stream it has; a new handle would mean two introductions
    // sounding together.
    EXPECT_EQ(window->sampleStream(), stream);
    EXPECT_EQ(audio.position(stream), 0) << "from its beginning again";
    EXPECT_TRUE(audio.isPlaying(stream));
    // With a recording at hand the voices must stay silent.
    EXPECT_TRUE(engine.calls(Op::SpeakAsync).empty());
}

TEST_F(About, WithoutTheRecordingAFemaleThenAMaleVoiceIntroduce)
{
    auto window = make();
    // Each click speaks two texts, the female introduction and then the male one, so two clicks
    // give four calls; numbers 2 and 3 belong to the second click.
    for (int click = 0; click < 2; ++click)
        window->Label8Click();
    const auto spoken = engine.calls(Op::SpeakAsync);
    ASSERT_EQ(spoken.size(), 4u);
    const QList<VoiceInfo> voices = engine.voices();
    EXPECT_EQ(spoken[2].voice, lumoraMandarinVoice(voices, QStringLiteral("female")));
    EXPECT_EQ(spoken[3].voice, lumoraMandarinVoice(voices, QStringLiteral("male")));
    EXPECT_EQ(spoken[2].text, introductionFemale());
    // The second click first silences the first introduction.
    const auto calls = engine.calls();
    // Counts the calls that silence speech once the male introduction, the last text of the first
    // click, has been handed over. A purge with an empty text just stops what is being spoken.
    int purgesBetween = 0;
    bool afterFirst = false;
    for (const auto& call : calls) {
        if (call.op == Op::SpeakAsync && call.text == introductionMale())
            afterFirst = true;
        if (afterFirst && call.op == Op::SpeakPurge && call.text.isEmpty())
            ++purgesBetween;
    }
    EXPECT_GE(purgesBetween, 1);
    // Speech was used instead, so no audio stream may have been opened.
    EXPECT_EQ(window->sampleStream(), 0u);
}

// Builds the Help menu's windows without the main window: a plain widget stands in as their
// parent, and the opener notes the address instead of starting a browser.
class Help : public testing::Test {
protected:
    std::unique_ptr<InfoWindows> make()
    {
        InfoContext ctx;
        ctx.engine = &engine;
        ctx.window = &window;
        ctx.settingsPath = folder.settingsPath();
        ctx.dataFolder = folder.path();
        ctx.shareFolder = share.path() + QLatin1Char('/');
        ctx.opener = &opener;
        return std::make_unique<InfoWindows>(ctx);
    }
    test::TempDataFolder folder{false};
    QTemporaryDir share;
    test::FakeSpeechEngine engine;
    // Parent of the voice windows. It outlives the InfoWindows made in a test, which is local to
    // that test.
    QWidget window;
    RecordingOpener opener;
};

TEST_F(Help, OpenedWhenThereNothingWhenMissing)
{
    auto info = make();
    // No help document exists in either folder yet: the click reports false and the opener is not
    // called.
    EXPECT_FALSE(info->N31Click());
    EXPECT_TRUE(opener.opened.isEmpty());
    // LUMORA_SOURCE_DIR has to be set for the test run, as the document is taken from the source
    // tree.
    const QString delivered = QString::fromLocal8Bit(qgetenv("LUMORA_SOURCE_DIR"))
                              + QStringLiteral("/resources/help/lumora-help.html");
    // QFile::copy() does not overwrite, so its success also shows that the place was empty. The
    // same object is clicked again afterwards, which proves that the file is looked for at each
    // click.
    ASSERT_TRUE(QFile::copy(delivered, info->helpPath()));
    EXPECT_TRUE(info->N31Click());
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(info->helpPath())});
}

TEST_F(Help, EveryOpeningIsANewVoiceWindow)
{
    auto info = make();
    TFttsinstall* first = info->openVoiceInformation();
    TFttsinstall* second = info->openVoiceInformation();
    // The first window is neither reused nor replaced: both stay visible and both are listed.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // Not modal, so the rest of the program can be used while it is open.
    EXPECT_FALSE(second->isModal());
    EXPECT_EQ(second->windowTitle(), QStringLiteral("使用须知"));
    EXPECT_EQ(second->parentWidget(), &window) << "above Lumora's windows";
    EXPECT_EQ(info->voiceWindows().size(), 2);
}

TEST_F(Help, Screenshots)
{
    // Writes the pictures of docs/ when asked: LUMORA_SCREENSHOT_DIR=docs build/tests/app/test_infowindows
    const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    // Skipping leaves the test at once, so an ordinary run writes no pictures.
    if (dir.isEmpty())
        GTEST_SKIP() << "set LUMORA_SCREENSHOT_DIR to write the screenshots";
    auto info = make();
    TFttsinstall* voices = info->openVoiceInformation();
    EXPECT_TRUE(voices->grab().save(dir + QStringLiteral("/voice-information.png")));
    // The about box has not been shown here, so it is fitted to its contents before the picture is
    // taken.
    info->about().adjustSize();
    EXPECT_TRUE(info->about().grab().save(dir + QStringLiteral("/about.png")));
}

TEST(HelpDocument, NamesEachHotkeyWithTheCommandItRuns)
{
    // F7 reads from the start, F9 loops the whole text, F11 stops: the sections of those commands and the
    // hotkey paragraph say the same.
    const QString source = QString::fromLocal8Bit(qgetenv("LUMORA_SOURCE_DIR"));
    QFile helpFile(source + QStringLiteral("/resources/help/lumora-help.html"));
    ASSERT_TRUE(helpFile.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(helpFile.readAll());
    const struct {
        const char* section;
        const char* key;
    } cases[] = {{"SB_jexu", "F7"}, {"SB_repeat1", "F9"}, {"SB_stop", "F11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const QRegularExpression paragraph(
            QStringLiteral("id=\"%1\">[^<]*</h3>\\s*<p>([^<]*)</p>").arg(QLatin1String(c.section)));
        const QRegularExpressionMatch m = paragraph.match(help);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_TRUE(m.captured(1).contains(QStringLiteral("热键 %1）").arg(QLatin1String(c.key))))
            << m.captured(1).toStdString();
    }
    EXPECT_TRUE(help.contains(QStringLiteral("F7 从头朗读，F9 全文循环朗读，F11 停止，F5 开始或停止背景音乐")));
}

// Ties the help document to the form: the name of an action in the .ui file must occur as an id in
// the HTML. Adding a command to the toolbar or a menu without writing its section fails here.
TEST(HelpDocument, ASectionForEveryToolbarAndMenuCommand)
{
    const QString source = QString::fromLocal8Bit(qgetenv("LUMORA_SOURCE_DIR"));
    QFile helpFile(source + QStringLiteral("/resources/help/lumora-help.html"));
    ASSERT_TRUE(helpFile.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(helpFile.readAll());
    std::set<QString> ids;
    // Captures what stands between the quotes, so id="loops" adds loops to the set.
    const QRegularExpression idPattern(QStringLiteral("id=\"([^\"]+)\""));
    for (auto it = idPattern.globalMatch(help); it.hasNext();)
        ids.insert(it.next().captured(1));

    // The commands of the toolbar and of the menu bar's menus, wherever the form puts them.
    QFile form(source + QStringLiteral("/src/app/ui/tf_speaker.ui"));
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&form);
    QStringList widgetClasses; // the classes of the open <widget> elements, outermost first
    QStringList commands;
    std::set<QString> actions;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            // Pushed at the opening tag and popped at the closing one, so the last entry is the
            // widget that directly holds the element being read.
            widgetClasses << xml.attributes().value(QLatin1String("class")).toString();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("widget")) {
            widgetClasses.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("action")) {
            // Collects the actions the form defines, to tell them from submenus later. The
            // comparison waits until the whole form is read, so the order of elements does not
            // matter.
            actions.insert(xml.attributes().value(QLatin1String("name")).toString());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("addaction") && !widgetClasses.isEmpty()) {
            const QString owner = widgetClasses.last();
            // A menu counts when its direct parent is the menu bar. With QMainWindow, QMenuBar,
            // QMenu open its entries are taken; with QMenuBar, QMenu, QMenu the innermost is a
            // submenu and its entries are passed over.
            const bool menuOfTheBar = owner == QLatin1String("QMenu") && widgetClasses.size() >= 2
                                      && widgetClasses[widgetClasses.size() - 2] == QLatin1String("QMenuBar");
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            // Separators are added through the same element under the name "separator" and need no
            // section.
            if ((owner == QLatin1String("QToolBar") || menuOfTheBar) && name != QLatin1String("separator"))
                commands << name;
        }
    }
    // The loop also ends at a parse error, so a broken form would otherwise be checked just up to
    // that point.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // With few or no commands found the loop below would pass without checking much.
    ASSERT_GT(commands.size(), 30) << "the toolbar and the menus were found";
    for (const QString& command : commands) {
        // A submenu is added by the name of its QMenu widget, for which the form has no action
        // element.
        if (actions.count(command)) { // a submenu added to a menu is no command of its own
            EXPECT_TRUE(ids.count(command)) << "no section for " << command.toStdString();
        }
    }
    // Subjects the document must cover whatever the form contains.
    for (const char* topic : {"reading", "loops", "marks", "pauses", "export", "music", "recorder", "telltime",
                              "schedule", "drafts", "find", "settings", "hotkeys", "datafolder"})
        EXPECT_TRUE(ids.count(QString::fromLatin1(topic))) << "no section on " << topic;
}

// --- through the main window's Help menu ---

class MainWindowHelp : public testing::Test {
protected:
    std::unique_ptr<Tf_speaker> make()
    {
        // Opened for the first window and kept for the next ones of the same test, so a restart of
        // the window works on the same data.
        if (!dm.isOpen()) {
            // EXPECT and not ASSERT, because a function that returns a value cannot be left by an
            // ASSERT.
            EXPECT_TRUE(dm.open(folder.databasePath())) << dm.lastError().toStdString();
        }
        MainWindowServices services = test::windowServices(&dm, &prompter);
        // Set after the common services are filled in, so help pages go to the recorder.
        services.opener = &opener;
        return std::make_unique<Tf_speaker>(services);
    }
    test::TempDataFolder folder;
    // Declared after the folder and therefore destroyed before it: the database is let go before
    // its files are removed.
    TDM dm;
    test::ScriptedPrompter prompter;
    RecordingOpener opener;
};

TEST_F(MainWindowHelp, VoiceWindowAtStartUntilTickedThenFromTheMenu)
{
    auto window = make();
    window->show();
    EXPECT_TRUE(window->info().voiceWindows().isEmpty()) << "it opens once the main window's show is done";
    QApplication::processEvents();
    ASSERT_EQ(window->info().voiceWindows().size(), 1) << "opened when the window is shown";
    TFttsinstall* first = window->info().voiceWindows().first();
    EXPECT_EQ(QApplication::activeWindow(), first) << "in front, with the keyboard";
    EXPECT_FALSE(first->checkBox()->isChecked());

    // Shown again from the tray: again a notice, again in front of the main window the tray raised.
    window->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible());
    window->trayActivated(QSystemTrayIcon::Trigger);
    QApplication::processEvents();
    ASSERT_EQ(window->info().voiceWindows().size(), 2);
    EXPECT_EQ(QApplication::activeWindow(), window->info().voiceWindows().last());
    window->info().voiceWindows().last()->close();
    first->checkBox()->setChecked(true);
    first->close();
    window.reset();

    auto next = make();
    next->show();
    QApplication::processEvents();
    EXPECT_TRUE(next->info().voiceWindows().isEmpty()) << "not at the next start";
    next->ui()->voiceInfoAction->trigger();
    ASSERT_EQ(next->info().voiceWindows().size(), 1);
    EXPECT_TRUE(next->info().voiceWindows().first()->checkBox()->isChecked()) << "opened from the menu, ticked";

    // The help document of the build's share folder, through the opener.
    next->ui()->N31->trigger();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened[0].toLocalFile().endsWith(QStringLiteral("/lumora-help.html")));
    EXPECT_TRUE(prompter.shown().empty());
}

} // namespace

