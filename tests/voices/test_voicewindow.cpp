// The voice information window, offscreen: rows from the engine's voice list, the samples one at a time,
// the check box written on close, the links of the installation.
#include "loopbackhub.h"

#include "audio/audiotestfiles.h"
#include "audio/offlineaudioengine.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "support/fakespeechengine.h"
#include "support/scriptedprompter.h"
#include "support/recordingopener.h"
#include "support/tempdatafolder.h"
#include "voices/ui/tfttsinstall.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFile>
#include <QScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace lumora;
using Op = test::FakeSpeechEngine::Op;

namespace {

using lumora::test::RecordingOpener;

// Puts the server's name into both the description and the engine field, which sets these voices
// apart from Lumora's own even when the language is the same.
VoiceInfo serverVoice(const QString& name, const QString& language)
{
    return {QStringLiteral("speech-dispatcher espeak-ng: ") + name, language, QString(),
            QStringLiteral("speech-dispatcher")};
}

class VoiceWindow : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no window is built on an audio
    // engine that did not start.
    void SetUp() override { ASSERT_TRUE(audio.init()); }

    std::unique_ptr<TFttsinstall> make(QList<VoiceInfo> voices = test::FakeSpeechEngine::lumoraVoices(),
                                       ServerInstallation server = {})
    {
        engine = std::make_unique<test::FakeSpeechEngine>(voices);
        VoiceWindowContext ctx;
        // What the computer has of speech-dispatcher is the test's to say, never the machine's.
        ctx.serverInstallation = [server] { return server; };
        ctx.engine = engine.get();
        ctx.audio = &audio;
        ctx.opener = &opener;
        ctx.settingsPath = folder.settingsPath();
        ctx.shareFolder = share.path() + QLatin1Char('/');
        ctx.tempFolder = temp.path() + QLatin1Char('/');
        ctx.modelsFolder = models.path();
        ctx.hub = hub;
        return std::make_unique<TFttsinstall>(ctx);
    }
    /** A recorded sample of a second in the share folder. */
    void recordSample(const QString& file)
    {
        ASSERT_TRUE(test::writeFile(share.filePath(file),
                                    test::wavImage(22050, 1, test::sine(22050, 1, 22050, 440.0, 0.5))));
    }

    test::TempDataFolder folder{false};
    QTemporaryDir share;
    QTemporaryDir temp;
    QTemporaryDir models;
    QUrl hub;
    OfflineAudioEngine audio;
    RecordingOpener opener;
    // Kept here because the window gets a plain pointer, and so that tests can read the recorded
    // calls.
    std::unique_ptr<test::FakeSpeechEngine> engine;
};

TEST_F(VoiceWindow, RowsFromTheEnginesVoiceList)
{
    struct Case {
        const char* name;
        QList<VoiceInfo> voices;
        std::vector<const char*> statuses;
        ServerInstallation server = {};
    };
    const QList<VoiceInfo> lumora = test::FakeSpeechEngine::lumoraVoices();
    const Case cases[] = {
        {"LumoraOnly", lumora, {"是", "是", "是", "是", "否", "否"}},
        {"ServerMandarin", lumora + QList{serverVoice(QStringLiteral("English"), QStringLiteral("en")),
                                          serverVoice(QStringLiteral("Chinese_Mandarin"), QStringLiteral("cmn"))},
         {"是", "是", "是", "是", "是", "否"}},
        {"ServerCantoneseAsZhHk", lumora + QList{serverVoice(QStringLiteral("Cantonese"), QStringLiteral("zh-HK"))},
         {"是", "是", "是", "是", "否", "是"}},
        // A Mandarin voice of Lumora's own engine does not count as the server's.
        {"NoVoices", {}, {"否", "否", "否", "否", "否", "否"}},
        // speech-dispatcher installed with its espeak-ng module but not running when Lumora started: its
        // voices are not in the list, and they are installed all the same.
        {"ServerInstalledNotRunning", lumora, {"是", "是", "是", "是", "是", "是"}, {true, true}},
        {"ServerInstalledAndConnected", lumora + QList{serverVoice(QStringLiteral("Chinese_Mandarin"), QStringLiteral("cmn"))},
         {"是", "是", "是", "是", "是", "是"}, {true, true}},
    };
    for (const Case& c : cases) {
        auto window = make(c.voices, c.server);
        QStringList statuses;
        for (int r = 0; r < window->rows().size(); ++r) {
            statuses << window->statusLabel(r)->text();
            EXPECT_TRUE(window->rows()[r].caption.endsWith(QStringLiteral("是否安装")));
            EXPECT_EQ(window->sampleButton(r)->text(), QStringLiteral("试听"));
        }
        QStringList expected;
        for (const char* status : c.statuses)
            expected << QString::fromUtf8(status);
        EXPECT_EQ(statuses, expected) << c.name;
    }
}

TEST_F(VoiceWindow, OneSampleAtATime)
{
    recordSample(QStringLiteral("mandarin_female.wav"));
    recordSample(QStringLiteral("cantonese_female.wav"));
    auto window = make();
    window->show();
    // isHidden() tells whether the button itself was hidden, whatever the state of its parent
    // window.
    EXPECT_TRUE(window->stopButton()->isHidden());

    window->sampleButton(0)->click();
    // Remembered because the next click replaces the window's handle, and the first stream has to
    // be looked up afterwards.
    const AudioHandle first = window->sampleStream();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(audio.isPlaying(first));
    EXPECT_FLOAT_EQ(audio.volume(first), 0.8f);
    EXPECT_FALSE(window->stopButton()->isHidden());

    // Clicked while the first sample is still playing: the new stream must get another handle, and
    // the old one must be gone from the audio engine, which then reports a length of -1.
    window->sampleButton(2)->click();
    const AudioHandle second = window->sampleStream();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(audio.length(first), -1) << "the first sample was stopped and released";
    EXPECT_TRUE(audio.isPlaying(second));

    window->stopButton()->click();
    // Stopping also resets the handle to 0, the value for no stream.
    EXPECT_EQ(window->sampleStream(), 0u);
    EXPECT_EQ(audio.length(second), -1);
    EXPECT_TRUE(engine->calls(Op::SpeakToFile).empty()) << "recorded samples are played as they are";
}

TEST_F(VoiceWindow, TheCheckBoxStaysInTheWindowAfterASample)
{
    recordSample(QStringLiteral("mandarin_female.wav"));
    auto window = make();
    window->show();
    QApplication::processEvents();
    auto* area = window->findChild<QScrollArea*>(QStringLiteral("voiceScrollArea"));
    ASSERT_NE(area, nullptr);
    QCheckBox* box = window->checkBox();
    auto shownRect = [&] { return QRect(box->mapTo(area->viewport(), QPoint(0, 0)), box->size()); };
    const QRect before = shownRect();
    ASSERT_TRUE(area->viewport()->rect().contains(before))
        << before.y() << "+" << before.height() << " in " << area->viewport()->height();

    window->sampleButton(0)->click(); // shows 停止
    QApplication::processEvents();
    EXPECT_FALSE(window->stopButton()->isHidden());
    EXPECT_TRUE(area->viewport()->rect().contains(shownRect())) << "the check box is still wholly in the window";
    EXPECT_EQ(shownRect(), before) << "nothing moved";
}

TEST(ServerInstallation, IsTheProgramWithItsEspeakModuleOnDisk)
{
    // A computer of the test's own making: the program on PATH, the module in a modules folder.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    auto executable = [&](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString modules = root.filePath(QStringLiteral("modules"));
    QDir().mkpath(bin);
    QDir().mkpath(modules);
    const QByteArray path = qgetenv("PATH");
    struct Case {
        const char* name;
        bool program;
        const char* module; // null: none
        bool installed;
    };
    const Case cases[] = {
        {"program and espeak-ng module", true, "sd_espeak-ng", true},
        {"program and the mbrola module", true, "sd_espeak-ng-mbrola", true},
        {"program without a Chinese module", true, "sd_festival", false},
        {"module without the program", false, "sd_espeak-ng", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(bin).removeRecursively();
        QDir(modules).removeRecursively();
        QDir().mkpath(bin);
        QDir().mkpath(modules);
        if (c.program)
            executable(bin + QStringLiteral("/speech-dispatcher"));
        if (c.module)
            executable(modules + QLatin1Char('/') + QLatin1String(c.module));
        qputenv("PATH", bin.toLocal8Bit());
        const ServerInstallation found = findServerInstallation({modules});
        qputenv("PATH", path);
        EXPECT_EQ(found.mandarin, c.installed);
        EXPECT_EQ(found.cantonese, c.installed);
    }
}

TEST_F(VoiceWindow, WithoutARecordingTheVoiceSpeaksItsSentenceOnce)
{
    auto window = make();
    // The share folder is empty in this test, so the window has no recording for this row and lets
    // the engine speak into a file instead.
    window->sampleButton(1)->click(); // Lumora普通话男声
    const auto written = engine->calls(Op::SpeakToFile);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].voice, window->rows()[1].voiceIndex);
    EXPECT_EQ(written[0].text, sampleSentence(QStringLiteral("cmn")));
    // The sample uses the voice of row 1 on an engine shared with the rest of the program, so the
    // selection must be back at 0 afterwards.
    EXPECT_EQ(engine->currentVoice(), 0) << "the voice object's voice is put back";
    EXPECT_FALSE(window->stopButton()->isHidden());

    // A voice that is not here plays nothing and says nothing.
    auto none = make({});
    none->sampleButton(0)->click();
    EXPECT_EQ(none->sampleStream(), 0u);
    // The stop button appears on the click even though no stream was started.
    EXPECT_FALSE(none->stopButton()->isHidden());
}

TEST_F(VoiceWindow, CheckBoxWrittenOnCloseAndShownAtTheNextOpening)
{
    auto window = make();
    window->show();
    EXPECT_FALSE(window->checkBox()->isChecked());
    window->checkBox()->setChecked(true);
    // Closing is what stores the box. The check below opens the file with a new SettingsFile, so
    // it sees what was really written.
    window->close();
    EXPECT_TRUE(SettingsFile(folder.settingsPath()).readBool(keys::Tts_information));

    auto again = make();
    again->show();
    EXPECT_TRUE(again->checkBox()->isChecked()) << "opened from the menu while the setting is true";
    // Clearing the box must be stored as well; otherwise the true from the first window would
    // remain.
    again->checkBox()->setChecked(false);
    again->close();
    EXPECT_FALSE(SettingsFile(folder.settingsPath()).readBool(keys::Tts_information));
}

TEST_F(VoiceWindow, ASettingsFileThatCannotBeWrittenIsReported)
{
    // setinfo.ini where a folder stands: the check box's choice is not kept, and the user is told.
    QTemporaryDir blocked;
    ASSERT_TRUE(QDir(blocked.path()).mkdir(QStringLiteral("setinfo.ini")));
    test::ScriptedPrompter prompter;
    engine = std::make_unique<test::FakeSpeechEngine>(test::FakeSpeechEngine::lumoraVoices());
    VoiceWindowContext ctx;
    ctx.engine = engine.get();
    ctx.audio = &audio;
    ctx.opener = &opener;
    ctx.settingsPath = blocked.filePath(QStringLiteral("setinfo.ini"));
    ctx.shareFolder = share.path() + QLatin1Char('/');
    ctx.tempFolder = temp.path() + QLatin1Char('/');
    ctx.prompter = &prompter;
    TFttsinstall window(ctx);
    window.show();
    window.checkBox()->setChecked(true);
    window.close();
    ASSERT_EQ(prompter.texts(test::Box::Error).size(), 1);
    EXPECT_TRUE(prompter.texts(test::Box::Error)[0].contains(QStringLiteral("setinfo.ini")))
        << prompter.texts(test::Box::Error)[0].toStdString();
}

TEST_F(VoiceWindow, LinksAreSettingsOfTheInstallation)
{
    auto bare = make();
    EXPECT_FALSE(bare->link(1)->isEnabled());
    EXPECT_FALSE(bare->link(2)->isEnabled());

    SettingsFile settings(folder.settingsPath());
    // Storing just the second address shows that each link follows its own setting: link 1 stays
    // disabled while link 2 becomes usable.
    ASSERT_TRUE(settings.write(keys::Voice_download2, QStringLiteral("https://voices.example.org/zh")));
    auto window = make();
    EXPECT_FALSE(window->link(1)->isEnabled());
    ASSERT_TRUE(window->link(2)->isEnabled());
    // Emitting the signal stands in for a mouse click. The "#" it carries is not what gets opened;
    // the address comes from the setting.
    Q_EMIT window->link(2)->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://voices.example.org/zh")));
}

TEST_F(VoiceWindow, NaturalVoicesAreOfferedForDownloadWithProgressSizeLicenceAndSource)
{
    const DownloadableVoice& english = *findDownloadableVoice(QStringLiteral("en_US-ljspeech-medium"));
    test::LoopbackHub loopback(english, test::Serve::Right); // serves that voice alone: the others are a 404
    hub = loopback.endpoint();
    QList<VoiceInfo> voices = test::FakeSpeechEngine::lumoraVoices();
    voices.append({QStringLiteral("Lumora Natural English (US) john"), QStringLiteral("en-US"), QString(),
                   QStringLiteral("natural"), QStringLiteral("en_US-john-medium")});
    auto window = make(voices);
    ASSERT_EQ(window->naturalRows().size(), downloadableVoices().size());
    int englishRow = -1, johnRow = -1, mandarinRow = -1;
    for (int r = 0; r < window->naturalRows().size(); ++r) {
        const QString name = window->naturalRows()[r].voice.name;
        englishRow = name == english.name ? r : englishRow;
        johnRow = name == u"en_US-john-medium" ? r : johnRow;
        mandarinRow = name == u"zh_CN-huayan-medium" ? r : mandarinRow;
        EXPECT_TRUE(window->naturalInfo(r)->text().contains(QStringLiteral("https://huggingface.co/rhasspy/piper-voices")));
        EXPECT_TRUE(window->naturalInfo(r)->text().contains(QStringLiteral("MIT")));
    }
    ASSERT_EQ(mandarinRow, 0) << "the default Mandarin voice comes first";
    // Only an installed natural voice can be heard.
    EXPECT_EQ(window->naturalStatus(johnRow)->text(), QStringLiteral("是"));
    EXPECT_TRUE(window->naturalSample(johnRow)->isEnabled());
    EXPECT_EQ(window->naturalStatus(englishRow)->text(), QStringLiteral("否"));
    EXPECT_FALSE(window->naturalSample(englishRow)->isEnabled());
    window->naturalSample(johnRow)->click();
    EXPECT_TRUE(window->stopButton()->isVisibleTo(window.get()));

    window->downloadButton(englishRow)->click();
    EXPECT_FALSE(window->downloadButton(englishRow)->isEnabled()) << "one download of a voice at a time";
    QTRY_COMPARE_WITH_TIMEOUT(window->naturalInfo(englishRow)->text(), voicestexts::downloaded(), 10000);
    EXPECT_EQ(window->downloadProgress(englishRow)->value(), 1000);
    EXPECT_TRUE(QFile::exists(models.filePath(QStringLiteral("en_US-ljspeech-medium/en_US-ljspeech-medium.onnx"))));

    // A voice the hub does not serve: its message in the row, no folder, the button ready again.
    window->downloadButton(mandarinRow)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->downloadButton(mandarinRow)->isEnabled(), 10000);
    EXPECT_TRUE(window->naturalInfo(mandarinRow)->text().contains(QStringLiteral("HTTP 404")))
        << qPrintable(window->naturalInfo(mandarinRow)->text());
    EXPECT_FALSE(window->downloadProgress(mandarinRow)->isVisibleTo(window.get()));
    EXPECT_EQ(QDir(models.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("en_US-ljspeech-medium")});
}

} // namespace
