// Figures of the background music: the processor time the real program takes idle with no music, while
// music plays, and after Stop (on a private PulseAudio server, music started and stopped over MPRIS); and the
// mixer's cost per second of music when the volume ramps at every 20 ms tick as ducking makes it. Prints,
// never fails on a slow machine. Each window is 10 s; pass --seconds=30 for a longer measurement by hand.
#include "audio/mixer.h"
#include "audio/pcmsource.h"
#include "support/lumoraprocess.h"
#include "support/pulseserver.h"
#include "support/tempdatafolder.h"
#include "../audio/audiotestfiles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace lumora;

namespace {

int windowSeconds()
{
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.startsWith(QLatin1String("--seconds=")))
            return std::max(1, arg.mid(10).toInt());
    }
    return 10;
}

double percentOver(qint64 pid, int seconds)
{
    const double before = test::cpuSeconds(pid);
    QThread::sleep(seconds);
    return 100.0 * (test::cpuSeconds(pid) - before) / seconds;
}

QString mprisName(qint64 pid)
{
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    for (const QString& name : names->registeredServiceNames().value()) {
        if (name.startsWith(QLatin1String("org.mpris.MediaPlayer2.lumora")) && names->servicePid(name).value() == pid)
            return name;
    }
    return {};
}

bool callPlayer(const QString& service, const QString& method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

TEST(MusicBench, ProgramProcessorUseIdleAndWithMusic)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the X server and session bus of scripts/test";
    test::TempDataFolder folder;
    folder.writeSettings("[System]\r\nTts_information=1\r\n");
    const QString music = folder.path() + QStringLiteral("mp3files");
    ASSERT_TRUE(QDir().mkpath(music));
    const int seconds = windowSeconds();
    ASSERT_FALSE(test::makeToneMp3(music, QStringLiteral("music"), 44100, 2, 3.0 * seconds + 20).isEmpty());
    QFile::remove(music + QStringLiteral("/music.wav"));

    test::PulseServer pulse(QStringLiteral("lumora_bench"));
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();

    QProcessEnvironment env;
    env.insert(QStringLiteral("LUMORA_PROMPTER_LOG"), folder.path() + QStringLiteral("prompts.log"));
    const std::unique_ptr<QProcess> lumora = test::startLumora(env);
    ASSERT_TRUE(lumora);
    QString service;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            service = mprisName(lumora->processId());
            return !service.isEmpty();
        },
        20000))
        << "the program's MPRIS name";
    QThread::sleep(2); // let the start settle

    const double idle = percentOver(lumora->processId(), seconds);
    ASSERT_TRUE(callPlayer(service, QStringLiteral("Play")));
    QThread::sleep(1); // past the rise to the music volume
    const double playing = percentOver(lumora->processId(), seconds);
    ASSERT_TRUE(callPlayer(service, QStringLiteral("Stop")));
    QThread::sleep(2); // the output pauses after a second of silence
    const double stopped = percentOver(lumora->processId(), seconds);
    std::printf("[bench] lumora processor use over %d s, no music yet:   %6.2f %% of one core\n", seconds, idle);
    std::printf("[bench] lumora processor use over %d s, music playing:  %6.2f %% of one core\n", seconds, playing);
    std::printf("[bench] lumora processor use over %d s, after Stop:     %6.2f %% of one core\n", seconds, stopped);

    test::endLumora(*lumora);
    EXPECT_GE(idle, 0.0);
}

TEST(MusicBench, MixerCostPerSecondOfDuckedMusic)
{
    QTemporaryDir dir;
    constexpr int kSeconds = 20;
    const QString mp3 = test::makeToneMp3(dir.path(), QStringLiteral("music"), 44100, 2, kSeconds + 1.0);
    ASSERT_FALSE(mp3.isEmpty());
    using Clock = std::chrono::steady_clock;
    for (const bool ramps : {false, true}) {
        Mixer mixer;
        const AudioHandle h = mixer.addStream(openFileSource(mp3));
        ASSERT_NE(h, 0u);
        mixer.setGain(h, 0.1f);
        mixer.play(h, true);
        std::vector<float> out(882 * 2);
        const auto start = Clock::now();
        // One block per 20 ms tick; with ramps every tick sets a new volume as the ducking does.
        for (int tick = 0; tick < kSeconds * 50; ++tick) {
            if (ramps)
                mixer.setGain(h, 0.1f + 0.01f * static_cast<float>(tick % 30), 20);
            mixer.render(out.data(), 882);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kSeconds;
        std::printf("[bench] mixer, MP3 44100 stereo decoded and mixed%s: %.3f ms per second of music "
                    "(%.2f %% of one core)\n",
                    ramps ? ", a ramp every 20 ms" : ", fixed volume     ", ms, ms / 10.0);
        EXPECT_GT(ms, 0.0);
    }
}
