// The session that the window and lumora-cli both start from: the data folder's settings and database,
// the engines, the voices and the reading settings, over a temporary data folder.
#include "app/session.h"

#include "audio/audioengine.h"
#include "audio/audioengines.h"
#include "common/pcmsink.h"
#include "reading/pausedata.h"
#include "storage/datamodule.h"
#include "support/fakespeechengine.h"
#include "support/tempdatafolder.h"
#include "support/testfiles.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::fileBytes;

namespace {

// Session services with the offline audio backend and a fake engine. If `sinkSeen` is given, it
// receives the sink that the session passes to its speech engine; the pointer is kept in the
// lambda, so its target must still exist when the engines are created.
SessionServices fakeServices(PcmSink** sinkSeen = nullptr)
{
    SessionServices services;
    services.makeAudio = [] { return createAudioEngine(AudioBackend::Offline); };
    services.makeSpeech = [sinkSeen](PcmSink* sink) {
        if (sinkSeen)
            *sinkSeen = sink;
        return std::make_unique<test::FakeSpeechEngine>();
    };
    return services;
}

} // namespace

TEST(Session, BuildsTheReadingSettingsFromTheSettingsFileTheDatabaseAndTheVoices)
{
    test::TempDataFolder folder;
    folder.writeSettings("[System]\r\nDelay2=300\r\n[Speaker]\r\nDatetimetype=3\r\n"
                         "[character]\r\nreader2=Lumora Cantonese Male\r\nreader5=\r\n");
    Session session(fakeServices());
    // The steps build on each other: folder, database, engines, voices, and last the reading
    // settings, which draw on all of them.
    ASSERT_TRUE(session.prepareDataFolder());
    ASSERT_TRUE(session.openDatabase()) << session.databaseError().toStdString();
    session.createEngines();
    ASSERT_NE(session.audio(), nullptr);
    ASSERT_NE(session.speech(), nullptr);
    EXPECT_EQ(session.loadVoices(), QString());
    EXPECT_EQ(session.voices().count(), test::FakeSpeechEngine::lumoraVoices().size());
    EXPECT_EQ(session.startAudio(true), AudioStart::Ready);
    session.loadReadingSettings();

    const ReadingSettings settings = session.readingConfig().snapshot();
    EXPECT_EQ(settings.markPauseMs, 300);
    EXPECT_EQ(settings.dateType, 3);
    // The file numbers readers from 1 and the array from 0, so reader2 lands in roleVoices[1] and
    // the empty reader5 in roleVoices[4].
    EXPECT_EQ(settings.roleVoices[1], QStringLiteral("Lumora Cantonese Male"));
    EXPECT_EQ(settings.roleVoices[4], QString());
    const PauseTable expected = PauseTable::getdelaystring(session.dataModule().delaytimeRows());
    // Without this, two empty tables would compare as equal and prove nothing.
    ASSERT_FALSE(expected.entries().isEmpty());
    EXPECT_EQ(settings.pauseTable.entries().size(), expected.entries().size());
    EXPECT_EQ(settings.pauseTable.delayOf(U'，'), expected.delayOf(U'，'));
    EXPECT_EQ(session.roles().captions[1], QStringLiteral("[角色&2]Lumora Cantonese Male"));

    // The roles tab saved another voice: getreader again puts it into the reading settings.
    folder.writeSettings("[character]\r\nreader2=Lumora English (GB) Male\r\n");
    // One call both returns the new roles and updates the reading settings, so each is checked.
    EXPECT_EQ(session.reloadRoles().voices[1], QStringLiteral("Lumora English (GB) Male"));
    EXPECT_EQ(session.readingConfig().snapshot().roleVoices[1], QStringLiteral("Lumora English (GB) Male"));
    // The text just written has no Delay2, yet the pause is still 300: reloading the roles touches
    // only the voices.
    EXPECT_EQ(session.readingConfig().snapshot().markPauseMs, 300) << "the pauses stay as loaded";
}

TEST(Session, ADatabaseThatCannotBeOpenedIsReportedAndLeftAsItWas)
{
    struct Case {
        const char* name;
        QByteArray bytes; // empty: no file at all
    };
    // The Jet header contains null bytes, so its length is given: 4 bytes, 15 letters and spaces,
    // and a final null make 20. Without it the array would end at the first null and be empty,
    // which here means "no file".
    const Case cases[] = {
        {"missing", {}},
        {"not a database", QByteArray("this is a text, not a database\n")},
        {"Jet file", QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x11')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder starts without a database, so the first case really has none and the others
        // get only the bytes written below.
        test::TempDataFolder folder(false);
        // The block closes the file before the session opens it, so the bytes are on disk and not
        // in a buffer.
        if (!c.bytes.isEmpty()) {
            QFile file(folder.databasePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        Session session(fakeServices());
        EXPECT_FALSE(session.openDatabase());
        EXPECT_FALSE(session.databaseError().isEmpty());
        // The file exists afterwards only if the case wrote one, so a failed open must not leave a
        // new, empty database behind.
        EXPECT_EQ(QFile::exists(folder.databasePath()), !c.bytes.isEmpty()) << "nothing is created";
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(fileBytes(folder.databasePath()), c.bytes);
        }
    }
}

TEST(Session, UsesADataModuleItIsGiven)
{
    test::TempDataFolder folder;
    // Declared before the session so that it outlives it; the session only borrows the module.
    TDM dm;
    ASSERT_TRUE(dm.open(folder.databasePath()));
    SessionServices services = fakeServices();
    services.dataModule = &dm;
    Session session(services);
    EXPECT_TRUE(session.openDatabase());
    // The same address shows that the session uses the given module instead of making its own.
    EXPECT_EQ(&session.dataModule(), &dm);
}

TEST(Session, WithoutSoundOutputTheSpeechGoesToASinkThatPlaysNothing)
{
    test::TempDataFolder folder;
    PcmSink* sink = nullptr;
    SessionServices services = fakeServices(&sink);
    services.soundOutput = SoundOutput::None;
    Session session(services);
    session.createEngines();
    EXPECT_EQ(session.audio(), nullptr);
    // There is no audio engine, but the speech engine still gets a sink to write to.
    ASSERT_NE(sink, nullptr);
    // The engine's synthesis succeeds (so that timing and files work) and nothing waits for a device.
    EXPECT_TRUE(sink->open(22050, 1));
    const std::int16_t samples[4] = {1, 2, 3, 4};
    sink->write(samples, 4);
    EXPECT_TRUE(sink->drain());
    QString error;
    // Sound is asked for, but the answer is NoOutput, which callers can tell apart from Ready.
    EXPECT_EQ(session.startAudio(true, &error), AudioStart::NoOutput);
}
