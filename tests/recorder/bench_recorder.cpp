// Figures: the recorder's memory growth over a long recording (the offline engine renders the sound as
// fast as the disk takes it; LUMORA_BENCH_MINUTES of sound, an hour unless told) and its processor use while
// recording the monitor of a private PulseAudio server in real time, against the same engine idle.
#include "audio/offlineaudioengine.h"
#include "audio/pulseaudioengine.h"
#include "recorder/recordercontroller.h"
#include "recorder/recordertestsupport.h"
#include "support/pulseserver.h"
#include "support/scriptedprompter.h"
#include "support/tempdatafolder.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <sys/resource.h>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* field)
{
    // The wanted line reads like "VmRSS:    51200 kB"; with the key cut off and the blanks
    // trimmed, the first word is the number, 51200. An unreadable file or an unknown field gives
    // -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double processorSeconds()
{
    // RUSAGE_SELF adds up every thread of the process, so work done off the main thread counts
    // too.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QByteArray toneWav(int seconds)
{
    // A frame is 4 bytes, two 16-bit channels. Ten seconds hold 4400 whole periods of 440 Hz, so
    // the tone joins its own start without a jump.
    const int frames = seconds * 44100;
    QByteArray samples(frames * 4, '\0');
    auto* s = reinterpret_cast<std::int16_t*>(samples.data());
    for (int i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = std::int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    return recordingformat::header(std::uint32_t(samples.size())) + samples;
}

TEST(RecorderBenchmark, MemoryGrowthOverALongRecording)
{
    const int minutes = qEnvironmentVariableIsSet("LUMORA_BENCH_MINUTES")
                            ? qEnvironmentVariableIntValue("LUMORA_BENCH_MINUTES")
                            : 60;
    TempDataFolder data(false);
    OfflineAudioEngine engine;
    ASSERT_TRUE(engine.init() && engine.recordInit());
    ScriptedPrompter prompter;
    RecorderController controller(engine, prompter, {});
    controller.listInputs();
    const AudioHandle tone = engine.createMemoryStream(toneWav(10));
    const QString temp = controller.recordingPath();

    controller.bass_rec1Click();
    ASSERT_EQ(controller.state(), RecorderState::Recording);
    const std::int64_t block = 4410; // 100 ms
    const std::int64_t warmUp = 60 * 10; // the first minute

    const std::int64_t blocks = std::int64_t(minutes) * 60 * 10;
    long rssAfterWarmUp = 0;
    std::int64_t recorded = blocks;
    const auto started = std::chrono::steady_clock::now();
    for (std::int64_t b = 0; b < blocks; ++b) {
        if (b % 100 == 0)
            engine.play(tone, true); // the tone again every 10 s
        engine.render(std::size_t(block));
        // Sound comes in real time, so the disk is never far behind: wait for it when it is a second behind.
        while (controller.writer().takenBytes() - (fileSize(temp) - 44) > 176400)
            std::this_thread::sleep_for(1ms);
        if (b == warmUp)
            rssAfterWarmUp = statusKb("VmRSS");
        QCoreApplication::processEvents(); // a write failure stops the recording through the event loop
        if (controller.state() != RecorderState::Recording) {
            // A small temporary folder (a tmpfs) fills up: the figures are those of what was recorded.
            std::printf("the recording stopped after %.1f min: %s\n", double(b) / 600.0,
                        qPrintable(prompter.texts(test::Box::Warning).join(QStringLiteral(" "))));
            recorded = b + 1;
            break;
        }
    }
    const long rssEnd = statusKb("VmRSS");
    if (controller.state() == RecorderState::Recording)
        controller.bass_stopClick();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_GT(recorded, warmUp) << "not even a minute could be recorded";
    const double soundMinutes = double(recorded - warmUp) / 600.0;
    const double growthMb = double(rssEnd - rssAfterWarmUp) / 1024.0;
    std::printf("asked for %d min of sound (%.1f MB file) in %.1f s\n", minutes, double(fileSize(temp)) / 1e6, wall);
    std::printf("resident memory after 1 min %.1f MB, at the end %.1f MB: growth %.2f MB over %.1f min = %.2f MB per "
                "hour of sound (target <= 5)\n",
                rssAfterWarmUp / 1024.0, rssEnd / 1024.0, growthMb, soundMinutes, growthMb * 60.0 / soundMinutes);
    std::printf("largest backlog waiting for the disk: %.1f KB; peak resident %.1f MB\n",
                double(controller.writer().largestBacklog()) / 1024.0, statusKb("VmHWM") / 1024.0);
    EXPECT_LE(fileSize(temp), 44 + recorded * block * 4);
    EXPECT_EQ(wavSizes(temp).data, std::uint32_t(fileSize(temp) - 44)) << "whatever was recorded is a whole WAV";
}

TEST(RecorderBenchmark, ProcessorUseWhileRecordingInRealTime)
{
    // Declared first and so destroyed last: the engine and the controller are gone before their
    // server stops.
    PulseServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << qPrintable(error);
    TempDataFolder data(false);
    PulseAudioEngine engine;
    ASSERT_TRUE(engine.init(&error) && engine.recordInit(&error)) << qPrintable(error);
    ScriptedPrompter prompter;
    RecorderController controller(engine, prompter, {});
    controller.listInputs();

    // Divides by the time that really passed, as a sleep may overrun: 0.08 s of processor time
    // over 8 s is 1 %.
    const auto measure = [](auto&& during, std::chrono::seconds span) {
        const double cpu0 = processorSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        during(span);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return 100.0 * (processorSeconds() - cpu0) / wall;
    };
    // The main thread sleeps in both measurements, so their difference is the work of the other
    // threads.
    const auto idle = [](std::chrono::seconds span) { std::this_thread::sleep_for(span); };
    const auto span = 8s;
    const double idlePercent = measure(idle, span);
    controller.bass_rec1Click();
    ASSERT_EQ(controller.state(), RecorderState::Recording);
    const double recordingPercent = measure(idle, span);
    controller.bass_stopClick();
    std::printf("processor, percent of one core: engine idle %.2f %%, recording %.2f %% (the recorder's share %.2f "
                "%%); %.1f s recorded\n",
                idlePercent, recordingPercent, recordingPercent - idlePercent,
                double(fileSize(controller.recordingPath()) - 44) / 176400.0);
    // Asks for 7 of the 8 seconds, which leaves a second for the sound to start flowing.
    EXPECT_GT(fileSize(controller.recordingPath()), 44 + 7 * 176400);
}

} // namespace
