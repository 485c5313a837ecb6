// The system settings dialog driven through its controls, over a real settings file and a copy of the
// delivered database: what each tab writes, the messages, the pause symbols, the announcement list and
// the roles.
#include "settings/settingsfile.h"
#include "export/exportformats.h"
#include "reading/pausedata.h"
#include "storage/datamodule.h"
#include "timed/announcement.h"
#include "app/ui/systemsettings.h"
#include "app/ui/tfaddbiaodian.h"
#include "app/ui/tfdelaytime.h"
#include "app/ui/tftelltime.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"
#include "ui_tfaddbiaodian.h"
#include "ui_tfdelaytime.h"
#include "ui_tftelltime.h"
#include "voices/readingroles.h"
#include "voices/voicecatalogue.h"
#include "support/fakespeechengine.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QSqlTableModel>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

// The fixture writes a settings file with known values, opens a database and shows the dialog; its
// tests then press the real buttons and compare what lies on disk, in the tables and in the
// prompter's record before and after. Settings files are read back as maps, so a save can be
// judged by exactly the keys it touched. The fixture's reading data changes only through the
// dialog's pausesSaved signal, which separates storing a symbol from putting it to use. The
// announcement list is also tested as a plain function, without dialog or database.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The voice box of a machine with two of Lumora's voices, a voice of the voice-name table and one the
// table does not know.
VoiceCatalogue makeCatalogue()
{
    // The tests address voices by position: 0 and 1 are the two taken here, 2 is VW Lily and 3 is
    // Other Voice. A voice added in front of the last two would shift the indexes used throughout.
    QList<VoiceInfo> voices = FakeSpeechEngine::lumoraVoices().mid(0, 2);
    voices << VoiceInfo{QStringLiteral("VW Lily"), QStringLiteral("cmn"), QStringLiteral("female"), QString()}
           << VoiceInfo{QStringLiteral("Other Voice"), QStringLiteral("en"), QString(), QString()};
    return VoiceCatalogue(voices);
}
// The two constants are initialised in the order they stand in, so the catalogue exists before its
// entries are taken from it. They must not be swapped.
const VoiceCatalogue kCatalogue = makeCatalogue();
const QStringList& kVoiceEntries = kCatalogue.displayEntries();

// Delay2, Yinping and F9 differ from the defaults the dialog uses without a file, so a loaded
// value can be told from a default. Showgrid belongs to none of the key lists expected of the
// tabs; a save that dropped it would show up as a changed key.
QByteArray initialSettings()
{
    // reader1 names VW Lily's entry in other letter case; reader2's voice is no longer installed.
    return "[Speaker]\r\nRate=3\r\n[System]\r\nYinping=5\r\nDelay2=1200\r\nF7=1\r\nF9=0\r\nF11=1\r\nF5=1\r\n"
           "Showgrid=0\r\n[character]\r\nreader1=" +
           kVoiceEntries[2].toLower().toUtf8() + "\r\nreader2=gone voice\r\n";
}

// Every key=value of an INI file as "section/key" → value, section and key in lower case.
QMap<QString, QString> iniValues(const QByteArray& bytes)
{
    // Under [System], the line "Yinping=5" becomes "system/yinping" → "5". A key given twice keeps
    // its last value, and lines with neither brackets nor an equals sign are skipped.
    QMap<QString, QString> values;
    QString section;
    // The pair \r\n is tried first, so a Windows line end counts as one break; files with plain \n
    // are read as well.
    for (const QString& raw : QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
        const QString line = raw.trimmed();
        // Dropping two characters removes the brackets: "[System]" has 8, and the 6 from position
        // 1 are "System". In the other branch only the first equals sign separates, so a value may
        // contain more of them.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            section = line.mid(1, line.size() - 2).toLower();
        else if (line.contains(QLatin1Char('=')))
            values.insert(section + QLatin1Char('/') + line.section(QLatin1Char('='), 0, 0).trimmed().toLower(),
                          line.section(QLatin1Char('='), 1).trimmed());
    }
    return values;
}

// The keys whose value differs between two files (added and removed ones too).
QStringList changedKeys(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList keys;
    for (auto it = after.begin(); it != after.end(); ++it) {
        // The fallback \x01 stands for "key not there". With an empty fallback, a key newly
        // written with an empty value, such as reader4 on saving the roles, would compare equal
        // and be missed.
        if (before.value(it.key(), QStringLiteral("\x01")) != it.value())
            keys << it.key();
    }
    // The first loop sees only keys of the new file, so removed ones need this second pass.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            keys << it.key();
    }
    // Removed keys were appended after the others; sorting gives one order, and lists compared
    // with the result have to be in that order too.
    keys.sort();
    return keys;
}

// Googletest builds a new object of this class for each test, so what one test writes to the file
// or the database is not seen by the next.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file has to be in place before the dialog is shown, because showing it loads the
        // settings.
        m_folder.writeSettings(initialSettings());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its database.
        ASSERT_TRUE(m_dm.open(m_folder.databasePath())) << m_dm.lastError().toStdString();
        m_dialog = std::make_unique<TFdelaytime>(m_dm, m_prompter, kVoiceEntries, m_folder.settingsPath());
        // The main window's part: the reading takes the pause data up when the pauses tab is saved.
        m_reading.setPauses(PauseTable::getdelaystring(m_dm.delaytimeRows()), 800);
        // The rows are read again when the signal arrives, not when the connection is made, so
        // symbols added in between are included.
        QObject::connect(m_dialog.get(), &TFdelaytime::pausesSaved, [this](int markPauseMs) {
            m_reading.setPauses(PauseTable::getdelaystring(m_dm.delaytimeRows()), markPauseMs);
        });
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    Ui::TFdelaytime& ui() { return *m_dialog->ui(); }
    Ui::TFaddbiaodian& addUi() { return *m_dialog->addDialog()->ui(); }
    // Reads the file again on each call, so one call before a click and one after it give the two
    // states to compare.
    QMap<QString, QString> settings() const { return iniValues(m_folder.readSettings()); }

    // Members are destroyed from the last to the first: the dialog goes before the prompter and
    // data module it was given, and the folder goes last, after the data module that has a
    // database open in it. Keep this order when adding members.
    TempDataFolder m_folder;
    TDM m_dm;
    ScriptedPrompter m_prompter;
    ReadingConfig m_reading;
    std::unique_ptr<TFdelaytime> m_dialog;
};

TEST_F(SettingsDialogTest, FiveTabsInOrderRolesFirstAndTheSettingsShown)
{
    const QStringList captions{QStringLiteral("停顿及延时设置"), QStringLiteral("导出音频格式"),
                               QStringLiteral("快捷键设置"), QStringLiteral("整点报时"),
                               QStringLiteral("朗读角色设置")};
    // Fatal on purpose: the loop below indexes five captions and five tabs.
    ASSERT_EQ(ui().PageControl1->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui().PageControl1->tabText(i), captions[i]);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet5);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("系统设置"));
    EXPECT_TRUE(m_dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(m_dialog->isModal());

    EXPECT_EQ(ui().S_delay2->value(), 1200);
    // Yinping holds the position in the format list, not a name. Checking the text as well ties
    // position 5 to its format, so a reordered list, which would change the meaning of stored
    // files, fails here.
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 5);
    EXPECT_EQ(ui().ComboBox1->currentText(), QStringLiteral("11kHz 8Bit   Stereo"));
    EXPECT_TRUE(ui().chkf7->isChecked());
    EXPECT_FALSE(ui().chkf9->isChecked());
    // reader1 matches VW Lily's entry without regard to case; reader2's voice is gone: no selection.
    EXPECT_EQ(ui().comb_reader1->currentIndex(), 2);
    EXPECT_EQ(ui().comb_reader2->currentIndex(), -1);
    // The four entries are the catalogue's voices, with no blank one among them; a role without a
    // voice is index -1.
    EXPECT_EQ(ui().comb_reader3->count(), 4);
    EXPECT_FALSE(ui().comb_reader3->isEditable());
}

TEST_F(SettingsDialogTest, NoFileGivesTheDefaults)
{
    QFile::remove(m_folder.settingsPath());
    m_dialog->hide();
    m_dialog->show();
    EXPECT_EQ(ui().S_delay2->value(), 800);
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 24);
    for (QCheckBox* box : {ui().chkf5, ui().chkf7, ui().chkf9, ui().chkf11})
        EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(ui().comb_reader1->currentIndex(), -1);
    EXPECT_EQ(ui().uiLanguageComboBox->currentIndex(), 0);
}

// The language list shows the setting's language, "跟随系统" for "auto" and for a value it does not know.
TEST_F(SettingsDialogTest, TheLanguageListShowsTheSetting)
{
    const std::pair<const char*, const char*> cases[] = {
        {"auto", "跟随系统"},          {"zh_CN", "简体中文"}, {"zh_TW", "繁體中文（台灣）"},
        {"zh_HK", "繁體中文（香港）"}, {"en", "English"},     {"klingon", "跟随系统"},
    };
    for (const auto& [value, shown] : cases) {
        m_folder.writeSettings(QByteArray("[System]\r\nUiLanguage=") + value + "\r\n");
        m_dialog->loadSettings();
        EXPECT_EQ(ui().uiLanguageComboBox->currentText(), QString::fromUtf8(shown)) << value;
    }
}

// The hotkey tab's save writes the language too (read at the next start, as its message says), and only
// when it was changed.
TEST_F(SettingsDialogTest, TheHotkeyTabSavesTheLanguage)
{
    m_dialog->loadSettings();
    QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
    EXPECT_FALSE(settings().contains(QStringLiteral("system/uilanguage"))) << "the default is not written";
    ui().uiLanguageComboBox->setCurrentIndex(4);
    m_prompter.clear();
    QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
    EXPECT_EQ(settings().value(QStringLiteral("system/uilanguage")), QStringLiteral("en"));
    EXPECT_EQ(m_prompter.texts(test::Box::Information),
              QStringList{QStringLiteral("设置已完成，需退出重新进入后才有效!")});
    m_folder.writeSettings("[System]\r\nUiLanguage=klingon\r\n");
    m_dialog->loadSettings();
    QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
    EXPECT_EQ(settings().value(QStringLiteral("system/uilanguage")), QStringLiteral("klingon"))
        << "a value the list does not know stays until another language is chosen";
}

// One row for each save button. The button is a pointer to member, so the table names a control
// without needing a dialog; keys must be in the sorted order that changedKeys returns.
struct TabRow {
    const char* what;
    std::function<void(Ui::TFdelaytime&)> change; // changes every control of every tab
    QPushButton* Ui::TFdelaytime::*button;
    QStringList keys; // the keys the save writes
    QString message;
};

TEST_F(SettingsDialogTest, EachTabSavesOnlyItsKeysAndShowsItsMessage)
{
    const auto changeAll = [](Ui::TFdelaytime& u) {
        u.S_delay2->setValue(333);
        u.ComboBox1->setCurrentIndex(31);
        u.chkf7->setChecked(false);
        u.chkf9->setChecked(true);
        u.chkf11->setChecked(false);
        u.chkf5->setChecked(false);
        u.comb_reader1->setCurrentIndex(0);
        u.comb_reader3->setCurrentIndex(2);
    };
    const TabRow rows[] = {
        {"pauses", changeAll, &Ui::TFdelaytime::BitBtn4, {QStringLiteral("system/delay2")},
         QStringLiteral("保存成功!")},
        {"format", changeAll, &Ui::TFdelaytime::BitBtn1, {QStringLiteral("system/yinping")},
         QStringLiteral("保存成功!")},
        {"hotkeys", changeAll, &Ui::TFdelaytime::BitBtn3,
         {QStringLiteral("system/f11"), QStringLiteral("system/f5"), QStringLiteral("system/f7"),
          QStringLiteral("system/f9")},
         QStringLiteral("设置已完成，需退出重新进入后才有效!")},
        {"roles", changeAll, &Ui::TFdelaytime::BitBtn6,
         {QStringLiteral("character/reader1"), QStringLiteral("character/reader2"),
          QStringLiteral("character/reader3"), QStringLiteral("character/reader4"),
          QStringLiteral("character/reader5"), QStringLiteral("character/reader6")},
         QStringLiteral("保存成功!")},
        {"announcements", changeAll, &Ui::TFdelaytime::BitBtn5, {}, QStringLiteral("保存成功!")},
    };
    for (const TabRow& row : rows) {
        SCOPED_TRACE(row.what);
        m_dialog->loadSettings();
        m_prompter.clear();
        const auto before = settings();
        row.change(ui());
        QTest::mouseClick(ui().*row.button, Qt::LeftButton);
        const auto after = settings();
        EXPECT_EQ(changedKeys(before, after), row.keys);
        EXPECT_EQ(m_prompter.texts(test::Box::Information), QStringList{row.message});
        // Put the file back for the next row.
        m_folder.writeSettings(initialSettings());
    }
    // And the values written are those of the controls.
    changeAll(ui());
    for (QPushButton* b : {ui().BitBtn4, ui().BitBtn1, ui().BitBtn3, ui().BitBtn6})
        QTest::mouseClick(b, Qt::LeftButton);
    const auto written = settings();
    EXPECT_EQ(written.value(QStringLiteral("system/delay2")), QStringLiteral("333"));
    EXPECT_EQ(written.value(QStringLiteral("system/yinping")), QStringLiteral("31"));
    EXPECT_EQ(written.value(QStringLiteral("system/f7")), QStringLiteral("0"));
    EXPECT_EQ(written.value(QStringLiteral("system/f9")), QStringLiteral("1"));
    EXPECT_EQ(written.value(QStringLiteral("character/reader1")), kVoiceEntries[0]);
    EXPECT_EQ(written.value(QStringLiteral("character/reader2")), QString());
    EXPECT_EQ(written.value(QStringLiteral("character/reader3")), kVoiceEntries[2]);
}

TEST_F(SettingsDialogTest, SavesTellTheRestOfTheProgram)
{
    // No format index or pause is -1, so a signal that never came cannot pass for one that did.
    int format = -1;
    int markPause = -1;
    int roles = 0;
    QObject::connect(m_dialog.get(), &TFdelaytime::formatSaved, [&](int i) { format = i; });
    QObject::connect(m_dialog.get(), &TFdelaytime::pausesSaved, [&](int ms) { markPause = ms; });
    QObject::connect(m_dialog.get(), &TFdelaytime::rolesSaved, [&] { ++roles; });
    ui().ComboBox1->setCurrentIndex(2);
    ui().S_delay2->setValue(1500);
    QTest::mouseClick(ui().BitBtn1, Qt::LeftButton);
    QTest::mouseClick(ui().BitBtn4, Qt::LeftButton);
    QTest::mouseClick(ui().BitBtn6, Qt::LeftButton);
    EXPECT_EQ(format, 2);
    EXPECT_EQ(markPause, 1500);
    // This value took the other route, through the connection made in SetUp, and shows that
    // several receivers get the same signal.
    EXPECT_EQ(m_reading.snapshot().markPauseMs, 1500);
    EXPECT_EQ(roles, 1);
}

TEST_F(SettingsDialogTest, DefaultButtonAndClosingChangeNothingOnDisk)
{
    const QByteArray before = m_folder.readSettings();
    QTest::mouseClick(ui().BitBtn2, Qt::LeftButton);
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 18);
    EXPECT_EQ(ui().ComboBox1->currentText(), QStringLiteral("22kHz 16Bit Mono")) << "what the voice makes";
    m_dialog->close();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_folder.readSettings(), before);
    // Shown again, the dialog shows the stored format, not the unsaved choice.
    m_dialog->show();
    EXPECT_EQ(ui().ComboBox1->currentIndex(), 5);
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(SettingsDialogTest, NewSymbolIsStoredAsTypedAndPausesOnlyAfterThePausesTabIsSaved)
{
    QSqlTableModel* model = m_dm.delaytimeModel();
    const int rowsBefore = model->rowCount();
    ui().DBGridEh2->setFocus();
    ASSERT_NE(ui().DBGridEh2->findChild<QAction*>(QStringLiteral("addSymbolAction")), nullptr);
    // The add dialog must open without blocking: trigger() has to return for the fields to be
    // filled below.
    ui().DBGridEh2->findChild<QAction*>(QStringLiteral("addSymbolAction"))->trigger();
    ASSERT_TRUE(m_dialog->addDialog()->isVisible());
    EXPECT_EQ(m_dialog->addDialog()->windowTitle(), QStringLiteral("新增延时符号"));

    // Quotes in both fields would break an SQL statement put together from text; getting them back
    // unchanged shows they are handled as data.
    addUi().Edit1->setText(QStringLiteral("O'Brien \"引号\""));
    addUi().Edit2->setText(QStringLiteral("'"));
    addUi().SpinEdit1->setValue(500);
    QTest::mouseClick(addUi().Button1, Qt::LeftButton);

    const QList<PauseRow> rows = m_dm.delaytimeRows();
    // Fatal, since the checks below take the last row to be the new one.
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(rows.last().name, QStringLiteral("O'Brien \"引号\""));
    EXPECT_EQ(rows.last().descript, QStringLiteral("'"));
    EXPECT_EQ(rows.last().delaytime, 500);
    EXPECT_TRUE(rows.last().candelete);
    // The grid shows it at once; the dialog stays open with its fields as typed.
    EXPECT_EQ(model->rowCount(), rowsBefore + 1);
    EXPECT_TRUE(m_dialog->addDialog()->isVisible());
    EXPECT_EQ(addUi().Edit2->text(), QStringLiteral("'"));
    EXPECT_TRUE(m_prompter.shown().empty());

    // The reading does not pause after it yet...
    EXPECT_EQ(m_reading.snapshot().pauseTable.delayOf(U'\''), -1);
    // ...only once the pauses tab is saved.
    QTest::mouseClick(ui().BitBtn4, Qt::LeftButton);
    // Saving emits pausesSaved, and the handler from SetUp rebuilds the table from the database.
    // The delay goes from -1, meaning no pause is known for the character, to the 500 typed above.
    EXPECT_EQ(m_reading.snapshot().pauseTable.delayOf(U'\''), 500);
}

TEST_F(SettingsDialogTest, SymbolChecksStoreNothing)
{
    struct Row {
        QString symbol;
        test::Box kind;
        QString message;
    };
    const Row rows[] = {
        {QString(), test::Box::Information, QStringLiteral("请输入标点符号!")},
        {QStringLiteral("※"), test::Box::Warning, QStringLiteral("该符号为系统功能符号，不能添加!")},
        {QStringLiteral("。※"), test::Box::Warning, QStringLiteral("该符号为系统功能符号，不能添加!")},
    };
    const int before = m_dm.delaytimeRows().size();
    for (const Row& row : rows) {
        m_prompter.clear();
        addUi().Edit1->setText(QStringLiteral("名"));
        addUi().Edit2->setText(row.symbol);
        QTest::mouseClick(addUi().Button1, Qt::LeftButton);
        EXPECT_EQ(m_prompter.texts(row.kind), QStringList{row.message}) << row.symbol.toStdString();
        EXPECT_EQ(m_prompter.shown().size(), 1u);
    }
    EXPECT_EQ(m_dm.delaytimeRows().size(), before);
}

TEST_F(SettingsDialogTest, DeleteAsksFirstAndRemovesTheCurrentSymbol)
{
    QSqlTableModel* model = m_dm.delaytimeModel();
    const QList<PauseRow> before = m_dm.delaytimeRows();
    ASSERT_GE(before.size(), 3);
    ui().DBGridEh2->setCurrentIndex(model->index(1, model->fieldIndex(QStringLiteral("name"))));
    QAction* remove = ui().DBGridEh2->findChild<QAction*>(QStringLiteral("deleteSymbolAction"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("&D.删除"));

    m_prompter.answerNext(false);
    remove->trigger();
    EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{QStringLiteral("真的要删除这条记录？")});
    EXPECT_EQ(m_dm.delaytimeRows().size(), before.size());

    m_prompter.answerNext(true);
    remove->trigger();
    const QList<PauseRow> after = m_dm.delaytimeRows();
    ASSERT_EQ(after.size(), before.size() - 1);
    EXPECT_EQ(after[0].descript, before[0].descript);
    EXPECT_EQ(after[1].descript, before[2].descript);
    EXPECT_EQ(model->rowCount(), after.size());
}

TEST_F(SettingsDialogTest, GridColumnsAndTheDownKeyOnTheLastRow)
{
    QTableView* grid = ui().DBGridEh2;
    QSqlTableModel* model = m_dm.delaytimeModel();
    const int name = model->fieldIndex(QStringLiteral("name"));
    const int descript = model->fieldIndex(QStringLiteral("descript"));
    EXPECT_EQ(model->headerData(name, Qt::Horizontal).toString(), QStringLiteral("名称"));
    // Columns as wide as their values (test_dialoglayout checks the captions on every grid).
    for (int column : {name, descript}) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString value = model->index(row, column).data().toString();
            // Both sides are pixel widths, measured in the grid's own font, so the check holds
            // whatever font the machine uses.
            EXPECT_GE(grid->columnWidth(column), grid->fontMetrics().horizontalAdvance(value)) << value.toStdString();
        }
    }

    // The symbol column cannot be edited in the grid; the name can, and is posted on leaving the row.
    const int rows = model->rowCount();
    grid->setFocus();
    grid->setCurrentIndex(model->index(0, descript));
    grid->edit(model->index(0, descript));
    // Qt creates cell editors as children of the viewport; none there means the edit was refused.
    EXPECT_EQ(grid->viewport()->findChild<QWidget*>(), nullptr);

    grid->setCurrentIndex(model->index(0, name));
    grid->edit(model->index(0, name));
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("顿号'"));
    // Return hands the text to the model, which keeps it as a pending change; delaytimeRows still
    // gives the old name until the current row changes.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_NE(m_dm.delaytimeRows()[0].name, QStringLiteral("顿号'")); // not posted while on the row
    grid->setCurrentIndex(model->index(1, name));
    EXPECT_EQ(m_dm.delaytimeRows()[0].name, QStringLiteral("顿号'"));

    grid->setCurrentIndex(model->index(rows - 1, name));
    // Going down from the last row must neither wrap nor append a row. Model and table are both
    // counted, since a row inserted but not yet posted would show in the model alone.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), rows - 1);
    EXPECT_EQ(model->rowCount(), rows);
    EXPECT_EQ(m_dm.delaytimeRows().size(), rows);
}

TEST_F(SettingsDialogTest, AnnouncementListChangesOnlyWithItsSaveButton)
{
    const QList<TellTimeRow> rows = m_dm.telltimeRows();
    ASSERT_GE(rows.size(), 3);
    QList<QStringList> list = m_dialog->announcementList();
    // The list starts with a header row, so table row 2 is list row 3 and the list is one longer
    // than the table.
    ASSERT_EQ(list.size(), rows.size() + 1);
    EXPECT_EQ(list[0][0], QStringLiteral("No"));
    EXPECT_EQ(list[3], (QStringList{QString::number(rows[2].id), rows[2].stime, rows[2].text, rows[2].speaker,
                                    rows[2].isplay ? QStringLiteral("√") : QString()}));
    EXPECT_FALSE(m_dialog->sgrid3()->isVisible());
    // The test switches this announcement off, which is only a change if it is on to begin with.
    ASSERT_TRUE(rows[2].isplay);

    // Switch the third announcement off in the grid and leave the row.
    QSqlTableModel* model = m_dm.telltimeModel();
    const int isplay = model->fieldIndex(QStringLiteral("isplay"));
    ui().PageControl1->setCurrentWidget(ui().TabSheet4);
    ui().DBGridEh1->setCurrentIndex(model->index(2, isplay));
    // The tick is set through the check state role, the way a click on a check box in a view does
    // it.
    ASSERT_TRUE(model->setData(model->index(2, isplay), Qt::Unchecked, Qt::CheckStateRole));
    // Moving to another row ends the edit, yet the list keeps its tick: it is rebuilt by the save
    // button, not by edits in the grid.
    ui().DBGridEh1->setCurrentIndex(model->index(3, isplay));
    EXPECT_EQ(m_dialog->announcementList()[3][4], QStringLiteral("√"));

    int changed = 0;
    QObject::connect(m_dialog.get(), &TFdelaytime::announcementListChanged, [&] { ++changed; });
    QTest::mouseClick(ui().BitBtn5, Qt::LeftButton);
    EXPECT_EQ(m_dialog->announcementList()[3][4], QString());
    // Counting, rather than setting a flag, also catches a signal sent twice.
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(m_dm.telltimeRows()[2].isplay);

    // The other columns are read-only in the grid.
    EXPECT_FALSE(ui().DBGridEh1->isPersistentEditorOpen(model->index(0, model->fieldIndex(QStringLiteral("stime")))));
}

TEST_F(SettingsDialogTest, AnnouncementTimesAreAddedChangedAndDeletedWithATimePickerIdsInTimeOrder)
{
    const int before = int(m_dm.telltimeRows().size());
    int changed = 0;
    QObject::connect(m_dialog.get(), &TFdelaytime::announcementListChanged, [&] { ++changed; });
    ui().PageControl1->setCurrentWidget(ui().TabSheet4);
    Ui::TFtelltime& time = *m_dialog->timeDialog()->ui();

    QTest::mouseClick(ui().addTimeButton, Qt::LeftButton);
    ASSERT_TRUE(m_dialog->timeDialog()->isVisible());
    time.stimeEdit->setTime(QTime(8, 15, 0));
    time.contentEdit->setText(QStringLiteral("早班同事请到岗。"));
    time.telltimeButtonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(m_dialog->timeDialog()->isVisible());
    EXPECT_EQ(changed, 1) << "announced from now on";
    QList<QStringList> list = m_dialog->announcementList();
    ASSERT_EQ(list.size(), before + 2);
    qsizetype added = -1;
    for (qsizetype r = 1; r < list.size(); ++r) {
        EXPECT_EQ(list[r][0], QString::number(r)) << "ids follow the time order from 1";
        if (list[r][1] == QStringLiteral("08:15:00"))
            added = r;
    }
    ASSERT_GT(added, 0);
    EXPECT_EQ(list[added][2], QStringLiteral("早班同事请到岗。"));
    EXPECT_EQ(list[added][4], QStringLiteral("√"));
    EXPECT_EQ(announcementSpeech(list[added][1], list[added][2]), QStringLiteral("早班同事请到岗。"));
    QSqlTableModel* model = m_dm.telltimeModel();
    EXPECT_EQ(ui().DBGridEh1->currentIndex().row(), int(added - 1)) << "the new time is the current row";

    // Changed: the picker shows the row, the new time moves it.
    QTest::mouseClick(ui().editTimeButton, Qt::LeftButton);
    EXPECT_EQ(time.stimeEdit->time(), QTime(8, 15, 0));
    EXPECT_EQ(time.contentEdit->text(), QStringLiteral("早班同事请到岗。"));
    time.stimeEdit->setTime(QTime(23, 50, 0));
    time.contentEdit->clear();
    time.telltimeButtonBox->button(QDialogButtonBox::Ok)->click();
    list = m_dialog->announcementList();
    EXPECT_EQ(list.last()[1], QStringLiteral("23:50:00"));
    EXPECT_EQ(list.last()[0], QString::number(before + 1));
    EXPECT_EQ(announcementSpeech(list.last()[1], list.last()[2]), QStringLiteral("现在是北京时间23:50"));

    // Deleted after asking; No keeps it.
    ui().DBGridEh1->setCurrentIndex(model->index(before, model->fieldIndex(QStringLiteral("stime"))));
    m_prompter.answerNext(false);
    QTest::mouseClick(ui().deleteTimeButton, Qt::LeftButton);
    EXPECT_EQ(m_dm.telltimeRows().size(), before + 1);
    m_prompter.answerNext(true);
    QTest::mouseClick(ui().deleteTimeButton, Qt::LeftButton);
    EXPECT_EQ(m_dm.telltimeRows().size(), before);
    EXPECT_EQ(m_dialog->announcementList().size(), before + 1);
    EXPECT_EQ(changed, 3);
}

TEST(AnnouncementList, EmptyTableGivesHeaderAndOneEmptyRow)
{
    // Even without announcements the list has two rows, the second being five empty cells, so code
    // reading the first row after the header finds one.
    const QList<QStringList> list = systemsettings::announcementList({});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1], QStringList(5, QString()));
    // A missing speaker and a switched-off announcement both give an empty cell, while the number
    // 7 becomes text.
    const QList<QStringList> one = systemsettings::announcementList({{7, QStringLiteral("08:00:00"),
                                                                      QStringLiteral("整点报时"), QString(), false}});
    EXPECT_EQ(one[1], (QStringList{QStringLiteral("7"), QStringLiteral("08:00:00"), QStringLiteral("整点报时"),
                                   QString(), QString()}));
}

TEST_F(SettingsDialogTest, RolesTabStoresTheEntryAndGetreaderGivesTheDescription)
{
    RoleSet roles;
    QObject::connect(m_dialog.get(), &TFdelaytime::rolesSaved,
                     [&] { roles = getreader(SettingsFile(m_folder.settingsPath()), kCatalogue.rows()); });
    ASSERT_TRUE(kVoiceEntries[2].endsWith(QStringLiteral("- VW Lily")));
    ASSERT_EQ(kVoiceEntries[3], QStringLiteral("Other Voice"));
    ui().comb_reader1->setCurrentIndex(2);
    ui().comb_reader2->setCurrentIndex(0);
    ui().comb_reader3->setCurrentIndex(-1);
    ui().comb_reader4->setCurrentIndex(3);
    QTest::mouseClick(ui().BitBtn6, Qt::LeftButton);

    const auto written = settings();
    EXPECT_EQ(written.value(QStringLiteral("character/reader1")), kVoiceEntries[2]);
    EXPECT_EQ(written.value(QStringLiteral("character/reader2")), kVoiceEntries[0]);
    EXPECT_EQ(written.value(QStringLiteral("character/reader3")), QString());
    EXPECT_EQ(written.value(QStringLiteral("character/reader4")), QStringLiteral("Other Voice"));
    EXPECT_EQ(roles.voices[0], QStringLiteral("VW Lily"));
    EXPECT_EQ(roles.voices[1], QStringLiteral("Lumora Mandarin Female"));
    EXPECT_EQ(roles.voices[2], QString());
    EXPECT_EQ(roles.voices[3], QStringLiteral("Other Voice"));
    EXPECT_EQ(roles.captions[0], QStringLiteral("[角色&1]") + kVoiceEntries[2]);
    EXPECT_EQ(m_prompter.texts(test::Box::Information), QStringList{QStringLiteral("保存成功!")});
}

TEST_F(SettingsDialogTest, AFailedWriteIsReportedAndTheMessageNotShown)
{
    // A folder in place of the settings file: every write fails.
    QFile::remove(m_folder.settingsPath());
    ASSERT_TRUE(QDir().mkdir(m_folder.settingsPath()));
    QTest::mouseClick(ui().BitBtn1, Qt::LeftButton);
    EXPECT_EQ(m_prompter.texts(test::Box::Error),
              QStringList{QStringLiteral("Unable to write to ") + m_folder.settingsPath()});
    EXPECT_TRUE(m_prompter.texts(test::Box::Information).isEmpty());
}

} // namespace
