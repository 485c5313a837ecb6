// The document commands driven on a real editor (QPlainTextEdit through MemoView), a real database in a
// temporary data folder and a scripted prompter.
#include "editor/documentcontroller.h"
#include "editor/qtprint.h"
#include "editor/ui/memoview.h"
#include "editor/wordfixtures.h"
#include "storage/datamodule.h"
#include "support/fakeclock.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <memory>
#include <optional>

using namespace lumora;
using namespace lumora::test;

namespace {

QByteArray gb18030(const QString& s)
{
    // GB18030 is not one of the encodings built into QStringConverter, so the lookup by name needs
    // a Qt with a converter such as ICU behind it.
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}

class Documents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database has to be open before makeController, because that loads the history at
        // once.
        ASSERT_TRUE(m_data.open(m_home.databasePath())) << m_data.lastError().toStdString();
        ASSERT_TRUE(QDir().mkpath(docs()));
        m_controller = makeController();
    }

    std::unique_ptr<DocumentController> makeController()
    {
        auto c = std::make_unique<DocumentController>(
            m_view, m_prompter, m_data, m_clock,
            DocumentHooks{[this] { ++m_stops; }, [this] { return m_busy; }});
        QObject::connect(c.get(), &DocumentController::fileDisplayChanged,
                         [this](const QString& t) { m_display = t; });
        QObject::connect(c.get(), &DocumentController::encodingChanged, [this](const QString& t) { m_encoding = t; });
        // Whether LibreOffice is installed is the test's choice, never the machine's.
        c->importer().setOfficeProgram(m_office);
        c->loadHistory();
        return c;
    }

    // A stand-in for LibreOffice's converter: writes "由转换得到" as the text of the document it is given.
    QString fakeOffice()
    {
        const QString script = m_home.path() + QStringLiteral("soffice");
        EXPECT_TRUE(writeFile(script, "#!/bin/sh\n"
                                      "out=; while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                                      "name=$(basename \"$1\"); printf '%s\\n' '由转换得到' > \"$out/${name%.*}.txt\"\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    QString docs() const { return m_home.path() + QStringLiteral("docs/"); }
    QString doc(const QString& name) const { return docs() + name; }
    // Returns the path so that a file can be written and opened in one expression. It uses EXPECT
    // because googletest's ASSERT macros can't be used in a function that returns a value.
    QString makeText(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(writeFile(doc(name), bytes));
        return doc(name);
    }

    // Typing into the editor: a change like the user's.
    void type(const QString& s)
    {
        // insertPlainText edits through the cursor and so marks the document modified, which
        // setPlainText would not. Moving to the end first makes the text land after whatever is
        // loaded.
        m_memo.moveCursor(QTextCursor::End);
        m_memo.insertPlainText(s);
    }

    // Each open a second after the one before, so that the history dates tell them apart.
    void openThroughDialog(const QString& path)
    {
        m_clock.advance(1000);
        // The answer is queued before the click, because the dialog is asked for inside
        // SB_openClick.
        m_prompter.chooseNext(path);
        m_controller->SB_openClick();
    }

    // Reads the table itself, in contrast to historyList(), which is the list the controller
    // loaded when it started.
    QStringList historyInTable() { return m_data.historyFiles(); }

    TempDataFolder m_home;
    TDM m_data;
    QPlainTextEdit m_memo;
    MemoView m_view{&m_memo};
    ScriptedPrompter m_prompter;
    FakeClock m_clock;
    QString m_office; // the LibreOffice program the controller is given; empty: not installed
    int m_stops = 0;
    bool m_busy = false;
    // The placeholder tells "no signal came" apart from a signal that carried an empty string.
    QString m_display = QStringLiteral("(untouched)");
    QString m_encoding;
    std::unique_ptr<DocumentController> m_controller;
};

TEST_F(Documents, NewCommand)
{
    struct Case {
        const char* name;
        bool modified;
        bool busy;
        std::optional<Prompter::Answer> answer; // the save prompt's answer, when it is asked
        QString text;
        bool named;
        bool modifiedAfter;
        bool displayEmptied;
    };
    const QString saved = QStringLiteral("旧文本");
    const QString edited = saved + QStringLiteral("加一句");
    const Case cases[] = {
        {"unchanged document", false, false, std::nullopt, QString(), false, false, true},
        {"modified, Yes saves and keeps text and name", true, false, Prompter::Answer::Yes, edited, true, false, true},
        {"modified, No empties and unnames", true, false, Prompter::Answer::No, QString(), false, true, true},
        {"modified, Cancel keeps everything", true, false, Prompter::Answer::Cancel, edited, true, true, false},
        {"while reading only the stop request", true, true, std::nullopt, edited, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeText(QStringLiteral("a.txt"), saved.toUtf8());
        openThroughDialog(path);
        if (c.modified)
            type(QStringLiteral("加一句"));
        m_prompter.clear();
        m_stops = 0;
        m_display = QStringLiteral("(untouched)");
        m_busy = c.busy;
        if (c.answer)
            m_prompter.answerNext(*c.answer);

        m_controller->N35Click();
        m_busy = false;

        EXPECT_GE(m_stops, 1);
        EXPECT_EQ(m_prompter.texts(test::Box::Confirm),
                  c.answer ? QStringList{DocumentController::savePromptText()} : QStringList{});
        EXPECT_EQ(m_memo.toPlainText(), c.text);
        EXPECT_EQ(m_controller->currentFileName(), c.named ? path : QString());
        EXPECT_EQ(m_memo.document()->isModified(), c.modifiedAfter);
        EXPECT_EQ(m_display, c.displayEmptied ? QString() : QStringLiteral("(untouched)"));
        const QByteArray onDisk = fileBytes(path);
        EXPECT_EQ(onDisk, c.answer == Prompter::Answer::Yes ? (edited + QStringLiteral("\r\n")).toUtf8() : saved.toUtf8());
    }
}

TEST_F(Documents, OpenTextFileIgnoresCaseOfTheExtension)
{
    const QString path = makeText(QStringLiteral("a.Txt"), "line one\nline two\r\n");
    type(QStringLiteral("unsaved"));
    m_prompter.answerNext(false);
    openThroughDialog(path);

    EXPECT_EQ(m_stops, 1);
    EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{DocumentController::savePromptText()});
    EXPECT_TRUE(m_prompter.lastFilter().endsWith(QStringLiteral("文本文件(*.txt);;Word文件(*.doc);;Word文件(*.docx)")));
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("line one\nline two"));
    EXPECT_FALSE(m_memo.document()->isModified());
    EXPECT_EQ(m_memo.textCursor().position(), 0);
    EXPECT_EQ(m_controller->currentFileName(), path);
    EXPECT_EQ(m_controller->saveTarget(), path);
    EXPECT_EQ(m_display, path);
    EXPECT_EQ(m_encoding, QStringLiteral("UTF-8"));
    // Recorded at once and shown in the list at once, as after the next start.
    EXPECT_EQ(historyInTable(), QStringList{path});
    EXPECT_EQ(m_controller->historyList(), QStringList{path});
    EXPECT_EQ(makeController()->historyList(), QStringList{path});
}

TEST_F(Documents, OpenDialogOffersEveryTypeAtOnceAndStartsWhereTheUserKeepsDocuments)
{
    // Not in the program's data folder: in the user's documents (their home when there is no such
    // folder), then in the folder of the document opened last.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    m_prompter.chooseNext(QString());
    m_controller->SB_openClick();
    EXPECT_EQ(m_prompter.lastFolder(), first);
    EXPECT_NE(QDir(m_prompter.lastFolder()), QDir(m_home.path()));
    const QString filter = m_prompter.lastFilter();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("所有支持的文件(*.txt *.doc *.docx"))) << filter.toStdString();
    // Each type the entry names also has its own entry.
    const QString all = filter.section(QStringLiteral(";;"), 0, 0);
    for (const QString& pattern : all.section(u'(', 1).chopped(1).split(u' '))
        EXPECT_TRUE(filter.section(QStringLiteral(";;"), 1).contains(pattern)) << pattern.toStdString();

    const QString path = makeText(QStringLiteral("a.txt"), "abc\n");
    openThroughDialog(path);
    m_prompter.chooseNext(QString());
    m_controller->SB_openClick();
    EXPECT_EQ(m_prompter.lastFolder(), QFileInfo(path).absolutePath());
}

TEST_F(Documents, OpenCancelledChangesNothing)
{
    const QString path = makeText(QStringLiteral("a.txt"), "abc\n");
    openThroughDialog(path);
    type(QStringLiteral("def"));
    // Puts the cursor at position 6, so that the 0 expected below shows that the command moved it
    // even though the dialog was cancelled.
    m_memo.moveCursor(QTextCursor::End);
    m_prompter.answerNext(false);
    m_controller->SB_openClick(); // no path queued: the dialog is cancelled

    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("abcdef"));
    EXPECT_TRUE(m_memo.document()->isModified());
    EXPECT_EQ(m_memo.textCursor().position(), 0);
    EXPECT_EQ(m_controller->currentFileName(), path);
}

// Yes at the save question followed by a save that did not happen (the dialog cancelled, the write
// failed) calls the command off: the unsaved text is nowhere else.
TEST_F(Documents, SaveThatDidNotHappenCallsOffTheCommand)
{
    const QString other = makeText(QStringLiteral("b.txt"), "other\n");
    ASSERT_TRUE(m_data.addHistory(other, m_clock.now()));
    m_controller = makeController();
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"new", [&] { m_controller->N35Click(); }},
        {"open", [&] {
             m_prompter.chooseNext(other); // the open dialog, should it come
             m_controller->SB_openClick();
         }},
        {"history", [&] { m_controller->ListBox1DblClick(m_controller->historyList().indexOf(other)); }},
        {"draft", [&] { m_controller->openDraft(QStringLiteral("草稿")); }},
        {"close", [&] { EXPECT_FALSE(m_controller->querySave()) << "the window must not close"; }},
    };
    const struct {
        const char* name;
        QString savedAs; // what the save dialog returns
    } saves[] = {
        {"save dialog cancelled", QString()},
        {"write failed", doc(QStringLiteral("no/such/folder/x"))},
    };
    for (const auto& save : saves) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(save.name) + ", " + c.name);
            m_view.setText(QString());
            type(QStringLiteral("未保存的文字"));
            m_prompter = ScriptedPrompter();
            m_prompter.answerNext(true);     // save? yes
            m_prompter.chooseNext(save.savedAs);

            c.run();
            EXPECT_TRUE(m_prompter.texts(test::Box::Open).isEmpty()) << "no open dialog after it";
            EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("未保存的文字"));
            EXPECT_TRUE(m_memo.document()->isModified());
            EXPECT_EQ(m_controller->currentFileName(), QString());
        }
    }
}

TEST_F(Documents, OpenUnreadableTextLeavesAnUnnamedEmptyDocument)
{
    const QString old = makeText(QStringLiteral("old.txt"), "keep me\n");
    openThroughDialog(old);
    ASSERT_TRUE(QDir().mkpath(doc(QStringLiteral("folder.txt")))); // cannot be read as a file
    openThroughDialog(doc(QStringLiteral("folder.txt")));

    EXPECT_EQ(m_prompter.texts(test::Box::Error).size(), 1);
    EXPECT_TRUE(m_memo.toPlainText().isEmpty());
    EXPECT_TRUE(m_controller->currentFileName().isEmpty());
    // Save must ask for a name rather than write the empty editor over the previous document.
    m_controller->SB_saveClick();
    EXPECT_EQ(m_prompter.texts(test::Box::Save).size(), 1);
    EXPECT_EQ(fileBytes(old), QByteArray("keep me\n"));
}

TEST_F(Documents, WordImportIsProtectedFromSave)
{
    const QStringList paragraphs{QStringLiteral("通知"), QStringLiteral("明天上午九点开会。")};
    const QByteArray word = makeWord97(paragraphs);
    const QString path = doc(QStringLiteral("news.doc"));
    ASSERT_TRUE(writeFile(path, word));
    // A file under the name the conversion might have used for its text stays as it is.
    const QString rtf = makeText(QStringLiteral("news.rtf"), "{\\rtf1 mine}");
    openThroughDialog(makeText(QStringLiteral("before.txt"), "a text document first\n"));
    const QStringList before = QDir(docs()).entryList(QDir::Files);
    openThroughDialog(path);

    EXPECT_EQ(m_memo.toPlainText(), paragraphs.join(QLatin1Char('\n')));
    EXPECT_FALSE(m_memo.document()->isModified());
    EXPECT_EQ(m_controller->currentFileName(), path);
    EXPECT_EQ(m_display, path);
    EXPECT_EQ(historyInTable().first(), path);
    EXPECT_EQ(QDir(docs()).entryList(QDir::Files), before) << "no temporary file beside the document";
    EXPECT_EQ(fileBytes(rtf), QByteArray("{\\rtf1 mine}"));
    EXPECT_TRUE(m_prompter.texts(test::Box::Plain).isEmpty());

    type(QStringLiteral("改动"));
    m_prompter.chooseNext(QString()); // the save dialog: cancelled
    EXPECT_FALSE(m_controller->SB_saveClick());
    EXPECT_EQ(m_prompter.texts(test::Box::Save).size(), 1) << "Save asks for a name";
    EXPECT_EQ(fileBytes(path), word);
}

TEST_F(Documents, DocxImport)
{
    const QString path = doc(QStringLiteral("报告.docx"));
    ASSERT_TRUE(writeDocx(path, documentXml({QStringLiteral("第一段"), QStringLiteral("第二段")})));
    openThroughDialog(path);
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("第一段\n第二段"));
    EXPECT_EQ(m_controller->currentFileName(), path);
    // currentFileName says what is shown, saveTarget where Save would write. For an imported
    // document the first is set and the second empty, which forces the dialog.
    EXPECT_TRUE(m_controller->saveTarget().isEmpty());
}

TEST_F(Documents, FailedImportShowsTheMessageAndKeepsTheFile)
{
    const QByteArray damaged = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 broken", 16);
    for (const QString& name : {QStringLiteral("damaged.doc"), QStringLiteral("notes.xyz")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeText(name, damaged);
        m_prompter.clear();
        openThroughDialog(path);

        EXPECT_EQ(m_prompter.texts(test::Box::Plain), QStringList{path + QStringLiteral(" 可能已打开")});
        EXPECT_TRUE(m_memo.toPlainText().isEmpty());
        EXPECT_TRUE(m_memo.document()->isModified());
        EXPECT_EQ(m_controller->currentFileName(), path);
        EXPECT_TRUE(historyInTable().contains(path));

        m_prompter.chooseNext(QString());
        m_controller->SB_saveClick();
        EXPECT_EQ(m_prompter.texts(test::Box::Save).size(), 1);
        EXPECT_EQ(fileBytes(path), damaged);
    }
}

TEST_F(Documents, SaveOfAnUnnamedDocumentAddsTxtAndNamesItByTheFile)
{
    type(QStringLiteral("第一行\n第二行"));
    const QString abc = doc(QStringLiteral("abc"));
    const QString abcTxt = abc + QStringLiteral(".txt");
    m_prompter.chooseNext(abc);
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_EQ(fileBytes(abcTxt), QStringLiteral("第一行\r\n第二行\r\n").toUtf8());
    EXPECT_FALSE(QFileInfo::exists(abc));
    EXPECT_FALSE(m_memo.document()->isModified());
    EXPECT_EQ(m_controller->currentFileName(), abcTxt);
    EXPECT_EQ(m_display, abcTxt);
    EXPECT_TRUE(historyInTable().isEmpty());
    EXPECT_EQ(m_prompter.lastFilter(), QStringLiteral("文本文件(*.txt)"));

    // The next Save writes the file without a dialog.
    type(QStringLiteral("?"));
    m_prompter.clear();
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_TRUE(m_prompter.shown().empty());
    EXPECT_EQ(fileBytes(abcTxt), QStringLiteral("第一行\r\n第二行?\r\n").toUtf8());

    // A new unnamed document over the existing abc.txt: the overwrite question names it; No writes
    // nothing, Yes writes.
    m_controller->N35Click();
    type(QStringLiteral("第一行\n第二行!"));
    for (const bool yes : {false, true}) {
        m_prompter.clear();
        m_prompter.chooseNext(yes ? abcTxt : abc); // "abc.txt" gets no second extension
        m_prompter.answerNext(yes);
        EXPECT_EQ(m_controller->SB_saveClick(), yes);
        EXPECT_EQ(m_prompter.texts(test::Box::Confirm),
                  QStringList{QStringLiteral("该文件: ") + abcTxt + QStringLiteral(" 已存在，要覆盖它吗？")});
        EXPECT_EQ(fileBytes(abcTxt), yes ? QStringLiteral("第一行\r\n第二行!\r\n").toUtf8()
                                        : QStringLiteral("第一行\r\n第二行?\r\n").toUtf8());
        EXPECT_FALSE(QFileInfo::exists(abcTxt + QStringLiteral(".txt")));
    }
}

TEST_F(Documents, SaveAsWritesExactlyTheNameAsksBeforeReplacingAndNamesTheDocument)
{
    const QString path = makeText(QStringLiteral("a.txt"), "a\n");
    openThroughDialog(path);
    type(QStringLiteral("b"));
    const QString target = makeText(QStringLiteral("abc"), "old contents");

    // An existing file: No leaves it and the document as they were, Yes replaces it.
    for (const bool yes : {false, true}) {
        m_prompter.clear();
        m_prompter.chooseNext(target);
        m_prompter.answerNext(yes);
        EXPECT_EQ(m_controller->N21Click(), yes);
        EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{DocumentController::overwriteText(target)});
        EXPECT_EQ(fileBytes(target), yes ? QByteArray("ab\r\n") : QByteArray("old contents"));
        EXPECT_EQ(m_memo.document()->isModified(), !yes);
        EXPECT_EQ(m_controller->currentFileName(), yes ? target : path);
    }
    EXPECT_EQ(m_display, target);
    EXPECT_EQ(fileBytes(path), QByteArray("a\n"));

    m_prompter.chooseNext(QString());
    EXPECT_FALSE(m_controller->N21Click());

    // A new file is written without a question.
    const QString fresh = doc(QStringLiteral("fresh"));
    m_prompter.clear();
    m_prompter.chooseNext(fresh);
    ASSERT_TRUE(m_controller->N21Click());
    EXPECT_TRUE(m_prompter.texts(test::Box::Confirm).isEmpty());
    EXPECT_EQ(fileBytes(fresh), QByteArray("ab\r\n"));

    // The document is the file saved last: Save writes it in place without a dialog.
    type(QStringLiteral("c"));
    m_prompter.clear();
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_TRUE(m_prompter.shown().empty());
    EXPECT_EQ(fileBytes(fresh), QByteArray("abc\r\n"));
    EXPECT_EQ(fileBytes(target), QByteArray("ab\r\n"));
}

TEST_F(Documents, CancelAtTheSaveQuestionCallsOffOpenHistoryAndReopen)
{
    const QString path = makeText(QStringLiteral("a.txt"), "abc\n");
    const QString other = makeText(QStringLiteral("b.txt"), "other\n");
    ASSERT_TRUE(m_data.addHistory(other, m_clock.now()));
    m_controller = makeController();
    openThroughDialog(path);
    type(QStringLiteral("def"));
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"open", [&] { m_controller->SB_openClick(); }},
        {"history", [&] { m_controller->ListBox1DblClick(m_controller->historyList().indexOf(other)); }},
        {"reopen as the other encoding", [&] { m_controller->reopenAsOtherEncoding(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        m_prompter.clear();
        m_prompter.answerNext(Prompter::Answer::Cancel);
        c.run();
        EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{DocumentController::savePromptText()});
        EXPECT_TRUE(m_prompter.texts(test::Box::Open).isEmpty());
        EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("abcdef"));
        EXPECT_TRUE(m_memo.document()->isModified());
        EXPECT_EQ(m_controller->currentFileName(), path);
        EXPECT_EQ(fileBytes(path), QByteArray("abc\n"));
    }
}

// Opening a file with CR LF line ends and saving it unchanged gives back the same bytes, blank lines at
// its end included.
TEST_F(Documents, OpenThenSaveKeepsEveryByte)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The reader drops the last line end and the writer puts one back. "a" with four CR LF becomes
    // "a" and three line breaks in the editor, and is written with four again; dropping all
    // trailing blank lines would lose three of them.
    const Case cases[] = {
        {"one line", "a\r\n"},
        {"a blank line at the end", "a\r\n\r\n"},
        {"three blank lines at the end", "a\r\n\r\n\r\n\r\n"},
        {"blank lines first and between", "\r\n\r\nx\r\n\r\ny\r\n"},
        {"GB18030 with a blank line at the end", gb18030(QStringLiteral("乾隆下江南\r\n第二行㐀\r\n\r\n"))},
    };
    for (const Case& c : cases) {
        const QString path = makeText(QStringLiteral("round.txt"), c.bytes);
        openThroughDialog(path);
        ASSERT_TRUE(m_controller->SB_saveClick()) << c.what;
        EXPECT_EQ(fileBytes(path), c.bytes) << c.what;
        m_memo.document()->setModified(false);
    }
}

TEST_F(Documents, SaveFailureIsReportedAndKeepsTheMark)
{
    type(QStringLiteral("text"));
    m_prompter.chooseNext(doc(QStringLiteral("no/such/folder/x")));
    EXPECT_FALSE(m_controller->SB_saveClick());
    EXPECT_EQ(m_prompter.texts(test::Box::Error).size(), 1);
    EXPECT_TRUE(m_memo.document()->isModified());
}

TEST_F(Documents, Gb18030FileIsSavedBackAsGb18030)
{
    const QString original = QStringLiteral("乾隆下江南\n第二行㐀"); // U+3400 takes four bytes
    // The four-byte character can't be written in GBK, whose characters take at most two bytes, so
    // saving as plain GBK would lose it.
    const QString path = makeText(QStringLiteral("gbk.txt"), gb18030(QStringLiteral("乾隆下江南\r\n第二行㐀\r\n")));
    openThroughDialog(path);
    EXPECT_EQ(m_memo.toPlainText(), original);
    EXPECT_EQ(m_encoding, QStringLiteral("GB18030"));
    type(QStringLiteral("。"));
    ASSERT_TRUE(m_controller->SB_saveClick());
    // The added character comes before the final line end, because that line end is not part of
    // the editor's text.
    EXPECT_EQ(fileBytes(path), gb18030(QStringLiteral("乾隆下江南\r\n第二行㐀。\r\n")));

    // Save As of that document keeps its encoding too.
    m_prompter.chooseNext(doc(QStringLiteral("copy.txt")));
    ASSERT_TRUE(m_controller->N21Click());
    EXPECT_EQ(fileBytes(doc(QStringLiteral("copy.txt"))), fileBytes(path));
}

// A file that no encoding reads whole (Latin-1 "café") opens with a warning, and Save asks before it
// writes the replacement characters over the file.
TEST_F(Documents, FileWithUnreadableBytesIsNotOverwrittenUnasked)
{
    const QByteArray latin1("caf\xE9\r\n");
    const QString path = makeText(QStringLiteral("latin1.txt"), latin1);
    openThroughDialog(path);
    EXPECT_EQ(m_prompter.texts(test::Box::Warning).size(), 1);
    EXPECT_TRUE(m_memo.toPlainText().contains(QChar(0xFFFD)));
    m_prompter.clear();
    type(QStringLiteral("!"));
    m_prompter.answerNext(false);
    EXPECT_FALSE(m_controller->SB_saveClick());
    EXPECT_EQ(m_prompter.texts(test::Box::Confirm).size(), 1);
    EXPECT_EQ(fileBytes(path), latin1) << "No keeps the file";
    m_prompter.answerNext(true);
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_NE(fileBytes(path), latin1);
    m_prompter.clear();
    type(QStringLiteral("?"));
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_TRUE(m_prompter.shown().empty()) << "once written, the file holds what the editor shows";

    // A clean file asks nothing.
    const QString clean = makeText(QStringLiteral("clean.txt"), "abc\r\n");
    openThroughDialog(clean);
    type(QStringLiteral("d"));
    m_prompter.clear();
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(Documents, ReopenAsTheOtherEncoding)
{
    // 乾隆 in GBK is C7 AC C2 A1, which is also valid UTF-8 ("Ǭ¡"): it opens as GB18030, and can be
    // reopened as UTF-8 and back.
    const QByteArray bytes = gb18030(QStringLiteral("乾隆"));
    ASSERT_EQ(bytes, QByteArray("\xC7\xAC\xC2\xA1"));
    const QString path = makeText(QStringLiteral("short.txt"), bytes);
    openThroughDialog(path);
    EXPECT_EQ(m_encoding, QStringLiteral("GB18030"));
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("乾隆"));
    ASSERT_TRUE(m_controller->canReopenAsOtherEncoding());

    m_controller->reopenAsOtherEncoding();
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("Ǭ¡"));
    EXPECT_EQ(m_encoding, QStringLiteral("UTF-8"));
    EXPECT_FALSE(m_memo.document()->isModified());
    type(QStringLiteral("年间"));
    m_prompter.answerNext(false);
    m_controller->reopenAsOtherEncoding(); // back to GB18030, the edit discarded after the prompt
    EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{DocumentController::savePromptText()});
    EXPECT_EQ(m_encoding, QStringLiteral("GB18030"));
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("乾隆"));
    type(QStringLiteral("年间"));
    ASSERT_TRUE(m_controller->SB_saveClick());
    EXPECT_EQ(fileBytes(path), gb18030(QStringLiteral("乾隆年间\r\n")));

    m_controller->N35Click();
    EXPECT_FALSE(m_controller->canReopenAsOtherEncoding()) << "an unnamed document has no file";
}

TEST_F(Documents, HistoryNewestFirstAfterARestartWithoutEmptyNames)
{
    const QString a = makeText(QStringLiteral("a.txt"), "a");
    const QString b = makeText(QStringLiteral("b.txt"), "b");
    openThroughDialog(a);
    m_clock.advance(60'000);
    openThroughDialog(b);
    m_clock.advance(60'000);
    ASSERT_TRUE(m_data.addHistory(QStringLiteral(""), m_clock.now())) << m_data.lastError().toStdString();
    EXPECT_EQ(makeController()->historyList(), (QStringList{b, a}));
    m_clock.advance(60'000);
    openThroughDialog(a); // reopened: its date moves up, no second record
    EXPECT_EQ(makeController()->historyList(), (QStringList{a, b}));
    EXPECT_EQ(m_controller->historyList(), (QStringList{a, b})) << "the running list shows it as a restart would";
}

TEST_F(Documents, OpenFromHistory)
{
    const QString text = makeText(QStringLiteral("a.TXT"), "文本\n");
    const QString word = doc(QStringLiteral("w.doc"));
    ASSERT_TRUE(writeFile(word, makeWord97({QStringLiteral("文档正文")})));
    const QString rtf = makeText(QStringLiteral("x.rtf"), "{\\rtf1 text}");
    const QString gone = doc(QStringLiteral("gone.txt"));
    for (const QString& p : {gone, rtf, word, text}) {
        ASSERT_TRUE(m_data.addHistory(p, m_clock.now()));
        m_clock.advance(1000);
    }
    m_controller = makeController();
    ASSERT_EQ(m_controller->historyList(), (QStringList{text, word, rtf, gone}));

    struct Case {
        const char* name;
        int row;
        QString text;
        bool protectedDoc;
    };
    const Case cases[] = {
        {"text file", 0, QStringLiteral("文本"), false},
        {"Word document", 1, QStringLiteral("文档正文"), true},
        {"other type opens empty", 2, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(QStringLiteral("改"));
        m_prompter.clear();
        m_prompter.answerNext(false);
        m_clock.advance(60'000);
        m_controller->ListBox1DblClick(c.row);
        const QString path = m_controller->historyList().at(c.row);
        EXPECT_EQ(m_prompter.texts(test::Box::Confirm), QStringList{DocumentController::savePromptText()});
        EXPECT_EQ(m_memo.toPlainText(), c.text);
        EXPECT_FALSE(m_memo.document()->isModified());
        EXPECT_EQ(m_controller->currentFileName(), path);
        EXPECT_EQ(m_controller->saveTarget().isEmpty(), c.protectedDoc);
        EXPECT_EQ(m_display, path);
        EXPECT_EQ(m_data.historyFiles().first(), path) << "its date is set to now";
    }
    EXPECT_EQ(m_controller->historyList(), (QStringList{text, word, rtf, gone})) << "the list keeps its order";
    EXPECT_EQ(fileBytes(rtf), QByteArray("{\\rtf1 text}"));

    // A file that is gone: the warning, and nothing else changes.
    const QString before = m_memo.toPlainText();
    m_prompter.clear();
    m_controller->ListBox1DblClick(3);
    EXPECT_EQ(m_prompter.texts(test::Box::Warning), QStringList{QStringLiteral("文件不存存!")});
    EXPECT_EQ(m_controller->currentFileName(), rtf);
    EXPECT_EQ(m_memo.toPlainText(), before);
    EXPECT_EQ(m_controller->historyList().size(), 4);

    // No entry selected, or a reading in progress.
    m_stops = 0;
    m_controller->ListBox1DblClick(-1);
    EXPECT_EQ(m_stops, 0);
    m_busy = true;
    m_controller->ListBox1DblClick(0);
    EXPECT_EQ(m_stops, 1);
    EXPECT_EQ(m_controller->currentFileName(), rtf);
}

// With LibreOffice and without it: the open dialog offers its types only when it is there, and a
// history entry of such a type is converted by it, or opens empty.
TEST_F(Documents, OfficeTypesFollowWhetherLibreOfficeIsThere)
{
    const QString rtf = makeText(QStringLiteral("x.rtf"), "{\\rtf1 text}");
    ASSERT_TRUE(m_data.addHistory(rtf, m_clock.now()));
    const struct {
        const char* name;
        bool installed;
        QString text;
    } cases[] = {
        {"not installed", false, QString()},
        {"installed", true, QStringLiteral("由转换得到")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_office = c.installed ? fakeOffice() : QString();
        m_controller = makeController();
        EXPECT_EQ(m_controller->openFilter().contains(QStringLiteral("*.rtf")), c.installed)
            << m_controller->openFilter().toStdString();
        m_controller->ListBox1DblClick(0);
        EXPECT_EQ(m_memo.toPlainText(), c.text);
        EXPECT_EQ(m_controller->currentFileName(), rtf);
        EXPECT_EQ(fileBytes(rtf), QByteArray("{\\rtf1 text}")) << "the document itself is never written";
    }
}

// A text file whose name is GBK bytes (an old archive): the open dialog hands over its name with U+FFFD
// for the bytes, the history keeps that name, and both open the file.
TEST_F(Documents, FileNamedInGbkOpensThroughTheDialogAndFromTheHistory)
{
    const QByteArray gbk = QStringEncoder("GB18030").encode(QStringLiteral("广告.txt")); // not UTF-8
    const QByteArray onDisk = QFile::encodeName(docs()) + gbk;
    FILE* f = std::fopen(onDisk.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("today 8 折", f);
    std::fclose(f);
    const QString asQtGivesIt = docs() + QString::fromLocal8Bit(gbk);
    openThroughDialog(asQtGivesIt);
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("today 8 折"));
    EXPECT_TRUE(m_prompter.texts(test::Box::Error).isEmpty());

    m_controller = makeController();
    ASSERT_EQ(m_controller->historyList(), QStringList{asQtGivesIt});
    m_view.setText(QString());
    m_memo.document()->setModified(false);
    m_controller->ListBox1DblClick(0);
    EXPECT_TRUE(m_prompter.texts(test::Box::Warning).isEmpty()) << "not \"文件不存存!\"";
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("today 8 折"));
}

TEST_F(Documents, DeleteHistoryEntry)
{
    const QString a = makeText(QStringLiteral("a.txt"), "a");
    const QString b = makeText(QStringLiteral("b.txt"), "b");
    ASSERT_TRUE(m_data.addHistory(a, m_clock.now()));
    m_clock.advance(1000);
    ASSERT_TRUE(m_data.addHistory(b, m_clock.now()));
    m_controller = makeController();
    openThroughDialog(a);
    int removed = -1;
    QObject::connect(m_controller.get(), &DocumentController::historyEntryRemoved, [&](int row) { removed = row; });

    m_controller->D2Click(-1);
    EXPECT_EQ(removed, -1);
    ASSERT_EQ(m_controller->historyList(), (QStringList{a, b})) << "opened now, a is at the top";
    m_controller->D2Click(0); // a, the open document
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(m_controller->historyList(), QStringList{b});
    EXPECT_EQ(m_data.historyFiles(), QStringList{b});
    EXPECT_EQ(m_controller->currentFileName(), a);
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("a"));
}

TEST_F(Documents, SavePromptOfTheCloseCommand)
{
    EXPECT_TRUE(m_controller->querySave());
    EXPECT_TRUE(m_prompter.shown().empty()) << "nothing asked when unchanged";
    type(QStringLiteral("x"));
    m_prompter.answerNext(true);
    // The document is unnamed, so Yes leads on to the save dialog, and the chosen name gets its
    // .txt as with an ordinary Save.
    m_prompter.chooseNext(doc(QStringLiteral("closing")));
    EXPECT_TRUE(m_controller->querySave());
    EXPECT_EQ(fileBytes(doc(QStringLiteral("closing.txt"))), QByteArray("x\r\n"));
}

} // namespace

TEST_F(Documents, OpenedDraftIsUnnamedSoSaveNeverOverwritesTheFileBefore)
{
    struct Case {
        const char* name;
        std::optional<bool> answer; // the save prompt's answer, when the document was modified
        QByteArray fileAfter;
    };
    const Case cases[] = {
        {"unchanged document", std::nullopt, "原来的文件"},
        {"modified, No discards the edits", false, "原来的文件"},
        {"modified, Yes saves them first", true, "原来的文件改动\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeText(QStringLiteral("before.txt"), "原来的文件");
        openThroughDialog(path);
        if (c.answer) {
            type(QStringLiteral("改动"));
            m_prompter.answerNext(*c.answer);
        }
        m_prompter.clear();
        m_stops = 0;

        m_controller->openDraft(QStringLiteral("欢迎光临本店"));

        EXPECT_EQ(m_prompter.texts(test::Box::Confirm),
                  c.answer ? QStringList{DocumentController::savePromptText()} : QStringList{});
        EXPECT_GE(m_stops, 1) << "the stop request (Save may raise one too)";
        EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("欢迎光临本店"));
        EXPECT_FALSE(m_memo.document()->isModified());
        EXPECT_EQ(m_controller->currentFileName(), QString());
        EXPECT_EQ(m_display, QString()) << "the file display says the document has no file";

        type(QStringLiteral("再加一句"));
        m_prompter.chooseNext(QString()); // the save dialog: cancelled
        EXPECT_FALSE(m_controller->SB_saveClick());
        EXPECT_EQ(m_prompter.texts(test::Box::Save).size(), 1) << "Save asks for a name";
        EXPECT_EQ(fileBytes(path), c.fileAfter);
        m_memo.document()->setModified(false);
    }
}
