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
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>

using namespace lumora;
using namespace lumora::test;

namespace {

// Checks lumora-cli from the outside by its output, exit codes and the files it leaves, then calls
// the file name and progress helpers directly. The fixture empties the draft table of a temporary
// database before each test. Tests then change that database on connections of their own, through
// TDM or plain SQL, and expect the next command to see the change. Where a test has to act while a
// command is still running, it drives a QProcess itself instead of calling runCli.
QString utf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

class CliDrafts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start from an empty library: positions and ids are then the test's own.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(folder.databasePath());
        ASSERT_TRUE(db.open());
        // The query is a temporary, so it is gone before the connection is removed below.
        QSqlQuery(db).exec(QStringLiteral("delete from draft"));
        db.close();
        // Qt wants no QSqlDatabase handle left on a connection when it is removed, so the local
        // one is replaced by an empty one first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }
    // Joins with no separator of its own, so it relies on path() ending in a slash. The name is
    // decoded as UTF-8.
    QString file(const char* name) const { return folder.path() + QString::fromUtf8(name); }
    // Adds a draft with its text on standard input (the "-" argument) and returns the id, which is
    // the command's whole output. Output that is not a number comes back as 0.
    qint64 add(const QString& name, const QString& text)
    {
        const CliResult r = runCli({QStringLiteral("drafts"), QStringLiteral("add"), QStringLiteral("--name"), name,
                                    QStringLiteral("-")},
                                   text.toUtf8());
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning qint64 cannot do.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return utf8(r.out).trimmed().toLongLong();
    }
    TempDataFolder folder;
};

// A file-size limit (ulimit -f) met in the middle of an export is a message and exit 1 like a full disk,
// never the end of the program by SIGXFSZ, and no temporary file is left behind.
TEST_F(CliDrafts, ExportBeyondTheFileSizeLimitSaysSoAndLeavesNothing)
{
    add(QStringLiteral("长稿"), QString(QStringLiteral("欢迎光临本店，本店商品八折优惠。")).repeated(20));
    const QString in = file("long.txt");
    ASSERT_TRUE(writeFile(in, QString(QStringLiteral("欢迎光临本店，本店商品八折优惠。")).repeated(20).toUtf8()));
    const QString outDir = file("limited");
    ASSERT_TRUE(QDir().mkpath(outDir));
    const struct {
        const char* name;
        QStringList args;
    } commands[] = {
        {"export", {QStringLiteral("export"), in, outDir + QStringLiteral("/a.wav")}},
        {"export mp3", {QStringLiteral("export"), in, outDir + QStringLiteral("/a.mp3")}},
        {"drafts export", {QStringLiteral("drafts"), QStringLiteral("export"), outDir}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        const CliResult r = runCli(c.args, {}, 60000, [] {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64 * 1024; // some seconds of speech
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(r.exitCode, 1) << "-1: ended by a signal; " << r.err.toStdString();
        EXPECT_TRUE(utf8(r.err).contains(QStringLiteral("文件太大"))) << r.err.toStdString();
        EXPECT_EQ(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing left";
    }
}

TEST_F(CliDrafts, TextPrintsWhatTheEditorWouldHold)
{
    const QStringList paragraphs{QStringLiteral("通知"), QStringLiteral("明天上午九点开会。")};
    // The text goes in as GB18030 bytes with CRLF line ends; the table below expects it back as
    // UTF-8 with plain LF.
    ASSERT_TRUE(writeFile(file("gbk.txt"), QStringEncoder("GB18030").encode(QStringLiteral("乾隆通知\r\n第二行\r\n"))));
    ASSERT_TRUE(writeDocx(file("news.docx"), documentXml(paragraphs)));
    ASSERT_TRUE(writeFile(file("news.doc"), makeWord97(paragraphs)));
    ASSERT_TRUE(writeFile(file("broken.docx"), "not a zip"));
    // A document that can be read ends with one newline in the output, and one that cannot gives
    // exit code 1 and prints nothing on standard output.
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
        // Holds both ways: success leaves standard error empty, and a failure has to write
        // something there.
        EXPECT_EQ(r.err.isEmpty(), c.exit == 0);
    }

    // plan takes the same import: the .docx is read as its paragraphs.
    const CliResult plan = runCli({QStringLiteral("plan"), file("news.docx")});
    ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
    EXPECT_TRUE(utf8(plan.out).contains(QStringLiteral("明天上午九点开会"))) << plan.out.toStdString();
}

// The type of an input is told by its content: a PDF or a picture is refused whatever its name, a
// .docx without its extension is read as one, an .odt is refused while LibreOffice is missing; a text
// without a byte-order mark in UTF-16 or Big5 is read as such, not as GB18030.
TEST_F(CliDrafts, InputTypeAndEncodingByContent)
{
    const QStringList paragraphs{QStringLiteral("通知"), QStringLiteral("明天上午九点开会。")};
    const QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000000010000000108060000001F15C489");
    // The start of an OpenDocument text: its first zip entry is the stored "mimetype".
    QByteArray odt = QByteArray::fromHex("504B0304140000000000") + QByteArray(20, '\0');
    odt[26] = 8; // the name's length
    odt += "mimetypeapplication/vnd.oasis.opendocument.text";
    odt += QByteArray(200, '\0');
    ASSERT_TRUE(writeFile(file("scan.txt"), pdf));
    ASSERT_TRUE(writeFile(file("logo.txt"), png));
    ASSERT_TRUE(writeFile(file("notice.odt"), odt));
    ASSERT_TRUE(writeDocx(file("news"), documentXml(paragraphs)));
    const QString announcement = QStringLiteral("欢迎光临本店，今天全场八折。\r\n请排队付款。\r\n");
    const QString traditional = QStringLiteral("歡迎光臨本店，今天全場八折。\r\n請排隊付款。\r\n");
    const QString latin = QStringLiteral("Welcome, 20% off today.\r\n");
    ASSERT_TRUE(writeFile(file("le.txt"), QStringEncoder(QStringEncoder::Utf16LE).encode(announcement)));
    ASSERT_TRUE(writeFile(file("be.txt"), QStringEncoder(QStringEncoder::Utf16BE).encode(announcement)));
    ASSERT_TRUE(writeFile(file("latin16.txt"), QStringEncoder(QStringEncoder::Utf16LE).encode(latin)));
    ASSERT_TRUE(writeFile(file("big5.txt"), QStringEncoder("Big5").encode(traditional)));
    ASSERT_TRUE(writeFile(file("gbk.txt"), QStringEncoder("GB18030").encode(announcement)));
    ASSERT_TRUE(writeFile(file("gbk-traditional.txt"), QStringEncoder("GB18030").encode(traditional)));
    QProcessEnvironment noOffice;
    noOffice.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent")); // no soffice to be found
    auto lines = [](const QString& s) { return QString(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
        int exit;
        QString out;     // standard output when it succeeds
        QString errHas;  // a part of the message when it fails
    } cases[] = {
        {"PDF named .txt refused", {QStringLiteral("text"), file("scan.txt")}, {}, 1, {}, QStringLiteral("PDF")},
        {"picture named .txt refused", {QStringLiteral("text"), file("logo.txt")}, {}, 1, {}, QStringLiteral("PNG")},
        {"PDF on standard input refused", {QStringLiteral("text"), QStringLiteral("-")}, pdf, 1, {},
         QStringLiteral("PDF")},
        {"PDF refused by drafts add",
         {QStringLiteral("drafts"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("x"),
          file("scan.txt")},
         {}, 1, {}, QStringLiteral("PDF")},
        {"odt without LibreOffice refused", {QStringLiteral("text"), file("notice.odt")}, {}, 1, {},
         QStringLiteral("LibreOffice")},
        {"docx without its extension", {QStringLiteral("text"), file("news")}, {}, 0,
         paragraphs.join(u'\n') + u'\n', {}},
        {"UTF-16 LE without a mark", {QStringLiteral("text"), file("le.txt")}, {}, 0, lines(announcement), {}},
        {"UTF-16 BE without a mark", {QStringLiteral("text"), file("be.txt")}, {}, 0, lines(announcement), {}},
        {"Latin UTF-16 without a mark", {QStringLiteral("text"), file("latin16.txt")}, {}, 0, lines(latin), {}},
        {"Big5", {QStringLiteral("text"), file("big5.txt")}, {}, 0, lines(traditional), {}},
        {"GBK stays GBK", {QStringLiteral("text"), file("gbk.txt")}, {}, 0, lines(announcement), {}},
        {"traditional text in GBK stays GBK", {QStringLiteral("text"), file("gbk-traditional.txt")}, {}, 0,
         lines(traditional), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = runCli(c.args, c.input, 60000, {}, noOffice);
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
        if (c.exit == 0) {
            EXPECT_EQ(utf8(r.out), c.out);
        } else {
            EXPECT_TRUE(r.out.isEmpty()) << "no raw bytes printed: " << r.out.left(40).toStdString();
            EXPECT_TRUE(utf8(r.err).contains(c.errHas)) << r.err.toStdString();
        }
    }
    EXPECT_TRUE(runCli({QStringLiteral("drafts"), QStringLiteral("list")}).lines().isEmpty()) << "nothing was added";
}

// --music must bring music: a file that is none fails with a message; a folder's files are found
// wherever the command runs, names that are not UTF-8 (GBK) included.
TEST_F(CliDrafts, MusicOfAnExportIsThereOrTheExportFails)
{
    const QString in = file("short.txt");
    ASSERT_TRUE(writeFile(in, QStringLiteral("欢迎光临。").toUtf8()));
    // Two seconds of a loud 440 Hz tone, 44.1 kHz stereo.
    QByteArray samples;
    for (int i = 0; i < 88200; ++i) {
        const qint16 v = qint16(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        samples.append(reinterpret_cast<const char*>(&v), 2).append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray wav = "RIFF" + u32(36 + samples.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) +
                           u32(176400) + u16(4) + u16(16) + "data" + u32(samples.size()) + samples;
    const QString music = file("music");
    ASSERT_TRUE(QDir().mkpath(music));
    const QByteArray gbkName = QFile::encodeName(music) + '/' + QStringEncoder("GB18030").encode(QStringLiteral("背景.wav"));
    FILE* f = std::fopen(gbkName.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(wav.constData(), 1, std::size_t(wav.size()), f);
    std::fclose(f);
    ASSERT_TRUE(writeFile(file("notes.mp3"), "these are notes, not music"));
    const QString junk = file("junk");
    ASSERT_TRUE(QDir().mkpath(junk));
    ASSERT_TRUE(writeFile(junk + QStringLiteral("/a.mp3"), "not an mp3"));

    auto exportWith = [&](const QStringList& music, const char* out) {
        QStringList args{QStringLiteral("export"), QStringLiteral("--as-read")};
        args << music << in << file(out);
        return runCli(args);
    };
    const CliResult plain = exportWith({}, "plain.wav");
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const CliResult withMusic = exportWith({QStringLiteral("--music"), music}, "music.wav");
    ASSERT_EQ(withMusic.exitCode, 0) << withMusic.err.toStdString();
    EXPECT_NE(fileBytes(file("music.wav")), fileBytes(file("plain.wav"))) << "the music is in the file";

    const struct {
        const char* name;
        QString music;
        QString errHas;
    } failures[] = {
        {"a file that is not music", file("notes.mp3"), QStringLiteral("no music")},
        {"a folder without playable music", junk, QStringLiteral("no music files")},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        const CliResult r = exportWith({QStringLiteral("--music"), c.music}, "failed.wav");
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(utf8(r.err).contains(c.errHas)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file("failed.wav")));
    }
}

// A subject with control characters (an escape sequence that would retitle or recolour the terminal) is
// listed with them written out; the JSON line keeps the subject as it is, escaped by JSON.
TEST_F(CliDrafts, ListWritesControlCharactersOut)
{
    const QString hostile = QStringLiteral("\x1b]0;pwned\x07红\x1b[31m\u009b末");
    const qint64 id = add(hostile, QStringLiteral("正文"));
    const CliResult list = runCli({QStringLiteral("drafts"), QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.lines(), QStringList{QStringLiteral("1\t%1\t0\t\\x1b]0;pwned\\x07红\\x1b[31m\\x9b末").arg(id)});
    EXPECT_FALSE(list.out.contains('\x1b'));
    const CliResult json = runCli({QStringLiteral("drafts"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(json.lines().size(), 1);
    EXPECT_FALSE(json.out.contains('\x1b'));
    EXPECT_EQ(QJsonDocument::fromJson(json.lines()[0].toUtf8()).object().value(QStringLiteral("name")).toString(), hostile);
}

TEST_F(CliDrafts, AddListShowRemove)
{
    // The slash matters to file names, the apostrophe to SQL strings and the double quotes to
    // JSON. The name has to come back unchanged from both forms of the list.
    const QString tricky = QStringLiteral("促销/周末 \"特价\" it's");
    ASSERT_TRUE(writeDocx(file("welcome.docx"), documentXml({QStringLiteral("欢迎光临")})));
    const CliResult fromDocx = runCli({QStringLiteral("drafts"), QStringLiteral("add"), QStringLiteral("--name"),
                                       QStringLiteral("欢迎"), file("welcome.docx")});
    ASSERT_EQ(fromDocx.exitCode, 0) << fromDocx.err.toStdString();
    const qint64 first = utf8(fromDocx.out).trimmed().toLongLong();
    const qint64 second = add(tricky, QStringLiteral("周末全场八折。\n"));
    // The later draft has the greater id, so when it is listed first below, the order cannot come
    // from the ids.
    ASSERT_GT(second, first);
    {
        // An order number set in the window's dialog: the list follows the grid's order.
        TDM dm;
        ASSERT_TRUE(dm.open(folder.databasePath()));
        // The first draft now has order number 5 and the second still has 0, so the second moves
        // to position 1.
        ASSERT_TRUE(dm.setDraftOrderno(first, 5));
    }

    const CliResult list = runCli({QStringLiteral("drafts"), QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The columns are position, id, order number and name, with tabs between them. Positions count
    // the rows as listed and are not stored ids.
    EXPECT_EQ(list.lines(), QStringList({QStringLiteral("1\t%1\t0\t%2").arg(second).arg(tricky),
                                         QStringLiteral("2\t%1\t5\t欢迎").arg(first)}));

    const CliResult json = runCli({QStringLiteral("drafts"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0);
    // The JSON form is one object per line and not an array, so each line can be parsed by itself.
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

    // Exit code 2 stands for a command line that is wrong in itself, 1 for a valid one that could
    // not be carried out. So a blank subject, given as an argument, is 2, while blank text from
    // standard input is 1.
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
        // Standard output stays empty on failure, so a script that captures the new id never takes
        // a message for it.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(utf8(r.err).startsWith(QStringLiteral("lumora-cli: "))) << r.err.toStdString();
    }
    // One draft was left after the removal above, and the refused adds must not have changed that
    // count.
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

    // A second run finds files it did not write: they stay as they are, the run fails. A dangling link
    // is a name taken too: nothing is written through it.
    const QString wav = out + QStringLiteral("/02 a_b _c_.wav");
    ASSERT_TRUE(writeFile(wav, "mine"));
    const QString linked = out + QStringLiteral("/01 欢迎光临.mp3");
    const QString elsewhere = file("elsewhere.mp3");
    ASSERT_TRUE(QFile::remove(linked));
    ASSERT_TRUE(QFile::remove(out + QStringLiteral("/01 欢迎光临.wav"))); // the link alone keeps the draft out
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    const CliResult again = runCli(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(fileBytes(wav), QByteArray("mine"));
    EXPECT_TRUE(utf8(again.err).contains(QStringLiteral("--force"))) << again.err.toStdString();
    EXPECT_TRUE(utf8(again.err).contains(linked)) << again.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "written through the dangling link";
    EXPECT_TRUE(QFileInfo(linked).isSymLink());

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

TEST_F(CliDrafts, DraftsSideBySideKeepTheirOrderAndTheirSound)
{
    // A long draft first and short ones after: side by side the short ones are done first, yet the lines come in
    // the drafts' order, and every file is the one a run in order (ExportThreads=1) makes, in length: within a
    // few per cent, since espeak-ng's pauses depend a little on what it spoke before (in order, a short draft
    // follows the long one in the same engine; side by side it is spoken by a fresh worker), while one word
    // lost or doubled in a draft this short is a tenth of it.
    add(QStringLiteral("长"), QStringLiteral("尊敬的顾客朋友们，欢迎光临本店。").repeated(80));
    for (int i = 2; i <= 6; ++i)
        add(QStringLiteral("短%1").arg(i), QStringLiteral("特价商品%1号。").arg(i));
    QStringList expected;
    for (int i = 1; i <= 6; ++i)
        expected << QStringLiteral("[%1/6] 0%1 %2.mp3").arg(i).arg(i == 1 ? QStringLiteral("长") : QStringLiteral("短%1").arg(i));
    QMap<QString, qint64> sizes[2];
    for (const int cap : {1, 0}) {
        ASSERT_TRUE(writeFile(folder.settingsPath(), QStringLiteral("[System]\nExportThreads=%1\n").arg(cap).toUtf8()));
        const QString out = folder.path() + QStringLiteral("cap%1").arg(cap);
        const CliResult r = runCli({QStringLiteral("drafts"), QStringLiteral("export"), QStringLiteral("--mp3"), out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.lines(), expected) << cap;
        for (const QFileInfo& f : QDir(out).entryInfoList(QDir::Files))
            sizes[cap == 1 ? 0 : 1][f.fileName()] = f.size();
    }
    ASSERT_EQ(sizes[0].keys(), sizes[1].keys());
    ASSERT_EQ(sizes[0].size(), 12);
    for (const QString& name : sizes[0].keys()) {
        if (name.endsWith(QStringLiteral(".wav"))) {
            EXPECT_NEAR(double(sizes[1][name]) / double(sizes[0][name]), 1.0, 0.06) << name.toStdString();
        }
    }
}

TEST_F(CliDrafts, AddWaitsForTheDatabaseWhileAnotherWriterHoldsIt)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(folder.databasePath());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        // "begin immediate" takes SQLite's write lock at once, where a plain "begin" would wait
        // for the first write.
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
    // Ends the command's input. Left open, the command could be waiting for more text and not for
    // the database, and the next check would pass for the wrong reason.
    cli.closeWriteChannel();
    EXPECT_FALSE(cli.waitForFinished(800)) << "it waits while the other writer holds the database";
    // The commit releases the lock, and the waiting command can now write its row.
    QSqlQuery(db).exec(QStringLiteral("commit"));
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    // Both rows are there: the one inserted by the other writer and the one added by the command.
    EXPECT_EQ(runCli({QStringLiteral("drafts"), QStringLiteral("list")}).lines().size(), 2);
}

TEST_F(CliDrafts, InterruptedExportLeavesNoHalfWrittenFile)
{
    add(QStringLiteral("短"), QStringLiteral("欢迎光临。"));
    // 600 repeats keep the second draft in work long enough for the signal to arrive before it is
    // finished.
    add(QStringLiteral("长"), QStringLiteral("尊敬的顾客朋友们，欢迎光临本店。").repeated(600));
    const QString out = file("out");
    QProcess cli;
    cli.start(cliPath(), {QStringLiteral("drafts"), QStringLiteral("export"), out});
    ASSERT_TRUE(cli.waitForStarted());
    // The first draft's line: the long one is being spoken now.
    while (!cli.canReadLine() && cli.state() == QProcess::Running)
        cli.waitForReadyRead(5000);
    // The loop also ends when the process stops early; the line is then missing or wrong, and the
    // test fails here.
    EXPECT_EQ(utf8(cli.readLine()).trimmed(), QStringLiteral("[1/2] 01 短.wav"));
    ASSERT_EQ(::kill(pid_t(cli.processId()), SIGINT), 0);
    ASSERT_TRUE(cli.waitForFinished(10000));
    // Unhandled, SIGINT would kill the process and Qt would report CrashExit. A normal exit shows
    // that the command caught the signal and chose its exit code.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(utf8(cli.readAllStandardError()).contains(QStringLiteral("interrupted: 1 of 2")));
    // The finished first file is kept, and nothing is left under the second draft's name.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("01 短.wav")});
}

TEST(CliHelp, EachCommandsHelpMatchesTheManualPage)
{
    // The page is found through LUMORA_SOURCE_DIR, which has to be set in the environment of the
    // test run.
    QFile page(qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/docs/lumora-cli.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The manual source writes a hyphen as "\-"; it is turned back so that options compare equal
    // to the help text.
    const QString manual = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const qsizetype synopsis = manual.indexOf(QStringLiteral(".SH SYNOPSIS"));
    const qsizetype description = manual.indexOf(QStringLiteral(".SH DESCRIPTION"));
    // Keeps the length passed to mid() positive. If both headings are absent, the indexes are -1
    // and -1, and this fails as well.
    ASSERT_GT(description, synopsis);
    QStringList pageUsages = manual.mid(synopsis, description - synopsis).split(u'\n', Qt::SkipEmptyParts);
    pageUsages = pageUsages.filter(QRegularExpression(QStringLiteral("^lumora-cli ")));

    const CliResult program = runCli({QStringLiteral("--help")});
    ASSERT_EQ(program.exitCode, 0);
    QStringList helpUsages;
    for (const QString& line : utf8(program.out).split(u'\n')) {
        // The help indents its usage lines by two spaces, which are cut off before the comparison.
        // The lists are compared in order, so moving a usage line in one place means moving it in
        // the other.
        if (line.startsWith(QStringLiteral("  lumora-cli ")))
            helpUsages << line.mid(2);
    }
    EXPECT_EQ(helpUsages, pageUsages) << "the manual page's synopsis is the help's usage lines";

    for (const QString& command : cli::commandNames()) {
        SCOPED_TRACE(command.toStdString());
        // A command name with a space in it has to reach the program as separate arguments.
        QStringList args = command.split(u' ');
        args << QStringLiteral("--help");
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(utf8(r.out).section(u'\n', 0, 0), QStringLiteral("usage: ") + cli::commandUsage(command));
        EXPECT_TRUE(pageUsages.contains(cli::commandUsage(command)));
        EXPECT_TRUE(manual.contains(QStringLiteral(".B ") + command)) << "the page describes it";
    }
    // Each exit code has to be followed, on the very next line of the page, by text that opens
    // with these words.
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
        {"the cut keeps a character pair whole", 1, 1, QString(79, u'长') + QStringLiteral("𠀀𠀀"),
         QStringLiteral("01 ") + QString(79, u'长')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::draftFileName(c.position, c.count, c.subject), c.file) << c.name;
}

TEST(CliProgress, BarLineShowsPercentAndTimeLeft)
{
    // The arguments are the share done, the elapsed milliseconds and the width of the bar. At zero
    // there is no rate to estimate from, so no time is shown.
    EXPECT_EQ(cli::ProgressBar::line(0.0, 0, 10), QStringLiteral("[          ]   0%"));
    // The time left is the elapsed time scaled by what remains: 8000 ms * 0.6 / 0.4 = 12000 ms,
    // shown as 0:12.
    EXPECT_EQ(cli::ProgressBar::line(0.4, 8000, 10), QStringLiteral("[####      ]  40% 0:12 left"));
    EXPECT_EQ(cli::ProgressBar::line(0.5, 130000, 10), QStringLiteral("[#####     ]  50% 2:10 left"));
    // A share above 1 is held at a full bar and 100%, with no time left shown.
    EXPECT_EQ(cli::ProgressBar::line(1.5, 1000, 10), QStringLiteral("[##########] 100%"));
    EXPECT_FALSE(cli::ProgressBar(stderr).visible()) << "standard error of a test is no terminal";
}

} // namespace
