// lumora-cli for scripts and batch work: documents in through the window's import, the drafts library
// on a real draft.dat, the batch export, the help and the manual page, the exit codes.
#include "cli/drafts_command.h"
#include "cli/help.h"
#include "cli/progress.h"
#include "clirunner.h"
#include "editor/wordfixtures.h"
#include "storage/datamodule.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QRegularExpression>
#include <QThread>

#include <signal.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace lumora;
using namespace lumora::test;

namespace {

QString utf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

class CliDrafts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start from an empty library: positions and ids are then the test's own.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(folder.databasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("delete from draft"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }
    QString file(const char* name) const { return folder.path() + QString::fromUtf8(name); }
    qint64 add(const QString& name, const QString& text)
    {
        const CliResult r = runCli({QStringLiteral("drafts"), QStringLiteral("add"), QStringLiteral("--name"), name,
                                    QStringLiteral("-")},
                                   text.toUtf8());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return utf8(r.out).trimmed().toLongLong();
    }
    TempDataFolder folder;
};

TEST_F(CliDrafts, TextPrintsWhatTheEditorWouldHold)
{
    const QStringList paragraphs{QStringLiteral("通知"), QStringLiteral("明天上午九点开会。")};
    ASSERT_TRUE(writeFile(file("gbk.txt"), QStringEncoder("GB18030").encode(QStringLiteral("乾隆通知\r\n第二行\r\n"))));
    ASSERT_TRUE(writeDocx(file("news.docx"), documentXml(paragraphs)));
    ASSERT_TRUE(writeFile(file("news.doc"), makeWord97(paragraphs)));
    ASSERT_TRUE(writeFile(file("broken.docx"), "not a zip"));
    const struct {
        const char* name;
        QString path;
        int exit;
        QString out;
    } cases[] = {
        {"GBK text file", file("gbk.txt"), 0, QStringLiteral("乾隆通知\n第二行\n")},
        {"docx read natively", file("news.docx"), 0, paragraphs.join(u'\n') + u'\n'},
        {"doc through catdoc", file("news.doc"), 0, paragraphs.join(u'\n') + u'\n'},
        {"damaged docx fails", file("broken.docx"), 1, QString()},
        {"missing file fails", file("missing.txt"), 1, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = runCli({QStringLiteral("text"), c.path});
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
        EXPECT_EQ(utf8(r.out), c.out);
        EXPECT_EQ(r.err.isEmpty(), c.exit == 0);
    }

    // plan takes the same import: the .docx is read as its paragraphs.
    const CliResult plan = runCli({QStringLiteral("plan"), file("news.docx")});
    ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
    EXPECT_TRUE(utf8(plan.out).contains(QStringLiteral("明天上午九点开会"))) << plan.out.toStdString();
}

TEST_F(CliDrafts, AddListShowRemove)
{
    const QString tricky = QStringLiteral("促销/周末 \"特价\" it's");
    ASSERT_TRUE(writeDocx(file("welcome.docx"), documentXml({QStringLiteral("欢迎光临")})));
    const CliResult fromDocx = runCli({QStringLiteral("drafts"), QStringLiteral("add"), QStringLiteral("--name"),
                                       QStringLiteral("欢迎"), file("welcome.docx")});
    ASSERT_EQ(fromDocx.exitCode, 0) << fromDocx.err.toStdString();
    const qint64 first = utf8(fromDocx.out).trimmed().toLongLong();
    const qint64 second = add(tricky, QStringLiteral("周末全场八折。\n"));
    ASSERT_GT(second, first);
    {
        // An order number set in the window's dialog: the list follows the grid's order.
        TDM dm;
        ASSERT_TRUE(dm.open(folder.databasePath()));
        ASSERT_TRUE(dm.setDraftOrderno(first, 5));
    }

    const CliResult list = runCli({QStringLiteral("drafts"), QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.lines(), QStringList({QStringLiteral("1\t%1\t0\t%2").arg(second).arg(tricky),
                                         QStringLiteral("2\t%1\t5\t欢迎").arg(first)}));

    const CliResult json = runCli({QStringLiteral("drafts"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0);
    ASSERT_EQ(json.lines().size(), 2);
    const QJsonObject row = QJsonDocument::fromJson(json.lines()[0].toUtf8()).object();
    EXPECT_EQ(row.value(QStringLiteral("position")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("id")).toInteger(), second);
    EXPECT_EQ(row.value(QStringLiteral("orderno")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), tricky);

    const CliResult show = runCli({QStringLiteral("drafts"), QStringLiteral("show"), QString::number(first)});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(utf8(show.out), QStringLiteral("欢迎光临\n"));

    EXPECT_EQ(runCli({QStringLiteral("drafts"), QStringLiteral("remove"), QString::number(first)}).exitCode, 0);
    EXPECT_EQ(runCli({QStringLiteral("drafts"), QStringLiteral("list")}).lines().size(), 1);

    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
        int exit;
    } failures[] = {
        {"remove a draft that is gone", {QStringLiteral("remove"), QString::number(first)}, {}, 1},
        {"show a draft that is gone", {QStringLiteral("show"), QString::number(first)}, {}, 1},
        {"id that is no number", {QStringLiteral("show"), QStringLiteral("x")}, {}, 2},
        {"blank subject", {QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("  "), QStringLiteral("-")}, "正文", 2},
        {"no subject", {QStringLiteral("add"), QStringLiteral("-")}, "正文", 2},
        {"blank text", {QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("空"), QStringLiteral("-")}, " \n", 1},
        {"unknown drafts command", {QStringLiteral("rename")}, {}, 2},
        {"music without as-read", {QStringLiteral("export"), QStringLiteral("--music"), file("m"), file("out")}, {}, 2},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        QStringList args{QStringLiteral("drafts")};
        args << c.args;
        const CliResult r = runCli(args, c.input);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(utf8(r.err).startsWith(QStringLiteral("lumora-cli: "))) << r.err.toStdString();
    }
    EXPECT_EQ(runCli({QStringLiteral("drafts"), QStringLiteral("list")}).lines().size(), 1) << "nothing was added";
}

TEST_F(CliDrafts, ExportWritesOneFilePerDraftAndLeavesOthersAlone)
{
    add(QStringLiteral("欢迎光临"), QStringLiteral("欢迎光临本店。"));
    add(QStringLiteral("a/b \"c\""), QStringLiteral("特价。"));
    add(QStringLiteral("空稿"), QStringLiteral("x"));
    {
        TDM dm;
        ASSERT_TRUE(dm.open(folder.databasePath()));
        const QList<DraftRow> rows = dm.draftRows();
        ASSERT_EQ(rows.size(), 3);
        ASSERT_TRUE(dm.setDraftMemory(rows[2].id, QStringLiteral("  ")));
    }
    const QString out = file("usb");
    const QStringList args{QStringLiteral("drafts"), QStringLiteral("export"), QStringLiteral("--mp3"), out};
    const CliResult r = runCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), QStringList({QStringLiteral("[1/3] 01 欢迎光临.mp3"), QStringLiteral("[2/3] 02 a_b _c_.mp3"),
                                      QStringLiteral("[3/3] 03 空稿.mp3: skipped, the draft has no text")}));
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar when standard error is no terminal";
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              QStringList({QStringLiteral("01 欢迎光临.mp3"), QStringLiteral("01 欢迎光临.wav"),
                           QStringLiteral("02 a_b _c_.mp3"), QStringLiteral("02 a_b _c_.wav")}));
    EXPECT_GT(QFileInfo(out + QStringLiteral("/01 欢迎光临.wav")).size(), 1000);
    // The MP3's title tag is the draft's subject, not the numbered file name: UTF-16 after its byte-order mark.
    {
        const QByteArray mp3 = fileBytes(out + QStringLiteral("/01 欢迎光临.mp3"));
        const QString subject = QStringLiteral("欢迎光临");
        const QByteArray title = QByteArray("\xFF\xFE") +
                                 QByteArray(reinterpret_cast<const char*>(subject.utf16()), subject.size() * 2);
        EXPECT_TRUE(mp3.startsWith("ID3"));
        EXPECT_GT(mp3.indexOf(title), mp3.indexOf("TIT2")) << "no title tag with the subject";
        EXPECT_GT(mp3.indexOf("TIT2"), 0);
    }

    // A second run finds files it did not write: they stay as they are, the run fails.
    const QString wav = out + QStringLiteral("/02 a_b _c_.wav");
    ASSERT_TRUE(writeFile(wav, "mine"));
    const CliResult again = runCli(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(fileBytes(wav), QByteArray("mine"));
    EXPECT_TRUE(utf8(again.err).contains(QStringLiteral("--force"))) << again.err.toStdString();

    const CliResult forced = runCli({QStringLiteral("drafts"), QStringLiteral("export"), QStringLiteral("--mp3"),
                                     QStringLiteral("--force"), out});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_GT(QFileInfo(wav).size(), 1000);
    // As read: the pause of the ※ mark (800 ms by default) is in the file, not only the words.
    {
        TDM dm;
        ASSERT_TRUE(dm.open(folder.databasePath()));
        ASSERT_TRUE(dm.setDraftMemory(dm.draftRows()[0].id, QStringLiteral("欢迎※光临。")));
    }
    const QString plain = file("plain");
    const QString heard = file("heard");
    ASSERT_EQ(runCli({QStringLiteral("drafts"), QStringLiteral("export"), plain}).exitCode, 0);
    const CliResult asRead = runCli({QStringLiteral("drafts"), QStringLiteral("export"), QStringLiteral("--as-read"), heard});
    ASSERT_EQ(asRead.exitCode, 0) << asRead.err.toStdString();
    const qint64 plainBytes = QFileInfo(plain + QStringLiteral("/01 欢迎光临.wav")).size();
    const qint64 heardBytes = QFileInfo(heard + QStringLiteral("/01 欢迎光临.wav")).size();
    // The export format's bytes per second, from the plain file's header.
    QFile header(plain + QStringLiteral("/01 欢迎光临.wav"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QByteArray h = header.read(32);
    const quint32 byteRate = quint8(h[28]) | quint8(h[29]) << 8 | quint8(h[30]) << 16 | quint32(quint8(h[31])) << 24;
    ASSERT_GT(byteRate, 0u);
    EXPECT_GT(double(heardBytes - plainBytes) / byteRate, 0.6) << plainBytes << " " << heardBytes;
}

TEST_F(CliDrafts, AddWaitsForTheDatabaseWhileAnotherWriterHoldsIt)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(folder.databasePath());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("begin immediate")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into draft (name, orderno) values ('窗口的', 1)")));
    }
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    cli.setProcessEnvironment(env);
    cli.start(cliPath(), {QStringLiteral("drafts"), QStringLiteral("add"), QStringLiteral("--name"),
                          QStringLiteral("命令行的"), QStringLiteral("-")});
    ASSERT_TRUE(cli.waitForStarted());
    cli.write("正文");
    cli.closeWriteChannel();
    EXPECT_FALSE(cli.waitForFinished(800)) << "it waits while the other writer holds the database";
    QSqlQuery(db).exec(QStringLiteral("commit"));
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    EXPECT_EQ(runCli({QStringLiteral("drafts"), QStringLiteral("list")}).lines().size(), 2);
}

TEST_F(CliDrafts, InterruptedExportLeavesNoHalfWrittenFile)
{
    add(QStringLiteral("短"), QStringLiteral("欢迎光临。"));
    add(QStringLiteral("长"), QStringLiteral("尊敬的顾客朋友们，欢迎光临本店。").repeated(600));
    const QString out = file("out");
    QProcess cli;
    cli.start(cliPath(), {QStringLiteral("drafts"), QStringLiteral("export"), out});
    ASSERT_TRUE(cli.waitForStarted());
    // The first draft's line: the long one is being spoken now.
    while (!cli.canReadLine() && cli.state() == QProcess::Running)
        cli.waitForReadyRead(5000);
    EXPECT_EQ(utf8(cli.readLine()).trimmed(), QStringLiteral("[1/2] 01 短.wav"));
    ASSERT_EQ(::kill(pid_t(cli.processId()), SIGINT), 0);
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(utf8(cli.readAllStandardError()).contains(QStringLiteral("interrupted: 1 of 2")));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("01 短.wav")});
}

TEST(CliHelp, EachCommandsHelpMatchesTheManualPage)
{
    QFile page(qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/docs/lumora-cli.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const qsizetype synopsis = manual.indexOf(QStringLiteral(".SH SYNOPSIS"));
    const qsizetype description = manual.indexOf(QStringLiteral(".SH DESCRIPTION"));
    ASSERT_GT(description, synopsis);
    QStringList pageUsages = manual.mid(synopsis, description - synopsis).split(u'\n', Qt::SkipEmptyParts);
    pageUsages = pageUsages.filter(QRegularExpression(QStringLiteral("^lumora-cli ")));

    const CliResult program = runCli({QStringLiteral("--help")});
    ASSERT_EQ(program.exitCode, 0);
    QStringList helpUsages;
    for (const QString& line : utf8(program.out).split(u'\n')) {
        if (line.startsWith(QStringLiteral("  lumora-cli ")))
            helpUsages << line.mid(2);
    }
    EXPECT_EQ(helpUsages, pageUsages) << "the manual page's synopsis is the help's usage lines";

    for (const QString& command : cli::commandNames()) {
        SCOPED_TRACE(command.toStdString());
        QStringList args = command.split(u' ');
        args << QStringLiteral("--help");
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(utf8(r.out).section(u'\n', 0, 0), QStringLiteral("usage: ") + cli::commandUsage(command));
        EXPECT_TRUE(pageUsages.contains(cli::commandUsage(command)));
        EXPECT_TRUE(manual.contains(QStringLiteral(".B ") + command)) << "the page describes it";
    }
    for (const char* code : {"\n.B 0\ndone", "\n.B 1\nfailed", "\n.B 2\nbad usage"})
        EXPECT_TRUE(manual.contains(QString::fromUtf8(code))) << code;
    const CliResult version = runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(utf8(version.out).startsWith(QStringLiteral("lumora-cli 0.")));
}

TEST(CliNames, DraftFileNames)
{
    const struct {
        const char* name;
        int position;
        int count;
        QString subject;
        QString file;
    } cases[] = {
        {"two digits", 1, 9, QStringLiteral("欢迎光临"), QStringLiteral("01 欢迎光临")},
        {"as many digits as the count", 7, 120, QStringLiteral("x"), QStringLiteral("007 x")},
        {"separators and quotes", 2, 2, QStringLiteral("a/b\\c \"d\" e:f*?<>|"), QStringLiteral("02 a_b_c _d_ e_f_____")},
        {"control characters", 3, 3, QStringLiteral("一\n二\t三"), QStringLiteral("03 一_二_三")},
        {"no hidden file, no trailing dot", 4, 4, QStringLiteral("..隐藏. "), QStringLiteral("04 隐藏")},
        {"empty subject", 5, 5, QString(), QStringLiteral("05")},
        {"only dots", 6, 6, QStringLiteral("..."), QStringLiteral("06")},
        {"long subject is cut", 1, 1, QString(200, u'长'), QStringLiteral("01 ") + QString(80, u'长')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::draftFileName(c.position, c.count, c.subject), c.file) << c.name;
}

TEST(CliProgress, BarLineShowsPercentAndTimeLeft)
{
    EXPECT_EQ(cli::ProgressBar::line(0.0, 0, 10), QStringLiteral("[          ]   0%"));
    EXPECT_EQ(cli::ProgressBar::line(0.4, 8000, 10), QStringLiteral("[####      ]  40% 0:12 left"));
    EXPECT_EQ(cli::ProgressBar::line(0.5, 130000, 10), QStringLiteral("[#####     ]  50% 2:10 left"));
    EXPECT_EQ(cli::ProgressBar::line(1.5, 1000, 10), QStringLiteral("[##########] 100%"));
    EXPECT_FALSE(cli::ProgressBar(stderr).visible()) << "standard error of a test is no terminal";
}

} // namespace
