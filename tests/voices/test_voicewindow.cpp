// The voice information window, offscreen: rows from the engine's voice list, the samples one at a time,
// the check box written on close, the links of the installation.
#include "loopbackhub.h"

#include "audio/audiotestfiles.h"
#include "audio/offlineaudioengine.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "support/fakespeechengine.h"
#include "support/recordingopener.h"
#include "support/tempdatafolder.h"
#include "voices/ui/tfttsinstall.h"

#include <QCheckBox>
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

VoiceInfo serverVoice(const QString& name, const QString& language)
{
    return {QStringLiteral("speech-dispatcher espeak-ng: ") + name, language, QString(),
            QStringLiteral("speech-dispatcher")};
}

class VoiceWindow : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(audio.init()); }

    std::unique_ptr<TFttsinstall> make(QList<VoiceInfo> voices = test::FakeSpeechEngine::lumoraVoices())
    {
        engine = std::make_unique<test::FakeSpeechEngine>(voices);
        VoiceWindowContext ctx;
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
    std::unique_ptr<test::FakeSpeechEngine> engine;
};

TEST_F(VoiceWindow, RowsFromTheEnginesVoiceList)
{
    struct Case {
        const char* name;
        QList<VoiceInfo> voices;
        std::vector<const char*> statuses;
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
    };
    for (const Case& c : cases) {
        auto window = make(c.voices);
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
    EXPECT_TRUE(window->stopButton()->isHidden());

    window->sampleButton(0)->click();
    const AudioHandle first = window->sampleStream();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(audio.isPlaying(first));
    EXPECT_FLOAT_EQ(audio.volume(first), 0.8f);
    EXPECT_FALSE(window->stopButton()->isHidden());

    window->sampleButton(2)->click();
    const AudioHandle second = window->sampleStream();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(audio.length(first), -1) << "the first sample was stopped and released";
    EXPECT_TRUE(audio.isPlaying(second));

    window->stopButton()->click();
    EXPECT_EQ(window->sampleStream(), 0u);
    EXPECT_EQ(audio.length(second), -1);
    EXPECT_TRUE(engine->calls(Op::SpeakToFile).empty()) << "recorded samples are played as they are";
}

TEST_F(VoiceWindow, WithoutARecordingTheVoiceSpeaksItsSentenceOnce)
{
    auto window = make();
    window->sampleButton(1)->click(); // Lumora普通话男声
    const auto written = engine->calls(Op::SpeakToFile);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].voice, window->rows()[1].voiceIndex);
    EXPECT_EQ(written[0].text, sampleSentence(QStringLiteral("cmn")));
    EXPECT_EQ(engine->currentVoice(), 0) << "the voice object's voice is put back";
    EXPECT_FALSE(window->stopButton()->isHidden());

    // A voice that is not here plays nothing and says nothing.
    auto none = make({});
    none->sampleButton(0)->click();
    EXPECT_EQ(none->sampleStream(), 0u);
    EXPECT_FALSE(none->stopButton()->isHidden());
}

TEST_F(VoiceWindow, CheckBoxWrittenOnCloseAndShownAtTheNextOpening)
{
    auto window = make();
    window->show();
    EXPECT_FALSE(window->checkBox()->isChecked());
    window->checkBox()->setChecked(true);
    window->close();
    EXPECT_TRUE(SettingsFile(folder.settingsPath()).readBool(keys::Tts_information));

    auto again = make();
    again->show();
    EXPECT_TRUE(again->checkBox()->isChecked()) << "opened from the menu while the setting is true";
    again->checkBox()->setChecked(false);
    again->close();
    EXPECT_FALSE(SettingsFile(folder.settingsPath()).readBool(keys::Tts_information));
}

TEST_F(VoiceWindow, LinksAreSettingsOfTheInstallation)
{
    auto bare = make();
    EXPECT_FALSE(bare->link(1)->isEnabled());
    EXPECT_FALSE(bare->link(2)->isEnabled());

    SettingsFile settings(folder.settingsPath());
    ASSERT_TRUE(settings.write(keys::Voice_download2, QStringLiteral("https://voices.example.org/zh")));
    auto window = make();
    EXPECT_FALSE(window->link(1)->isEnabled());
    ASSERT_TRUE(window->link(2)->isEnabled());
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
