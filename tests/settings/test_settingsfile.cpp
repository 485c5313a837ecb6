#include "settings/settingsfile.h"

#include "settings/colours.h"
#include "settings/fontstyle.h"
#include "common/folders.h"
#include "common/text.h"
#include "support/tempdatafolder.h"
#include "writefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

using namespace lumora;

namespace {

// Gives the GB18030 bytes of a text, so that a fixture can hold a value in that encoding whatever
// the encoding of this source.
QByteArray gb(const QString& s)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(s);
}

QByteArray u8(const char* s) { return QByteArray(s); }

// GoogleTest prints a std::string as text, so a failed comparison shows readable Chinese.
std::string show(const QString& s) { return s.toStdString(); }

// Selects which of the three typed read functions a row goes through.
enum class Kind { Text, Int, Bool };

// One row of the read table. Defaults and expected results of all three kinds are held as text, so
// one table and one comparison serve them all.
struct ReadCase {
    const char* what;
    std::optional<QByteArray> file; // nullopt: no file at all
    const char* section;
    const char* key;
    Kind kind;
    QString defaultValue; // for Int and Bool: "5", "1", "0"
    QString expected;
};

// Calls the read function for the row's kind and turns the result back into text: an integer into
// decimal digits, a boolean into 1 or 0. A boolean's default counts as true only if it is exactly
// "1".
QString readAs(const SettingsFile& settings, const ReadCase& c)
{
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    switch (c.kind) {
    case Kind::Text:
        return settings.readText(section, key, c.defaultValue);
    case Kind::Int:
        return QString::number(settings.readInt(section, key, c.defaultValue.toInt()));
    case Kind::Bool:
        return settings.readBool(section, key, c.defaultValue == QLatin1String("1")) ? QStringLiteral("1")
                                                                                      : QStringLiteral("0");
    }
    return {};
}

} // namespace

TEST(SettingsFileRead, ValuesByTheFormatRules)
{
    const QByteArray speaker = "[Speaker]\r\nRate=5\r\n";
    // At 3000 units this is well over the limit and must come back as its first 2047; the next one
    // is exactly at the limit and must come back whole.
    const QString longValue(3000, QLatin1Char('x'));
    const QString exact(2047, QLatin1Char('y'));
    // A pair that the 2047-unit limit would cut in half.
    const QString pairAtLimit = QString(2046, QLatin1Char('z')) + QString::fromUtf8("𠀀") + QStringLiteral("tail");
    const QString chinese = QString::fromUtf8("通知- 女声 Huihui");
    // Where a value must be refused, the default differs from anything the text could give.
    // $FFFFFFFF fits 32 bits and reads as -1, while $100000000 and 2147483648, one more than the
    // largest int, give the default 3. "True" is tried with both defaults, since with one alone a
    // parser that understood the word could pass. In pairAtLimit the two-unit character takes
    // units 2047 and 2048, so the cut moves back to 2046.
    const ReadCase cases[] = {
        {"no file: text default", std::nullopt, "Memo", "fontname", Kind::Text, QStringLiteral("dflt"),
         QStringLiteral("dflt")},
        {"no file: integer default", std::nullopt, "Speaker", "Rate", Kind::Int, QStringLiteral("2"),
         QStringLiteral("2")},
        {"no file: boolean default", std::nullopt, "System", "F7", Kind::Bool, QStringLiteral("1"),
         QStringLiteral("1")},
        {"missing section", speaker, "System", "Rate", Kind::Int, QStringLiteral("9"), QStringLiteral("9")},
        {"missing key", speaker, "Speaker", "Volume", Kind::Int, QStringLiteral("120"), QStringLiteral("120")},
        {"plain integer", speaker, "Speaker", "Rate", Kind::Int, QStringLiteral("2"), QStringLiteral("5")},
        {"names without regard to case", "[speaker]\nRATE=7\n", "SPEAKER", "rate", Kind::Int, QStringLiteral("2"),
         QStringLiteral("7")},
        {"blanks around key, value and section name", "  [ Speaker ]  \n  Rate  =  \t-10  \n", "Speaker", "Rate",
         Kind::Int, QStringLiteral("2"), QStringLiteral("-10")},
        {"$ hexadecimal", "[S]\nk=$1F\n", "S", "k", Kind::Int, QStringLiteral("0"), QStringLiteral("31")},
        {"0x hexadecimal", "[S]\nk=0X1f\n", "S", "k", Kind::Int, QStringLiteral("0"), QStringLiteral("31")},
        {"eight hex digits are the 32-bit pattern", "[S]\nk=$FFFFFFFF\n", "S", "k", Kind::Int, QStringLiteral("0"),
         QStringLiteral("-1")},
        {"nine hex digits do not fit", "[S]\nk=$100000000\n", "S", "k", Kind::Int, QStringLiteral("3"),
         QStringLiteral("3")},
        {"decimal beyond 32 bits", "[S]\nk=2147483648\n", "S", "k", Kind::Int, QStringLiteral("3"),
         QStringLiteral("3")},
        {"number followed by text", "[S]\nk=12abc\n", "S", "k", Kind::Int, QStringLiteral("3"), QStringLiteral("3")},
        {"empty integer", "[S]\nk=\n", "S", "k", Kind::Int, QStringLiteral("3"), QStringLiteral("3")},
        {"True is not an integer: default true", "[System]\nF7=True\n", "System", "F7", Kind::Bool,
         QStringLiteral("1"), QStringLiteral("1")},
        {"True is not an integer: default false", "[System]\nIsdealy=True\n", "System", "Isdealy", Kind::Bool,
         QStringLiteral("0"), QStringLiteral("0")},
        {"0 is false", "[System]\nF7=0\n", "System", "F7", Kind::Bool, QStringLiteral("1"), QStringLiteral("0")},
        {"any other integer is true", "[System]\nF7=$2\n", "System", "F7", Kind::Bool, QStringLiteral("0"),
         QStringLiteral("1")},
        {"present empty text is empty, not the default", "[Memo]\nfontname=\n", "Memo", "fontname", Kind::Text,
         QStringLiteral("dflt"), QString()},
        {"text keeps '=' after the first", "[S]\nk= a=b \n", "S", "k", Kind::Text, QString(), QStringLiteral("a=b")},
        {"comment line is no key", "[S]\n;k=1\n", "S", "k", Kind::Int, QStringLiteral("4"), QStringLiteral("4")},
        {"key before any section is in none", "k=1\n[S]\n", "S", "k", Kind::Int, QStringLiteral("4"),
         QStringLiteral("4")},
        {"key of another section", "[A]\nk=1\n[S]\nj=2\n", "S", "k", Kind::Int, QStringLiteral("4"),
         QStringLiteral("4")},
        {"first of two equal keys", "[S]\nk=1\nK=2\n", "S", "k", Kind::Int, QStringLiteral("0"), QStringLiteral("1")},
        {"section given twice", "[S]\na=1\n[T]\n[s]\nk=6\n", "S", "k", Kind::Int, QStringLiteral("0"),
         QStringLiteral("6")},
        {"CR line ends", "[S]\rk=8\r", "S", "k", Kind::Int, QStringLiteral("0"), QStringLiteral("8")},
        {"UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[S]\r\nk=9\r\n", "S", "k", Kind::Int,
         QStringLiteral("0"), QStringLiteral("9")},
        {"GB18030 text", "[character]\r\nreader1=" + gb(chinese) + "\r\n", "character", "reader1", Kind::Text,
         QString(), chinese},
        {"UTF-8 text", "[character]\r\nreader1=" + chinese.toUtf8() + "\r\n", "character", "reader1", Kind::Text,
         QString(), chinese},
        {"ideographic space is part of the value", "[S]\nk=" + QString::fromUtf8("　值").toUtf8() + "\n", "S", "k",
         Kind::Text, QString(), QString::fromUtf8("　值")},
        {"text cut at 2047 units", "[S]\nk=" + longValue.toUtf8() + "\n", "S", "k", Kind::Text, QString(),
         longValue.left(2047)},
        {"text of exactly 2047 units", "[S]\nk=" + exact.toUtf8() + "\n", "S", "k", Kind::Text, QString(), exact},
        {"the limit does not cut a pair", "[S]\nk=" + pairAtLimit.toUtf8() + "\n", "S", "k", Kind::Text, QString(),
         pairAtLimit.left(2046)},
    };
    test::TempDataFolder home(false);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one folder. Without the removal, a row that wants no file would read the
        // one left by the row before.
        QFile::remove(home.settingsPath());
        if (c.file)
            home.writeSettings(*c.file);
        // A new object for each row, so nothing parsed for an earlier row can answer this one.
        const SettingsFile settings;
        EXPECT_EQ(show(readAs(settings, c)), show(c.expected));
    }
}

// One row of the write table: the file before, one text write, and the complete file after,
// compared byte for byte so that a change to any other line shows.
struct WriteCase {
    const char* what;
    std::optional<QByteArray> before;
    const char* section;
    const char* key;
    QString value;
    QByteArray after;
};

TEST(SettingsFileWrite, ChangesOnlyTheKeyLine)
{
    const QString chinese = QString::fromUtf8("乾隆- 男声");
    // The comment line holds the bytes of this source file, while the value is in GB18030. The
    // expected results repeat that line unchanged, so a write has to carry other lines over as
    // bytes and not decode and encode them again.
    const QByteArray gbFile = "; 设置\r\n[character]\r\nreader1=" + gb(QString::fromUtf8("通知- 女声")) + "\r\n";
    // The blanks around "=" matter. Writing 3 to "RATE = 5 " must give "RATE =3": what stands
    // before the sign is kept, and everything after it is replaced.
    const QByteArray other = "; kept comment\r\n[Speaker]\r\nRATE = 5 \r\nVolume=100\r\n\r\n[System]\r\nF7=1\r\n";
    // The row with line breaks turns "a\r\nb\nc" into "a  b c": CR and LF become one blank each,
    // so the pair leaves two. Were they written as they are, the rest of the value would become
    // lines of their own. A new file gets CR LF, while a file that uses LF alone keeps it for
    // added lines.
    const WriteCase cases[] = {
        {"a new file", std::nullopt, "Memo", "memocolor", QStringLiteral("clTeal"), "[Memo]\r\nmemocolor=clTeal\r\n"},
        {"replaces the value, keeps the key's spelling and every other line", other, "speaker", "rate",
         QStringLiteral("3"), "; kept comment\r\n[Speaker]\r\nRATE =3\r\nVolume=100\r\n\r\n[System]\r\nF7=1\r\n"},
        {"adds the key after the section's last line, before the blank one", other, "Speaker", "Datetimetype",
         QStringLiteral("4"),
         "; kept comment\r\n[Speaker]\r\nRATE = 5 \r\nVolume=100\r\nDatetimetype=4\r\n\r\n[System]\r\nF7=1\r\n"},
        {"adds a missing section at the end", other, "Memo", "fontsize", QStringLiteral("14"),
         other + "[Memo]\r\nfontsize=14\r\n"},
        {"ends an unterminated last line first", "[A]\r\nx=1", "B", "y", QStringLiteral("2"),
         "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"adds to an unterminated last section", "[A]\r\nx=1", "A", "y", QStringLiteral("2"),
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"new lines take the file's line end", "[A]\nx=1\n", "A", "y", QStringLiteral("2"), "[A]\nx=1\ny=2\n"},
        {"an empty section gets its first key", "[A]\n[B]\nz=0\n", "a", "y", QStringLiteral("2"),
         "[A]\ny=2\n[B]\nz=0\n"},
        {"the first of two equal keys", "[A]\nx=1\nx=2\n", "A", "X", QStringLiteral("9"), "[A]\nx=9\nx=2\n"},
        {"an empty value", "[A]\nx=1\n", "A", "x", QString(), "[A]\nx=\n"},
        {"line breaks in the value become blanks", "[A]\n", "A", "x", QStringLiteral("a\r\nb\nc"),
         "[A]\nx=a  b c\n"},
        {"the byte-order mark stays", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", chinese,
         "\xEF\xBB\xBF[A]\r\nx=" + chinese.toUtf8() + "\r\n"},
        {"a file of only a byte-order mark", u8("\xEF\xBB\xBF"), "A", "x", QStringLiteral("1"),
         "\xEF\xBB\xBF[A]\r\nx=1\r\n"},
        {"a UTF-8 file gets UTF-8", "[A]\r\nx=" + QString::fromUtf8("中文").toUtf8() + "\r\n", "character", "reader2",
         chinese, "[A]\r\nx=" + QString::fromUtf8("中文").toUtf8() + "\r\n[character]\r\nreader2=" + chinese.toUtf8()
                      + "\r\n"},
        {"a GB18030 file stays GB18030", gbFile, "character", "reader2", chinese,
         gbFile + "reader2=" + gb(chinese) + "\r\n"},
        {"a GB18030 file's key replaced in GB18030", gbFile, "character", "reader1", chinese,
         "; 设置\r\n[character]\r\nreader1=" + gb(chinese) + "\r\n"},
        // Only y's old value made the file GB18030; x's GBK bytes are valid UTF-8 by chance.
        {"a GB18030 file the change would leave valid UTF-8 is written in UTF-8",
         "[A]\r\nx=" + gb(QString::fromUtf8("乾隆")) + "\r\ny=" + gb(QString::fromUtf8("男声")) + "\r\n", "A", "y",
         QStringLiteral("1"), "[A]\r\nx=" + QString::fromUtf8("乾隆").toUtf8() + "\r\ny=1\r\n"},
    };
    // The GB18030 fixture must really be invalid UTF-8, or the case shows nothing.
    ASSERT_EQ(text::detectEncoding(gbFile), text::Encoding::Gb18030);
    test::TempDataFolder home(false);
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from its own file or from none, so the order of the rows does not
        // matter.
        QFile::remove(home.settingsPath());
        if (c.before)
            home.writeSettings(*c.before);
        SettingsFile settings;
        ASSERT_TRUE(settings.writeText(QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.value))
            << show(settings.lastError());
        EXPECT_TRUE(settings.lastError().isEmpty());
        // Compared as raw bytes, because decoding first would hide a changed encoding, line end or
        // byte-order mark.
        EXPECT_EQ(home.readSettings(), c.after);
        // The value read back is the one written, except that line breaks have become blanks. The
        // same replacement is made here, one blank for each character.
        QString expected = c.value;
        expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(show(settings.readText(QString::fromUtf8(c.section), QString::fromUtf8(c.key))), show(expected));
    }
}

// Three writes in a row through one object, each working on what the one before left. A write that
// changed the encoding would spoil the Chinese value already there, which a test of a single write
// might miss.
TEST(SettingsFileWrite, GbFileKeepsItsChineseValuesAcrossWrites)
{
    test::TempDataFolder home(false);
    const QString first = QString::fromUtf8("通知- 女声");
    home.writeSettings("[character]\r\nreader1=" + gb(first) + "\r\n");
    SettingsFile settings;
    ASSERT_TRUE(settings.write(keys::reader(2), QString::fromUtf8("学校- 男声")));
    // Rate and F7 belong to sections the file does not have yet, so these writes extend a GB18030
    // file with plain ASCII lines.
    ASSERT_TRUE(settings.write(keys::Rate, 7));
    ASSERT_TRUE(settings.write(keys::F7, false));
    // The two names must still make the file invalid as UTF-8, or later reads would decode them
    // wrongly.
    EXPECT_EQ(text::detectEncoding(home.readSettings()), text::Encoding::Gb18030);
    EXPECT_EQ(show(settings.readText(keys::reader1)), show(first));
    EXPECT_EQ(show(settings.readText(keys::reader2)), "学校- 男声");
    EXPECT_EQ(settings.readInt(keys::Rate), 7);
    EXPECT_FALSE(settings.readBool(keys::F7));
}

// Booleans are written as 1 and 0 and numbers in decimal. Sections appear in the order of their
// first write, and Tts_information joins the [System] section that Showgrid made instead of
// opening a second one.
TEST(SettingsFileWrite, TypedWritesSpellValuesAsTheFileDoes)
{
    test::TempDataFolder home(false);
    SettingsFile settings;
    ASSERT_TRUE(settings.write(keys::Rate, -3));
    ASSERT_TRUE(settings.write(keys::Showgrid, false));
    ASSERT_TRUE(settings.write(keys::Tts_information, true));
    ASSERT_TRUE(settings.write(keys::fontname, QStringLiteral("Noto Sans CJK SC")));
    EXPECT_EQ(home.readSettings(), QByteArray("[Speaker]\r\nRate=-3\r\n[System]\r\nShowgrid=0\r\nTts_information=1\r\n"
                                              "[Memo]\r\nfontname=Noto Sans CJK SC\r\n"));
}

TEST(SettingsFileWrite, AFailedWriteReportsThePathAndLeavesTheFile)
{
    test::TempDataFolder home(false);
    const QByteArray before = "[Speaker]\r\nRate=5\r\n";
    home.writeSettings(before);
    // The same checks run for both kinds of failure, with a new SettingsFile each time so that the
    // error text of the first cannot satisfy the second.
    for (const auto way : {test::WriteFailure::Way::ReadOnlyFolderOrFullDisk, test::WriteFailure::Way::FullDisk}) {
        SettingsFile settings;
        // Starts as true, so the check below passes only if write() itself reported the failure.
        bool written = true;
        {
            // The failure lasts as long as this object. The inner block ends it before the checks,
            // which have to read the file and list the folder.
            test::WriteFailure failure(home.path(), way);
            SCOPED_TRACE(failure.way());
            written = settings.write(keys::memocolor, QStringLiteral("clTeal"));
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(settings.lastError().isEmpty());
        EXPECT_EQ(show(settings.writeFailureMessage()), "Unable to write to " + show(home.settingsPath()));
        EXPECT_EQ(home.readSettings(), before);
        // Hidden files are listed too, because a leftover temporary file could have a name that
        // starts with a dot.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("setinfo.ini")})
            << "no temporary file is left behind";
        // The object whose write failed must still give the old value, not the default and not a
        // half-made change.
        EXPECT_EQ(settings.readInt(keys::Rate), 5);
    }

    // A folder that cannot exist (its parent is a file) fails for root too.
    SettingsFile nowhere(home.settingsPath() + QStringLiteral("/setinfo.ini"));
    // A write that fails before there is any file to open still has to name the path it was given.
    EXPECT_FALSE(nowhere.write(keys::Rate, 1));
    EXPECT_EQ(show(nowhere.writeFailureMessage()), "Unable to write to " + show(nowhere.path()));
    EXPECT_EQ(show(writeFailureMessage(QStringLiteral("/x/setinfo.ini"))), "Unable to write to /x/setinfo.ini");
}

TEST(SettingsFileWrite, AnUnreadableFileIsNotReplaced)
{
    test::TempDataFolder home(false);
    // A folder in place of the file cannot be read: writing must not make a new file of one key.
    ASSERT_TRUE(QDir().mkpath(home.settingsPath()));
    SettingsFile settings;
    // A failed read must not be taken for an empty file. If it were, the write would go on with
    // the one key it was given and lose all others.
    EXPECT_FALSE(settings.write(keys::Rate, 1));
    EXPECT_TRUE(QFileInfo(home.settingsPath()).isDir());
    // 2 is the default of Rate, so a read of something unreadable ends as if the file were
    // missing.
    EXPECT_EQ(settings.readInt(keys::Rate), 2);
}

// Names that are no regular file, and a file far beyond any settings: a read gives the defaults at once
// (a FIFO would block it forever, /dev/zero would fill the memory), a write fails and leaves them.
TEST(SettingsFileWrite, NoRegularFileOrAHugeOneIsLeftAlone)
{
    test::TempDataFolder home(false);
    // The POSIX calls below take the path as bytes in the file system's encoding.
    const QByteArray path = QFile::encodeName(home.settingsPath());
    // make puts the odd object in place of the settings file, and unchanged tells after the write
    // attempt whether it is still the same object.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> unchanged;
    };
    // Starts with a proper Rate=7, so a reader that accepted the file would return 7 and not the
    // default 2. The semicolons after it just add the size.
    QByteArray huge = QByteArray("[Speaker]\r\nRate=7\r\n") + QByteArray(5 * 1024 * 1024, ';');
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
         [&] { struct stat st {}; return ::lstat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode); }},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), home.settingsPath())); },
         [&] { return QFileInfo(home.settingsPath()).symLinkTarget() == QStringLiteral("/dev/zero"); }},
        {"5 MB", [&] { home.writeSettings(huge); },
         [&] {
             QFile f(home.settingsPath());
             return f.open(QIODevice::ReadOnly) && f.readAll() == huge;
         }},
    };
    for (const Case& c : cases) {
        // Removes the object of the row before. For the link this deletes the link itself and not
        // /dev/zero.
        QFile::remove(home.settingsPath());
        c.make();
        // The read runs on a thread of its own, so one that blocks shows as a timeout and does not
        // hang the test program. std::launch::async is needed for that: a deferred task would run
        // here, inside get().
        auto read = std::async(std::launch::async, [] { return SettingsFile().readInt(keys::Rate); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let a reader blocked on the FIFO go before failing.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            // Opening a FIFO for writing without blocking succeeds only while a reader has it
            // open; otherwise the call returns -1. Closing it again gives the blocked reader its
            // end of file, so that get() below can return.
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << c.what << ": the read did not come back";
        }
        // get() also waits for the thread, so the read is over before the write is tried.
        EXPECT_EQ(read.get(), 2) << c.what << ": the default";
        SettingsFile settings;
        EXPECT_FALSE(settings.write(keys::Rate, 5)) << c.what;
        EXPECT_FALSE(settings.lastError().isEmpty()) << c.what;
        // The write has to leave the object itself alone. Replacing the name with a new regular
        // file would fail here even if its content were right.
        EXPECT_TRUE(c.unchanged()) << c.what;
    }
}

// The parsed file is kept between reads, and a change to the file is seen by the next read, also one of the
// same size within the same second, and one made by another object.
TEST(SettingsFileRead, AChangeIsSeenByTheNextRead)
{
    // The values used are all different and none but the last is the default 2, so a stale answer
    // can be told from a fresh one at each step.
    test::TempDataFolder home(false);
    home.writeSettings("[Speaker]\r\nRate=3\r\n");
    SettingsFile settings;
    EXPECT_EQ(settings.readInt(keys::Rate), 3);
    // Rate=3 and Rate=4 make files of equal length, so neither the size nor a time stamp in whole
    // seconds is enough to notice this change.
    home.writeSettings("[Speaker]\r\nRate=4\r\n");
    EXPECT_EQ(settings.readInt(keys::Rate), 4);
    SettingsFile other;
    ASSERT_TRUE(other.write(keys::Rate, 6));
    EXPECT_EQ(settings.readInt(keys::Rate), 6);
    // The copy is made while a parsed file is held, and the write then goes through the original.
    // Reading 8 from the copy shows that it does not stay with what it was copied with.
    SettingsFile copy = settings;
    ASSERT_TRUE(settings.write(keys::Rate, 8));
    EXPECT_EQ(copy.readInt(keys::Rate), 8);
    QFile::remove(home.settingsPath());
    EXPECT_EQ(settings.readInt(keys::Rate), 2) << "a removed file gives the defaults";
}

TEST(SettingKeys, FirstStartReadsEveryDefault)
{
    test::TempDataFolder home(false);
    const SettingsFile settings;
    EXPECT_EQ(settings.path(), folders::settingsPath());
    const std::pair<const SettingKey&, int> ints[] = {
        {keys::Speaker, 0},       {keys::Rate, 2},      {keys::Volume, 120},      {keys::Datetimetype, 1},
        {keys::default_volume, 40}, {keys::default_volume1, 10}, {keys::Yinping, 24}, {keys::Readtimes, 2},
        {keys::Intervaltime, 60}, {keys::Playmode, 0},  {keys::Delay1, 300},      {keys::Delay2, 800},
        {keys::fontsize, 12},     {keys::Lastposi, 0},  {keys::LateSeconds, 60},
    };
    for (const auto& [key, value] : ints)
        EXPECT_EQ(settings.readInt(key), value) << key.key.data();
    const std::pair<const SettingKey&, bool> bools[] = {
        {keys::Prompt_tone, true}, {keys::Showgrid, true}, {keys::F7, true}, {keys::F9, true}, {keys::F11, true},
        {keys::F5, true}, {keys::Isdealy, false}, {keys::Tts_information, false},
        {keys::KeepAwake, true}, {keys::StartInTray, false},
    };
    for (const auto& [key, value] : bools)
        EXPECT_EQ(settings.readBool(key), value) << key.key.data();
    EXPECT_EQ(show(settings.readText(keys::memocolor)), "clTeal");
    EXPECT_EQ(show(settings.readText(keys::fontcolor)), "clWhite");
    EXPECT_EQ(show(settings.readText(keys::FontStyle)), "[]");
    EXPECT_TRUE(settings.readText(keys::fontname).isEmpty());
    EXPECT_EQ(settings.readText(keys::Mp3bj), folders::programFolder());
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(settings.readText(keys::reader(n)).isEmpty());
    EXPECT_FALSE(QFile::exists(home.settingsPath())) << "reading never creates the file";
}

TEST(SettingKeys, EveryKeyIsNamedOnceAndRolesMapToTheirKeys)
{
    std::set<std::pair<QString, QString>> seen;
    for (const SettingKey& key : keys::all())
        EXPECT_TRUE(seen.insert({QString(key.section).toLower(), QString(key.key).toLower()}).second)
            << key.key.data();
    EXPECT_EQ(seen.size(), 44u);
    EXPECT_EQ(QString(keys::reader(1).key), QStringLiteral("reader1"));
    EXPECT_EQ(QString(keys::reader(6).key), QStringLiteral("reader6"));
    EXPECT_EQ(QString(keys::reader(3).section), QStringLiteral("character"));
}

TEST(Colours, WrittenAsANameOrEightHexDigits)
{
    // Values are in the order blue, green, red from the high byte down, so 0xFF0000 is clBlue. A
    // value without a name becomes a dollar sign and eight upper-case digits, as 0xABCDEF gives
    // $00ABCDEF.
    const std::pair<quint32, const char*> cases[] = {
        {0xFF0000, "clBlue"}, {0x808000, "clTeal"}, {0xFFFFFF, "clWhite"},    {0x000000, "clBlack"},
        {0x0000FF, "clRed"},  {0xA4A0A0, "clMedGray"}, {0x123456, "$00123456"}, {0xABCDEF, "$00ABCDEF"},
        {0x000001, "$00000001"},
    };
    for (const auto& [colour, textOut] : cases)
        EXPECT_EQ(show(colours::colourToText(colour)), textOut);
    // Each named colour has to come back from its own text. A wrong table entry, or two names for
    // one value that led to different values, would show here.
    for (const colours::NamedColour& named : colours::namedColours())
        EXPECT_EQ(colours::parseColour(colours::colourToText(named.value)), named.value) << named.name.data();
    EXPECT_EQ(colours::namedColours().size(), 20u);
}

TEST(Colours, ReadFromANameANumberOrTheDesktop)
{
    // Plays the desktop's part and knows two colours. The others give nullopt, which parseColour
    // has to pass on instead of putting another colour in their place.
    const colours::SystemColourResolver desktop = [](colours::SystemColour c) -> std::optional<quint32> {
        if (c == colours::SystemColour::Window)
            return 0xF0F0F0;
        // The top byte is set on purpose, to show that parseColour keeps the lower 24 bits alone.
        if (c == colours::SystemColour::Highlight)
            return 0xAB0D7990;
        return std::nullopt;
    };
    // One colour may be spelled several ways: 16711680 is 0xFF0000 in decimal. $80000005 is the
    // number of a system colour and goes to the resolver, while $01000000 is no such number and
    // too large for a colour, so it is refused. "teal" shows that the prefix is required.
    const std::pair<const char*, std::optional<quint32>> cases[] = {
        {"clBlue", 0xFF0000},
        {"CLBLUE", 0xFF0000},
        {"  clTeal ", 0x808000},
        {"$00FF0000", 0xFF0000},
        {"$00123456", 0x123456},
        {"16711680", 0xFF0000},
        {"0x00FF00", 0x00FF00},
        {"clWindow", 0xF0F0F0},
        {"clwindow", 0xF0F0F0},
        {"clHighlight", 0x0D7990},          // the resolver's high bits are dropped
        {"$80000005", 0xF0F0F0},            // clWindow by its number
        {"clBtnFace", std::nullopt},        // the desktop has none
        {"$01000000", std::nullopt},        // bits above 0xFFFFFF
        {"-1", std::nullopt},
        {"teal", std::nullopt},
        {"", std::nullopt},
        {"$00FF00ZZ", std::nullopt},
    };
    for (const auto& [textIn, colour] : cases)
        EXPECT_EQ(colours::parseColour(QString::fromUtf8(textIn), desktop), colour) << textIn;
    // A system colour needs a resolver to have a value; called without one, parseColour returns
    // nothing and does not guess.
    EXPECT_EQ(colours::parseColour(QStringLiteral("clWindow")), std::nullopt) << "no resolver";
}

TEST(Colours, ConvertToAndFromQRgb)
{
    // 0x00BBGGRR 0x00123456 is red 0x56, green 0x34, blue 0x12.
    EXPECT_EQ(colours::toRgb(0x123456), 0xFF563412u);
    // The alpha byte 0x80 is dropped on the way in, whereas toRgb above sets it to 0xFF, opaque.
    // Red and blue change places in both directions.
    EXPECT_EQ(colours::fromRgb(0x80563412u), 0x123456u);
    EXPECT_EQ(colours::fromRgbComponents(0x56, 0x34, 0x12), 0x123456u);
}

// Reads a colour and writes it back as the program would. The spelling may change though the
// colour does not: $00FF0000 has a name and becomes clBlue, $00123456 has none and stays, and
// clteal gets its usual capitals.
TEST(Colours, BackgroundColourRoundTripsThroughTheFile)
{
    test::TempDataFolder home(false);
    const std::pair<const char*, const char*> cases[] = {
        {"$00FF0000", "clBlue"}, {"$00123456", "$00123456"}, {"clteal", "clTeal"}};
    for (const auto& [stored, written] : cases) {
        home.writeSettings(QByteArray("[Memo]\r\nmemocolor=") + stored + "\r\n");
        SettingsFile settings;
        const std::optional<quint32> colour = colours::parseColour(settings.readText(keys::memocolor));
        // Stops the test before the optional is used, since dereferencing an empty one is
        // undefined.
        ASSERT_TRUE(colour) << stored;
        ASSERT_TRUE(settings.write(keys::memocolor, colours::colourToText(*colour)));
        EXPECT_EQ(home.readSettings(), QByteArray("[Memo]\r\nmemocolor=") + written + "\r\n");
    }
}

TEST(FontStyles, ReadAnywhereWrittenInOrder)
{
    // The four flags are bold, italic, underline and strike-out in that order. The names are
    // looked for anywhere in the text, so their order and the brackets do not matter, but their
    // case does: unlike colour names, fsbold is not recognised.
    const std::pair<const char*, FontStyle> reads[] = {
        {"[]", {}},
        {"", {}},
        {"[fsItalic,fsBold]", {true, true, false, false}},
        {"fsStrikeOut and fsUnderline, no brackets", {false, false, true, true}},
        {"[fsBold,fsItalic,fsUnderline,fsStrikeOut]", {true, true, true, true}},
        {"[fsbold]", {}}, // the names are spelled as written
    };
    for (const auto& [textIn, style] : reads)
        EXPECT_EQ(parseFontStyle(QString::fromUtf8(textIn)), style) << textIn;

    // Writing uses one fixed order and keeps the brackets even when no style is set, which gives
    // [].
    const std::pair<FontStyle, const char*> writes[] = {
        {{}, "[]"},
        {{true, false, false, false}, "[fsBold]"},
        {{true, true, false, false}, "[fsBold,fsItalic]"},
        {{false, true, false, true}, "[fsItalic,fsStrikeOut]"},
        {{true, true, true, true}, "[fsBold,fsItalic,fsUnderline,fsStrikeOut]"},
    };
    for (const auto& [style, textOut] : writes)
        EXPECT_EQ(show(fontStyleToText(style)), textOut);

    // Reading and writing together bring a list in another order into the fixed one, so the text
    // stored may change while the style stays the same.
    EXPECT_EQ(show(fontStyleToText(parseFontStyle(QStringLiteral("[fsItalic,fsBold]")))), "[fsBold,fsItalic]");
}
