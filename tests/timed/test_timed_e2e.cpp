// The time announcement heard on a private PulseAudio server: the chime at the row's second, then the
// phrase with the real espeak-ng voice, while the window's thread goes on handling a click.
#include "audio/pulseaudioengine.h"
#include "common/clock.h"
#include "speech/speechengines.h"
#include "support/pulseserver.h"
#include "support/scriptedprompter.h"
#include "timed/timeannouncer.h"
#include "voices/voicecatalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr double kLoud = 0.02;

TEST(TimedEndToEnd, ChimeThenPhraseWhileTheWindowStaysResponsive)
{
    PulseServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << qPrintable(error);
    PulseAudioEngine audio;
    ASSERT_TRUE(audio.init(&error)) << qPrintable(error);
    std::unique_ptr<SpeechEngine> speech = createSpeechEngine(audio.voiceSink(), false);
    VoiceCatalogue voices(speech->voices());
    ScriptedPrompter prompter;

    AnnouncerContext ctx{&SystemClock::instance(), speech.get(), &audio, &voices, &prompter, [] { return 0; }};
    TimeAnnouncer announcer(ctx);
    // A row three seconds ahead, at least two seconds away so that the recording starts before it.
    const QTime rowTime = QTime::currentTime().addSecs(3);
    const QString stime = rowTime.toString(QStringLiteral("HH:mm:ss"));
    announcer.setList({{QStringLiteral("id"), QStringLiteral("stime"), QString(), QString(), QString()},
                       {QStringLiteral("1"), stime, QStringLiteral("整点报时"), QString(), QStringLiteral("√")}});

    QPushButton button;
    button.resize(80, 30);
    button.show();
    QElapsedTimer elapsed;
    qint64 clickedAt = -1;
    qint64 spokenAt = -1;
    qint64 startedAt = -1;
    QObject::connect(&button, &QPushButton::clicked, [&] { clickedAt = elapsed.elapsed(); });
    QObject::connect(&announcer, &TimeAnnouncer::announcementSpoken, [&] { spokenAt = elapsed.elapsed(); });
    QObject::connect(&announcer, &TimeAnnouncer::announcementStarted, [&] {
        startedAt = elapsed.elapsed();
        // A click 400 ms into the wait, as the user would make it: queued like a real input event.
        QTimer::singleShot(400, &button, [&] {
            const QPointF centre(40, 15);
            QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, centre, centre,
                                                                 button.mapToGlobal(centre), Qt::LeftButton,
                                                                 Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, centre, centre,
                                                                 button.mapToGlobal(centre), Qt::LeftButton,
                                                                 Qt::NoButton, Qt::NoModifier));
        });
    });

    ASSERT_TRUE(server.startRecording());
    elapsed.start();
    announcer.start();
    QSignalSpy spoken(&announcer, &TimeAnnouncer::announcementSpoken);
    ASSERT_TRUE(spoken.wait(6000)) << "the row at " << stime.toStdString() << " fired and spoke";
    // The phrase lasts a few seconds; the chime ends 2.6 s after it began.
    QTest::qWait(3500);
    const QByteArray pcm = server.stopRecording();
    announcer.stop();

    ASSERT_GE(clickedAt, 0) << "the click was handled";
    EXPECT_LT(clickedAt, spokenAt) << "during the wait, not after it";
    EXPECT_GE(spokenAt - startedAt, TimeAnnouncer::kVoiceDelayMs - 20);

    const std::int64_t onset = PulseServer::firstLoudFrame(pcm, kLoud);
    ASSERT_GE(onset, 0) << "the chime was heard";
    EXPECT_GT(onset, PulseServer::kRate / 2) << "nothing before the row's second";
    // After the chime has died away, what is heard is the voice.
    const std::int64_t afterChime = onset + std::int64_t(2.7 * PulseServer::kRate);
    EXPECT_GT(PulseServer::rms(pcm, afterChime, PulseServer::kRate / 2), 0.005) << "the phrase follows the chime";
    EXPECT_GT(PulseServer::lastLoudFrame(pcm, kLoud), afterChime);
    EXPECT_TRUE(prompter.shown().empty());
}

} // namespace
