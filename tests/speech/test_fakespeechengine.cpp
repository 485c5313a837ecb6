/*
 * Checks that the fake speech engine behaves enough like a real one for other tests to rely on it.
 * It logs each call with its settings and thread, lets speech take time on a FakeClock instead of
 * playing it, and can hold speech back or make file output fail on request.
 */
#include "support/fakeclock.h"
#include "support/fakespeechengine.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace lumora;
using lumora::test::FakeClock;
using lumora::test::FakeSpeechEngine;
using namespace std::chrono_literals;

namespace {

TEST(FakeSpeechEngine, RecordsEachCallWithItsThreadAndSettingsAndTimesSpeechOnTheClock)
{
    FakeClock clock;
    FakeSpeechEngine engine(FakeSpeechEngine::lumoraVoices(), &clock);
    engine.setMsPerCharacter(100);
    ASSERT_TRUE(engine.selectVoice(2));
    engine.setRate(20);
    const std::uint32_t before = clock.ticks();
    EXPECT_TRUE(engine.speakPurge(QStringLiteral("请注意")));
    // Three characters at 100 ms each make 300 ms; the raised rate does not shorten this.
    EXPECT_EQ(clock.ticks() - before, 300u);
    // Joined at once, so the text is queued before waitUntilDone runs and its 300 ms bring the
    // total to 600.
    std::thread([&] { engine.speakAsync(QStringLiteral("十点整"), SpeakOptions{true}); }).join();
    engine.waitUntilDone();
    EXPECT_EQ(clock.ticks() - before, 600u);

    const auto spoken = engine.calls(FakeSpeechEngine::Op::SpeakAsync);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_NE(spoken[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(spoken[0].markup);
    const auto purge = engine.calls(FakeSpeechEngine::Op::SpeakPurge).at(0);
    EXPECT_EQ(purge.voice, 2);
    EXPECT_EQ(purge.rate, 15) << "rates are clamped as the real engines do";
    EXPECT_EQ(purge.thread, std::this_thread::get_id());
    EXPECT_EQ(engine.spokenTexts(), (QStringList{QStringLiteral("请注意"), QStringLiteral("十点整")}));
    // The voices are numbered 0 to 7, so 8 is the first invalid index.
    EXPECT_FALSE(engine.selectVoice(8));
}

TEST(FakeSpeechEngine, AHeldSpeakIsReleasedByAPurgeFromAnotherThread)
{
    FakeSpeechEngine engine;
    engine.holdSpeech(true);
    auto reading = std::async(std::launch::async, [&] { return engine.speakPurge(QStringLiteral("第一段")); });
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    // The empty purge returns although speech is still held, and the discarded speak reports
    // false.
    EXPECT_TRUE(engine.speakPurge(QString()));
    ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(reading.get());

    auto released = std::async(std::launch::async, [&] { return engine.speakPurge(QStringLiteral("第二段")); });
    // The hold outlasts the purge, so this speak blocks as well until releaseSpeech lets it finish
    // normally.
    ASSERT_TRUE(engine.waitForHeldSpeakers(1));
    engine.releaseSpeech();
    EXPECT_TRUE(released.get());
}

TEST(FakeSpeechEngine, FileOutputCanFailOrBeCancelled)
{
    FakeSpeechEngine engine;
    QString error;
    EXPECT_TRUE(engine.speakToFile(QStringLiteral("x"), AudioFormat::fromIndex(24), QStringLiteral("/tmp/x.wav")));
    // A progress callback that returns false cancels the output, which counts as a failure and
    // sets the error text.
    EXPECT_FALSE(engine.speakToFile(QStringLiteral("x"), AudioFormat::fromIndex(24), QStringLiteral("/tmp/x.wav"), {},
                                    [](double) { return false; }, &error));
    EXPECT_FALSE(error.isEmpty());
    engine.setFileError(QStringLiteral("disk full"));
    EXPECT_FALSE(engine.speakToFile(QStringLiteral("x"), AudioFormat::fromIndex(0), QStringLiteral("/tmp/x.wav"), {}, {},
                                    &error));
    EXPECT_EQ(error, QStringLiteral("disk full"));
    const auto files = engine.calls(FakeSpeechEngine::Op::SpeakToFile);
    // Failed and cancelled calls are logged too, so the third entry is the one with format index
    // 0.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].format, AudioFormat::fromIndex(0));
    EXPECT_EQ(files[2].path, QStringLiteral("/tmp/x.wav"));
}

} // namespace
