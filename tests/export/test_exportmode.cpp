// The permissions of exported files: those a newly created file gets under the process's umask, never
// the owner-only ones of the temporary files the WAV and the MP3 are written as; a file written over
// keeps its own. With the real espeak-ng engine (which writes through a temporary file of its own too)
// and the real LAME program.
#include "export/exporter.h"
#include "export/exportformats.h"
#include "export/soundcheck.h"
#include "common/pcmsink.h"
#include "exporttestsupport.h"
#include "speech/speechengines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumora;
using namespace lumora::test;

namespace {

std::string octal(unsigned mode) { return QString::number(mode, 8).toStdString(); }

/** The permission bits of path in octal ("644"), or "missing". */
std::string modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "missing";
    return octal(st.st_mode & 0777);
}

class ExportMode : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sink = new SilentPcmSink;
        // espeak-ng is initialised once per process and never terminated, so the engine stays.
        s_engine = createSpeechEngine(s_sink, false).release();
    }
    void SetUp() override
    {
        m_savedMask = ::umask(022);
    }
    void TearDown() override { ::umask(m_savedMask); }

    ExportOutcome exportMp3(const QString& base)
    {
        Exporter exporter(*s_engine, m_prompter);
        return exporter.run({QStringLiteral("你好"), 0, 0, exportformat::kDefaultIndex},
                            exportfiles::forBaseName(base, ExportKind::Mp3));
    }

    static SpeechEngine* s_engine;
    static SilentPcmSink* s_sink;
    QTemporaryDir m_dir;
    ExportPrompter m_prompter;
    mode_t m_savedMask = 022;
};
SpeechEngine* ExportMode::s_engine = nullptr;
SilentPcmSink* ExportMode::s_sink = nullptr;

TEST_F(ExportMode, NewFilesGetTheModeTheUmaskGives)
{
    struct Case {
        mode_t umask;
        mode_t want;
    };
    const Case cases[] = {{022, 0644}, {002, 0664}, {027, 0640}, {077, 0600}};
    for (const Case& c : cases) {
        ::umask(c.umask);
        EXPECT_EQ(octal(exportfiles::newFileMode()), octal(c.want)) << "umask " << octal(c.umask);
        const QString base = m_dir.filePath(QStringLiteral("导出%1").arg(c.umask, 3, 8, QLatin1Char('0')));
        const ExportOutcome outcome = exportMp3(base);
        ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
        EXPECT_EQ(modeOf(base + QStringLiteral(".wav")), octal(c.want)) << "WAV, umask " << octal(c.umask);
        EXPECT_EQ(modeOf(base + QStringLiteral(".mp3")), octal(c.want)) << "MP3, umask " << octal(c.umask);
    }
    // Only the exported files are left: no temporary file of either step.
    EXPECT_EQ(filesIn(m_dir.path()).size(), 2 * std::size(cases)) << filesIn(m_dir.path()).join(u' ').toStdString();
}

TEST_F(ExportMode, FilesWrittenOverKeepTheirMode)
{
    const QString base = m_dir.filePath(QStringLiteral("旧"));
    for (const QString& ext : {QStringLiteral(".wav"), QStringLiteral(".mp3")}) {
        QFile old(base + ext);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ASSERT_EQ(::chmod(QFile::encodeName(old.fileName()).constData(), 0640), 0);
    }
    const ExportOutcome outcome = exportMp3(base);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    EXPECT_TRUE(soundcheck::checkWav(base + QStringLiteral(".wav")).ok);
    EXPECT_TRUE(soundcheck::checkMp3(base + QStringLiteral(".mp3"), true).ok);
    EXPECT_EQ(modeOf(base + QStringLiteral(".wav")), "640");
    EXPECT_EQ(modeOf(base + QStringLiteral(".mp3")), "640");
}

} // namespace
