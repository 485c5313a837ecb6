// The export's tables and rules: the 36 formats, the file names, the markup around the text, and the
// checks of the WAV and MP3 files.
#include "export/exportfiles.h"
#include "export/exportformats.h"
#include "export/mp3encoder.h"
#include "export/soundcheck.h"
#include "export/soundwriter.h"

#include <QDir>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace lumora;

namespace {

// One expected row of the format tables. The name and the entry are two spellings of the same
// format, and the rate, bits and channels are what the index must turn into.
struct FormatRow {
    int index;
    const char* name;
    const char* entry;
    int rate;
    int bits;
    int channels;
};

// The index counts up by rate, then by sample size, then by channels, so each rate takes four
// places. 22 kHz is the fifth rate, which gives 4 * 4 = 16, and 16 bits add 2 for a mono index of
// 18. The entries have one, two or three blanks before the channel word and are compared exactly,
// so don't tidy the spacing.
const FormatRow kFormatRows[] = {
    {0, "SAFT8kHz8BitMono", "8kHz 8Bit Mono", 8000, 8, 1},
    {3, "SAFT8kHz16BitStereo", "8kHz 16Bit Stereo", 8000, 16, 2},
    {5, "SAFT11kHz8BitStereo", "11kHz 8Bit   Stereo", 11025, 8, 2},
    {8, "SAFT12kHz8BitMono", "12kHz 8Bit   Mono", 12000, 8, 1},
    {18, "SAFT22kHz16BitMono", "22kHz 16Bit Mono", 22050, 16, 1},
    {24, "SAFT32kHz8BitMono", "32kHz 8Bit   Mono", 32000, 8, 1},
    {30, "SAFT44kHz16BitMono", "44kHz 16Bit Mono", 44100, 16, 1},
    {34, "SAFT48kHz16BitMono", "48kHz 16Bit  Mono", 48000, 16, 1},
    {35, "SAFT48kHz16BitStereo", "48kHz 16Bit  Stereo", 48000, 16, 2},
};

class FormatTable : public ::testing::TestWithParam<FormatRow> {};

// Runs once per row, so a wrong table entry fails under its own format name.
TEST_P(FormatTable, NameEntryAndFormatOfIndex)
{
    const FormatRow& row = GetParam();
    EXPECT_EQ(exportformat::names().at(row.index), QLatin1String(row.name));
    EXPECT_EQ(exportformat::dialogEntries().at(row.index), QLatin1String(row.entry));
    EXPECT_EQ(exportformat::format(row.index), (AudioFormat{row.rate, row.bits, row.channels}));
    // The code is the index moved up by four: index 0 gives 4, the default 24 gives 28 and the
    // last, 35, gives 39.
    EXPECT_EQ(exportformat::formatCode(row.index), row.index + 4);
}

// Googletest accepts only letters, digits and underscores in a parameter's name and needs each to
// be unique, which is why the suffix comes from the name and not from the entry with its blanks.
INSTANTIATE_TEST_SUITE_P(Rows, FormatTable, ::testing::ValuesIn(kFormatRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatTable, ThirtySixDistinctFormatsInRateOrderAndDefault24)
{
    const QStringList names = exportformat::names();
    const QStringList entries = exportformat::dialogEntries();
    // These sizes stop the test when wrong, because the loop below reads entries up to index 35.
    ASSERT_EQ(names.size(), 36);
    ASSERT_EQ(entries.size(), 36);
    QStringList unique = names;
    // removeDuplicates returns how many strings it took out, so 0 means that the names are
    // distinct.
    EXPECT_EQ(unique.removeDuplicates(), 0);
    int lastRate = 0;
    for (int i = 0; i < 36; ++i) {
        const AudioFormat f = exportformat::format(i);
        // Index to format and back must give the same index.
        EXPECT_EQ(f.index(), i);
        // Equal rates are allowed because four neighbouring formats share one; only a step down is
        // an error.
        EXPECT_GE(f.sampleRate, lastRate);
        lastRate = f.sampleRate;
        // The dialog's entry and the hidden list's name speak of the same format.
        const QString entry = entries.at(i);
        // Integer division gives the shortened rate the entries show: 11025 becomes 11 and 22050
        // becomes 22.
        EXPECT_TRUE(entry.startsWith(QString::number(f.sampleRate / 1000) + QStringLiteral("kHz"))) << i;
        EXPECT_TRUE(entry.contains(QString::number(f.bits) + QStringLiteral("Bit"))) << i;
        EXPECT_TRUE(entry.endsWith(f.channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"))) << i;
    }
    EXPECT_EQ(exportformat::kDefaultIndex, 24);
    // An index outside 0 to 35, on either side, gives the format of the default index 24 instead
    // of failing.
    for (int bad : {-1, 36, 1000})
        EXPECT_EQ(exportformat::format(bad), (AudioFormat{32000, 8, 1})) << bad;
}

// One case for both naming tests. The base is the text handed in, and an empty mp3 means that no
// MP3 path is set, as for every WAV case.
struct NameRow {
    const char* what;
    const char* base;
    ExportKind kind;
    const char* wav;
    const char* mp3;
};

TEST(ExportFiles, BaseNameGetsTheChosenExtensionOnce)
{
    const NameRow rows[] = {
        {"plain mp3", "/d/广告", ExportKind::Mp3, "/d/广告.wav", "/d/广告.mp3"},
        {"plain wav", "/d/a", ExportKind::Wav, "/d/a.wav", ""},
        {"mp3 typed with .mp3", "/d/录音2.mp3", ExportKind::Mp3, "/d/录音2.wav", "/d/录音2.mp3"},
        {"wav typed with .WAV", "/d/x.WAV", ExportKind::Wav, "/d/x.wav", ""},
        {"the other type's extension stays", "/d/a.mp3", ExportKind::Wav, "/d/a.mp3.wav", ""},
        {"wav extension of an mp3 stays", "/d/a.wav", ExportKind::Mp3, "/d/a.wav.wav", "/d/a.wav.mp3"},
        {"only the extension", "/d/.mp3", ExportKind::Mp3, "/d/.wav", "/d/.mp3"},
        {"blank kept", "/d/a ", ExportKind::Mp3, "/d/a .wav", "/d/a .mp3"},
    };
    for (const NameRow& row : rows) {
        const ExportFiles files = exportfiles::forBaseName(QString::fromUtf8(row.base), row.kind);
        EXPECT_EQ(files.kind, row.kind) << row.what;
        EXPECT_EQ(files.wavPath, QString::fromUtf8(row.wav)) << row.what;
        EXPECT_EQ(files.mp3Path, QString::fromUtf8(row.mp3)) << row.what;
    }
}

// Here the path is already complete, so its ending picks the kind, whatever its case. For an MP3
// the ending is swapped to get the WAV path, while the MP3 path keeps its spelling: "/d/out.MP3"
// goes with "/d/out.wav". A path without an extension is a WAV and gets none added.
TEST(ExportFiles, CommandLineOutputNamesTheWavOrTheMp3)
{
    const NameRow rows[] = {
        {"mp3 named", "/d/out.mp3", ExportKind::Mp3, "/d/out.wav", "/d/out.mp3"},
        {"upper-case MP3", "/d/out.MP3", ExportKind::Mp3, "/d/out.wav", "/d/out.MP3"},
        {"wav named", "/d/out.wav", ExportKind::Wav, "/d/out.wav", ""},
        {"no extension", "/d/out", ExportKind::Wav, "/d/out", ""},
    };
    for (const NameRow& row : rows) {
        const ExportFiles files = exportfiles::forOutputPath(QString::fromUtf8(row.base));
        EXPECT_EQ(files.kind, row.kind) << row.what;
        EXPECT_EQ(files.wavPath, QString::fromUtf8(row.wav)) << row.what;
        EXPECT_EQ(files.mp3Path, QString::fromUtf8(row.mp3)) << row.what;
    }
}

TEST(ExportFiles, FilterMessageAndChosenType)
{
    // Qt's file dialogs separate filters with two semicolons. The dialog hands back the chosen
    // filter's text, so each single filter must lead back to its kind.
    EXPECT_EQ(exportfiles::saveFilter(), QStringLiteral("MP3文件(*.mp3);;WAV文件(*.wav)"));
    EXPECT_EQ(exportfiles::kindOfFilter(exportfiles::mp3Filter()), ExportKind::Mp3);
    EXPECT_EQ(exportfiles::kindOfFilter(exportfiles::wavFilter()), ExportKind::Wav);
    EXPECT_EQ(exportfiles::successMessage(QStringLiteral("/d/a.mp3")),
              QStringLiteral("文本已成功转换为声音文件,并存放在/d/a.mp3"));
}

// Parses the markup and gives the language attribute and the text content, or "BAD" when it is not
// well-formed.
std::pair<QString, QString> parseMarkup(const QString& markup)
{
    QXmlStreamReader xml(markup);
    // Stays "none" when no speak element carries the attribute, which tells a missing language
    // from an empty one.
    QString lang = QStringLiteral("none");
    QString text;
    // A syntax error also makes atEnd true, so broken markup ends the loop and is sorted out after
    // it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("speak") &&
            xml.attributes().hasAttribute(QStringLiteral("xml:lang")))
            lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        // The text is collected piece by piece, since the reader may deliver it in several tokens.
        if (xml.isCharacters())
            text += xml.text();
    }
    if (xml.hasError())
        return {QStringLiteral("BAD"), xml.errorString()};
    return {lang, text};
}

TEST(ExportMarkup, UserTextIsNeverMarkup)
{
    // Each text holds something that would change the result if left unescaped: tags, an entity
    // already written out, the end mark of a CDATA section, a comment. The last is a null string,
    // which must still give well-formed markup with its language.
    const QString texts[] = {
        QStringLiteral("欢迎光临"),
        QStringLiteral("<voice name=\"x\">价格 < 10 & 折扣 > 5</voice>"),
        QStringLiteral("It's \"quoted\" &amp; ]]> <!-- not a comment -->"),
        QStringLiteral("[角色1]你好{rate=5}※"),
        QString(),
    };
    for (const QString& text : texts) {
        const auto [lang, content] = parseMarkup(exportfiles::markupFor(text, QStringLiteral("cmn")));
        EXPECT_EQ(lang, QStringLiteral("cmn")) << text.toStdString();
        EXPECT_EQ(content, text) << text.toStdString();
    }
    // Characters XML cannot hold become blanks; the markup stays well-formed and the text is read.
    const QString controls = QStringLiteral("前") + QChar(0) + QStringLiteral("后\u0001\u001F\t") + QChar(0xD800) +
                             QStringLiteral("\uFFFE𠀀");
    const auto [lang, content] = parseMarkup(exportfiles::markupFor(controls, QStringLiteral("cmn")));
    EXPECT_EQ(lang, QStringLiteral("cmn")) << content.toStdString();
    // One blank stands for each bad unit: the NUL, U+0001, U+001F, the lone surrogate and U+FFFE.
    // The tab is legal in XML and stays, and so does the last character, a proper surrogate pair.
    EXPECT_EQ(content, QStringLiteral("前 后  \t  𠀀"));

    // With an empty language the attribute is left out altogether.
    const QString noLanguage = exportfiles::markupFor(QStringLiteral("a"), QString());
    EXPECT_EQ(parseMarkup(noLanguage).first, QStringLiteral("none"));
    EXPECT_TRUE(noLanguage.startsWith(QStringLiteral("<speak>")));
}

// Putting a finished file in place: a new name or a regular file takes the sound, a read-only file is
// kept, a link of this user's own stays a link and the file it names gets the sound; another user's
// link, a pipe, a device and a folder are refused with a message and left as they are.
TEST(ExportFiles, MoveIntoPlaceWritesOnlyRegularFilesNewNamesAndOwnLinks)
{
    enum class Made { Nothing, File, ReadOnly, OwnLink, OwnDangling, ForeignLink, Fifo, Device, FifoLink, Folder };
    const struct {
        const char* name;
        Made made;
        bool placed;
        const char* namedAfter; // what "named.wav" (the file a link names) holds afterwards; "" = absent
    } cases[] = {
        {"a new name", Made::Nothing, true, ""},
        {"a regular file is replaced", Made::File, true, ""},
        {"a read-only file is kept", Made::ReadOnly, false, ""},
        {"own link: the file it names", Made::OwnLink, true, "new"},
        {"own dangling link: the file it names is made", Made::OwnDangling, true, "new"},
        {"another user's link is refused", Made::ForeignLink, false, "old"},
        {"a pipe is refused", Made::Fifo, false, ""},
        {"a device is refused", Made::Device, false, ""},
        {"own link to a pipe is refused", Made::FifoLink, false, ""},
        {"a folder is refused", Made::Folder, false, ""},
    };
    QStringList skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            return dir.filePath(name);
        };
        auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QString target = dir.filePath(QStringLiteral("out.wav"));
        const QString named = dir.filePath(QStringLiteral("named.wav"));
        const QByteArray targetName = QFile::encodeName(target);
        switch (c.made) {
        case Made::Nothing: break;
        case Made::File: write(QStringLiteral("out.wav"), "old"); break;
        case Made::ReadOnly:
            write(QStringLiteral("out.wav"), "old");
            ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            break;
        case Made::OwnLink:
            write(QStringLiteral("named.wav"), "old");
            ASSERT_TRUE(QFile::link(named, target));
            break;
        case Made::OwnDangling: ASSERT_TRUE(QFile::link(named, target)); break;
        case Made::ForeignLink:
            write(QStringLiteral("named.wav"), "old");
            ASSERT_TRUE(QFile::link(named, target));
            // Only root can give a link to someone else.
            if (::lchown(targetName.constData(), 65534, 65534) != 0) {
                skipped << QStringLiteral("another user's link (needs root)");
                continue;
            }
            break;
        case Made::Fifo: ASSERT_EQ(::mkfifo(targetName.constData(), 0600), 0); break;
        // Never a link to the system's own devices: a wrong move would replace them for the whole machine.
        case Made::Device:
            if (::mknod(targetName.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                skipped << QStringLiteral("device (needs root)");
                continue;
            }
            break;
        case Made::FifoLink:
            ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
            ASSERT_TRUE(QFile::link(named, target));
            break;
        case Made::Folder: ASSERT_TRUE(QDir().mkdir(target)); break;
        }
        struct stat before {};
        ::lstat(targetName.constData(), &before);
        const QString temp = write(QStringLiteral(".temp"), "new");
        QString why;

        const bool placed = exportfiles::moveIntoPlace(temp, target, &why);

        EXPECT_EQ(placed, c.placed) << why.toStdString();
        EXPECT_EQ(QFile::exists(temp), !c.placed) << "a refused temporary file is left to its owner";
        if (c.made == Made::FifoLink) {
            struct stat pipe {};
            EXPECT_TRUE(::lstat(QFile::encodeName(named).constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
        } else {
            EXPECT_EQ(read(named), QByteArray(c.namedAfter)); // never opened when it is a pipe: that blocks
        }
        struct stat after {};
        ::lstat(targetName.constData(), &after);
        if (c.placed) {
            const bool link = c.made == Made::OwnLink || c.made == Made::OwnDangling;
            EXPECT_EQ(S_ISLNK(after.st_mode), link) << "a link stays a link";
            EXPECT_EQ(read(target), QByteArray("new"));
        } else {
            EXPECT_FALSE(why.isEmpty()) << "a refusal says why";
            EXPECT_EQ(after.st_mode, before.st_mode) << "the name keeps what it was";
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "cases not run here: " << skipped.join(QStringLiteral(", ")).toStdString();
}

// Gives each test its own temporary directory, removed with the fixture, and helpers that write
// real or damaged files there and return their paths.
class SoundCheck : public ::testing::Test {
protected:
    QString writeWav(const QString& name, int rate, int subformat, int channels, int frames)
    {
        const QString path = m_dir.filePath(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | subformat;
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        // Every sample has the same value, as only the format and the length matter. The vector
        // counts samples, while sf_writef_short counts frames: 100 stereo frames need 200 samples.
        std::vector<short> data(static_cast<std::size_t>(frames * channels), 1000);
        sf_writef_short(f, data.data(), frames);
        // Closing completes the file, so checks and reads must come after it.
        sf_close(f);
        return path;
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(SoundCheck, CompleteWavFilesPass)
{
    // WAV stores 8-bit samples unsigned, hence the U8 subformat.
    const auto a = soundcheck::checkWav(writeWav(QStringLiteral("a.wav"), 32000, SF_FORMAT_PCM_U8, 1, 3200));
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.sampleRate, 32000);
    EXPECT_EQ(a.bits, 8);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.frames, 3200);
    const auto b = soundcheck::checkWav(writeWav(QStringLiteral("b.wav"), 44100, SF_FORMAT_PCM_16, 2, 100));
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.bits, 16);
    EXPECT_EQ(b.channels, 2);
    // An empty text gives a WAV without frames, which is a WAV all the same.
    const auto empty = soundcheck::checkWav(writeWav(QStringLiteral("c.wav"), 22050, SF_FORMAT_PCM_16, 1, 0));
    ASSERT_TRUE(empty.ok) << empty.error.toStdString();
    EXPECT_EQ(empty.frames, 0);
}

TEST_F(SoundCheck, BrokenWavFilesFail)
{
    const QString good = writeWav(QStringLiteral("good.wav"), 16000, SF_FORMAT_PCM_16, 1, 16000);
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    // The cut file keeps its header, which still announces 32000 bytes of samples though only
    // about half are there. The float file is complete, but its samples are not integer PCM.
    const QString cases[] = {
        m_dir.filePath(QStringLiteral("missing.wav")),
        writeBytes(QStringLiteral("empty.wav"), {}),
        writeBytes(QStringLiteral("garbage.wav"), QByteArray(5000, 'x')),
        writeBytes(QStringLiteral("cut.wav"), bytes.left(bytes.size() / 2)),
        writeWav(QStringLiteral("float.wav"), 16000, SF_FORMAT_FLOAT, 1, 100),
    };
    for (const QString& path : cases)
        EXPECT_FALSE(soundcheck::checkWav(path).ok) << path.toStdString();
}

TEST_F(SoundCheck, Mp3MustDecode)
{
    const QString mp3 = m_dir.filePath(QStringLiteral("s.mp3"));
    {
        // The inner block destroys the encoder before the file is checked, and finish has to
        // succeed first.
        Mp3Encoder encoder;
        const std::vector<float> second(22050, 0.25f);
        ASSERT_TRUE(encoder.open(mp3, 22050, 1, nullptr));
        ASSERT_TRUE(encoder.write(second.data(), second.size(), nullptr));
        ASSERT_TRUE(encoder.finish(nullptr));
    }
    const auto ok = soundcheck::checkMp3(mp3, true);
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.sampleRate, 22050);
    EXPECT_EQ(ok.channels, 1);
    // An MP3 consists of whole frames, 576 samples each at this rate, so one second is padded to
    // at least 39 frames, or 22464 samples. An exact comparison would fail.
    EXPECT_GE(ok.frames, 22050);

    QByteArray noise(20000, '\0');
    // A fixed formula makes the noise the same on every run. Its bytes run from 0 to 250, so 0xFF,
    // with which an MP3 frame header begins, never occurs.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    EXPECT_FALSE(soundcheck::checkMp3(writeBytes(QStringLiteral("noise.mp3"), noise), true).ok);
    EXPECT_FALSE(soundcheck::checkMp3(writeBytes(QStringLiteral("text.mp3"), QByteArray(3000, 'a')), true).ok);
    // An empty or missing file is refused even when the second argument is false.
    EXPECT_FALSE(soundcheck::checkMp3(writeBytes(QStringLiteral("empty.mp3"), {}), false).ok);
    EXPECT_FALSE(soundcheck::checkMp3(m_dir.filePath(QStringLiteral("none.mp3")), false).ok);
}

// A WAV header as the writers put it, for a file whose data is dataBytes long, 16-bit mono at 16 kHz: with
// 32-bit sizes (wrapped as a writer that does not check would wrap them) or as RF64 with the ds64 chunk.
QByteArray wavHeader(bool rf64, quint64 dataBytes)
{
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        for (int i = 0; i < 4; ++i)
            h.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u64 = [&](quint64 v) {
        u32(quint32(v));
        u32(quint32(v >> 32));
    };
    const quint64 headerBytes = rf64 ? 80 : 44;
    h.append(rf64 ? "RF64" : "RIFF");
    u32(rf64 ? 0xFFFFFFFFu : quint32(headerBytes - 8 + dataBytes));
    h.append("WAVE");
    if (rf64) {
        h.append("ds64");
        u32(28);
        u64(headerBytes - 8 + dataBytes);
        u64(dataBytes);
        u64(dataBytes / 2);
        u32(0);
    }
    h.append("fmt ");
    u32(16);
    h.append(char(1)).append(char(0)).append(char(1)).append(char(0)); // PCM, mono
    u32(16000);
    u32(32000);
    h.append(char(2)).append(char(0)).append(char(16)).append(char(0));
    h.append("data");
    u32(rf64 ? 0xFFFFFFFFu : quint32(dataBytes));
    return h;
}

TEST_F(SoundCheck, HeadersOnEachSideOfFourGibAgainstTheFileSize)
{
    // Sparse files: the header, then a hole as long as the data, so nothing is written to the disk.
    constexpr quint64 kFourGib = 1ull << 32;
    struct Case {
        const char* name;
        bool rf64;
        quint64 dataBytes;
        qint64 cutBytes; ///< the file is this much shorter than its header says
        bool ok;
    } cases[] = {
        {"wav just below the limit", false, kFourGib - 44 - 2, 0, true},
        {"wav past the limit, its sizes wrapped", false, kFourGib + 2000, 0, false},
        {"rf64 past the limit", true, kFourGib + 2000, 0, true},
        {"rf64 cut short", true, kFourGib + 2000, 1000, false},
        {"rf64 below the limit", true, 64000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QStringLiteral("big.wav"));
        const QByteArray header = wavHeader(c.rf64, c.dataBytes);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(header);
            ASSERT_TRUE(f.resize(qint64(header.size()) + qint64(c.dataBytes) - c.cutBytes));
        }
        const auto info = soundcheck::checkWav(path);
        EXPECT_EQ(info.ok, c.ok) << info.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(info.rf64, c.rf64);
            EXPECT_EQ(quint64(info.frames), c.dataBytes / 2);
        }
        QFile::remove(path);
    }
}

/** A tone, the synthetic source of the writer's tests: a different sample at every frame. */
std::vector<float> tone(std::size_t frames, int channels)
{
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0137f) + 0.25f * std::sin(static_cast<float>(i) * 0.71f);
    return out;
}

std::vector<short> samplesOf(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<short> out(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, out.data(), info.frames);
    sf_close(f);
    return out;
}

TEST_F(SoundCheck, TheWriterGoesOnAsRf64PastItsLimitWithTheSoundWhole)
{
    // The limit made small, so that the switch comes within a short sound: the same tone is written with it and
    // without, in blocks that do not divide it, and must come out sample for sample the same either way.
    struct Case {
        const char* name;
        int formatIndex;
        std::uint64_t limit;
        std::size_t frames;
        bool rf64;
    } cases[] = {
        {"16-bit mono below the limit", 14, 100000, 20000, false},
        {"16-bit mono exactly at the limit", 14, 40000, 20000, false},
        {"16-bit mono one frame past the limit", 14, 39998, 20000, true},
        {"8-bit stereo far past the limit", 13, 5000, 20000, true},
        {"from mono to 16-bit stereo, resampled", 31, 30000, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioFormat format = AudioFormat::fromIndex(c.formatIndex);
        const int inputRate = c.formatIndex == 31 ? 22050 : format.sampleRate;
        const int inputChannels = c.formatIndex == 31 ? 1 : format.channels;
        const std::vector<float> source = tone(c.frames, inputChannels);
        auto writeWith = [&](const QString& path, std::uint64_t limit, bool* rf64) {
            SoundWriter writer;
            writer.setWavLimit(limit);
            QString error;
            EXPECT_TRUE(writer.open(path, {}, format, inputRate, inputChannels, &error)) << error.toStdString();
            for (std::size_t done = 0; done < c.frames; done += 777) {
                const std::size_t n = std::min<std::size_t>(777, c.frames - done);
                EXPECT_TRUE(writer.write(source.data() + done * inputChannels, n, &error)) << error.toStdString();
            }
            EXPECT_TRUE(writer.finish(&error)) << error.toStdString();
            *rf64 = writer.wroteRf64();
        };
        const QString path = m_dir.filePath(QStringLiteral("limited.wav"));
        const QString reference = m_dir.filePath(QStringLiteral("reference.wav"));
        bool rf64 = false;
        bool referenceRf64 = true;
        writeWith(path, c.limit, &rf64);
        writeWith(reference, SoundWriter::kWavDataLimit, &referenceRf64);
        EXPECT_EQ(rf64, c.rf64);
        EXPECT_FALSE(referenceRf64);
        const auto info = soundcheck::checkWav(path);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.rf64, c.rf64);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(4), c.rf64 ? QByteArray("RF64") : QByteArray("RIFF"));
        EXPECT_EQ(info.frames, soundcheck::checkWav(reference).frames);
        EXPECT_EQ(samplesOf(path), samplesOf(reference));
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing is left beside the file";
        QFile::remove(path);
        QFile::remove(reference);
    }
}

} // namespace
