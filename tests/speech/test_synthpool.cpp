// The pool of speech workers: the order it joins the sound in, the window of tasks in flight, cancel and
// failure, syntheses side by side, over fake workers; and espeak-ng's worker processes against the same groups
// synthesized one after another in this process.
#include "speech/espeakengine.h"
#include "speech/espeakruntime.h"
#include "speech/espeakworker.h"
#include "speech/mandarinreadings.h"
#include "speech/speechtext.h"
#include "speech/synthpool.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace lumora;
using namespace lumora::speech;
using namespace std::chrono_literals;

namespace {

/** What the fake workers did, across all of them. */
struct Ledger {
    std::mutex mutex;
    std::atomic<int> made{0};
    std::atomic<int> stopped{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    QByteArray failOn; ///< a task whose text this is fails
};

/** A worker that "synthesizes" a task as its text's bytes, after a delay the text asks for. */
class FakeWorker final : public SpeechWorker {
public:
    explicit FakeWorker(Ledger& ledger) : m_ledger(ledger) { ++m_ledger.made; }
    bool speak(const SpeechTask& task, std::vector<std::int16_t>& pcm, QString* error) override
    {
        const int now = ++m_ledger.inFlight;
        for (int most = m_ledger.mostInFlight; now > most && !m_ledger.mostInFlight.compare_exchange_weak(most, now);) {
        }
        // The delay is the task's volume in milliseconds, waited in steps so that a stop ends it.
        for (int waited = 0; waited < task.volume && !m_stop; ++waited)
            std::this_thread::sleep_for(1ms);
        --m_ledger.inFlight;
        if (m_stop) {
            *error = QStringLiteral("stopped");
            return false;
        }
        if (task.utf8 == m_ledger.failOn) {
            *error = QStringLiteral("failed on ") + QString::fromUtf8(task.utf8);
            return false;
        }
        pcm.assign(task.utf8.begin(), task.utf8.end());
        return true;
    }
    void stop() override
    {
        if (!m_stop.exchange(true))
            ++m_ledger.stopped;
    }
    int sampleRate() const override { return 1000; }

private:
    Ledger& m_ledger;
    std::atomic<bool> m_stop{false};
};

SpeechWorkerFactory fakes(Ledger& ledger)
{
    return [&ledger](std::size_t, QString*) { return std::make_unique<FakeWorker>(ledger); };
}

std::vector<SpeechTask> numberedTasks(int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<SpeechTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back({QByteArray::number(i) + ',', {}, false, false, 175, static_cast<int>(random() % 8)});
    return tasks;
}

/** The tasks' sound joined as delivered, and the order of delivery. */
struct Joined {
    QByteArray sound;
    std::vector<std::size_t> order;
};

bool runJoined(SynthPool& pool, const std::vector<SpeechTask>& tasks, Joined& joined, QString* error,
               const std::function<bool()>& keepGoing = {}, bool* cancelled = nullptr, std::size_t window = 0)
{
    return pool.run(
        tasks,
        [&](std::size_t i, std::vector<std::int16_t>& pcm, QString*) {
            joined.order.push_back(i);
            for (const std::int16_t s : pcm)
                joined.sound.append(static_cast<char>(s));
            return true;
        },
        keepGoing, error, cancelled, window);
}

TEST(SynthPool, JoinsTheSoundInTaskOrderWithABoundedWindow)
{
    // Tasks of random length on four workers finish out of order; the sound must come back in order, and no more
    // tasks may be out at once than the window.
    Ledger ledger;
    SynthPool pool(fakes(ledger), 4);
    const std::vector<SpeechTask> tasks = numberedTasks(60, 7);
    QByteArray expected;
    for (const SpeechTask& t : tasks)
        expected += t.utf8;
    for (const std::size_t window : {std::size_t(1), std::size_t(3), std::size_t(0)}) {
        SCOPED_TRACE(window);
        ledger.mostInFlight = 0;
        Joined joined;
        QString error;
        ASSERT_TRUE(runJoined(pool, tasks, joined, &error, {}, nullptr, window)) << error.toStdString();
        EXPECT_EQ(joined.sound, expected);
        EXPECT_LE(ledger.mostInFlight.load(), window == 0 ? 4 : int(window));
    }
    EXPECT_EQ(ledger.mostInFlight.load(), 4) << "with the default window every worker was busy";
    EXPECT_EQ(ledger.made.load(), 4) << "the workers are kept from one synthesis to the next";
}

TEST(SynthPool, SynthesesSideBySideEachGetTheirOwnSoundInOrder)
{
    Ledger ledger;
    SynthPool pool(fakes(ledger), 3);
    constexpr int kDrafts = 6;
    std::vector<Joined> joined(kDrafts);
    std::vector<std::vector<SpeechTask>> tasks;
    for (int d = 0; d < kDrafts; ++d) {
        tasks.push_back(numberedTasks(10 + d, 100 + d));
        for (SpeechTask& t : tasks.back())
            t.utf8.prepend(QByteArray::number(d) + ':');
    }
    std::vector<std::thread> drafts;
    std::atomic<int> ok{0};
    for (int d = 0; d < kDrafts; ++d) {
        drafts.emplace_back([&, d] {
            QString error;
            if (runJoined(pool, tasks[d], joined[d], &error))
                ++ok;
        });
    }
    for (std::thread& t : drafts)
        t.join();
    EXPECT_EQ(ok.load(), kDrafts);
    for (int d = 0; d < kDrafts; ++d) {
        QByteArray expected;
        for (const SpeechTask& t : tasks[d])
            expected += t.utf8;
        EXPECT_EQ(joined[d].sound, expected) << d;
    }
}

TEST(SynthPool, CancelStopsTheRunningWorkersAndAFailureEndsTheSynthesis)
{
    Ledger ledger;
    SynthPool pool(fakes(ledger), 3);
    // Long tasks, cancelled after the first is delivered: the running ones are stopped, none more delivered.
    std::vector<SpeechTask> tasks = numberedTasks(30, 3);
    for (SpeechTask& t : tasks)
        t.volume = 200;
    Joined joined;
    QString error;
    bool cancelled = false;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(runJoined(pool, tasks, joined, &error, [&] { return joined.order.empty(); }, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_LE(joined.order.size(), 1u);
    EXPECT_GE(ledger.stopped.load(), 2) << "the other workers' tasks were stopped, not waited for";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    // A task that fails ends the synthesis with its reason; the pool makes new workers and goes on.
    ledger.failOn = "4,";
    Joined failed;
    cancelled = false;
    EXPECT_FALSE(runJoined(pool, numberedTasks(20, 5), failed, &error, {}, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(error, QStringLiteral("failed on 4,"));
    EXPECT_EQ(failed.order, (std::vector<std::size_t>{0, 1, 2, 3}));
    ledger.failOn.clear();
    Joined again;
    EXPECT_TRUE(runJoined(pool, numberedTasks(20, 6), again, &error));
    EXPECT_EQ(again.order.size(), 20u);
}

TEST(SynthPool, AWorkerThatCannotBeMadeFailsTheSynthesisWithItsReason)
{
    SynthPool pool([](std::size_t, QString* error) -> std::unique_ptr<SpeechWorker> {
        *error = QStringLiteral("no engine");
        return nullptr;
    }, 2);
    Joined joined;
    QString error;
    EXPECT_FALSE(runJoined(pool, numberedTasks(5, 1), joined, &error));
    EXPECT_EQ(error, QStringLiteral("no engine"));
    EXPECT_TRUE(joined.order.empty());
}

// espeak-ng: sentence groups of a Mandarin and an English text, through the worker processes and this process's
// own engine, against the same groups synthesized one after another here, as the serial export does.
std::vector<SpeechTask> espeakGroups()
{
    const QList<EspeakVoice>& voices = espeakVoices();
    std::vector<SpeechTask> tasks;
    const QStringList chinese = {QStringLiteral("各位顾客，欢迎光临本店。"), QStringLiteral("今天全场商品八折优惠。"),
                                 QStringLiteral("请到三楼服务台领取礼品。"), QStringLiteral("本店营业时间为上午九点到晚上十点。")};
    for (int round = 0; round < 3; ++round) {
        for (const QString& sentence : chinese)
            tasks.push_back({MandarinReadings::instance().toPinyin(sentence).toUtf8(), voices.at(0).voice, false, true,
                             espeakWordsPerMinute(round), 100});
        tasks.push_back({"Attention please, the store closes in ten minutes.", voices.at(5).voice, false, true,
                         espeakWordsPerMinute(0), 80});
    }
    return tasks;
}

TEST(EspeakWorkers, GroupsSpokenInWorkerProcessesMatchTheSerialOnes)
{
    ASSERT_FALSE(espeakworker::program().isEmpty()) << "the speech worker program is built beside the tests";
    EspeakRuntime& runtime = EspeakRuntime::instance();
    ASSERT_TRUE(runtime.available());
    const std::vector<SpeechTask> tasks = espeakGroups();

    struct Collect final : SynthTarget {
        std::vector<std::int16_t> pcm;
        bool samples(const std::int16_t* frames, int count, int) override
        {
            pcm.insert(pcm.end(), frames, frames + count);
            return true;
        }
    };
    std::vector<std::vector<std::int16_t>> serial;
    runtime.run([&] {
        for (const SpeechTask& t : tasks) {
            Collect target;
            QString error;
            EXPECT_TRUE(runtime.synthesize(SynthPiece{t.utf8, t.voice, t.markup, t.endPause, t.phonemeInput}, t.wpm,
                                           t.volume, target, &error))
                << error.toStdString();
            serial.push_back(std::move(target.pcm));
        }
    });

    SynthPool pool(espeakworker::factory(), 4);
    std::vector<std::vector<std::int16_t>> parallel;
    QString error;
    ASSERT_TRUE(pool.run(
        tasks,
        [&](std::size_t, std::vector<std::int16_t>& pcm, QString*) {
            parallel.push_back(pcm);
            return true;
        },
        {}, &error))
        << error.toStdString();
    EXPECT_EQ(pool.sampleRate(), runtime.sampleRate());
    ASSERT_EQ(parallel.size(), serial.size());
    // espeak-ng carries a little state from one synthesis to the next (its voice's flutter goes on where the last
    // sound left it), so a group comes out a few samples longer or shorter, and not sample for sample, after a
    // different history. Each group must keep its length within a few per cent (a lost or doubled word is tens
    // of per cent) and its loudness.
    auto rmsOf = [](const std::vector<std::int16_t>& pcm) {
        double sum = 0;
        for (const std::int16_t s : pcm)
            sum += double(s) * s;
        return pcm.empty() ? 0.0 : std::sqrt(sum / double(pcm.size()));
    };
    std::size_t identical = 0;
    double worst = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(serial[i].size(), 2000u);
        const double lengthOff = std::abs(double(parallel[i].size()) - double(serial[i].size())) / double(serial[i].size());
        worst = std::max(worst, lengthOff);
        EXPECT_LT(lengthOff, 0.05) << parallel[i].size() << " against " << serial[i].size();
        EXPECT_NEAR(rmsOf(parallel[i]) / rmsOf(serial[i]), 1.0, 0.1);
        identical += parallel[i] == serial[i] ? 1 : 0;
    }
    std::cout << "groups: " << tasks.size() << ", sample for sample the serial ones: " << identical
              << ", worst length difference: " << worst * 100 << " %\n";
}

TEST(EspeakWorkers, CancelEndsTheWorkerProcessesAndTheNextSynthesisStillRuns)
{
    SynthPool pool(espeakworker::factory(), 3);
    // Long groups: a cancel after the first is delivered must not wait for the others.
    std::vector<SpeechTask> tasks;
    QByteArray longText;
    for (int i = 0; i < 40; ++i)
        longText += "Attention please, the store closes in ten minutes. ";
    for (int i = 0; i < 6; ++i)
        tasks.push_back({longText, espeakVoices().at(5).voice, false, true, espeakWordsPerMinute(-5), 100});
    int delivered = 0;
    QString error;
    bool cancelled = false;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.run(
        tasks, [&](std::size_t, std::vector<std::int16_t>&, QString*) { return ++delivered > 0; },
        [&] { return delivered == 0; }, &error, &cancelled));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(delivered, 1);
    std::vector<std::int16_t> one;
    ASSERT_TRUE(pool.run(
        {tasks.front()},
        [&](std::size_t, std::vector<std::int16_t>& pcm, QString*) {
            one = pcm;
            return true;
        },
        {}, &error))
        << error.toStdString();
    EXPECT_GT(one.size(), 22050u * 10);
    // Six groups on three workers took at least two groups' time; the cancel left after about one.
    std::vector<std::int16_t> sink;
    const auto single = std::chrono::steady_clock::now();
    pool.run({tasks.front()}, [&](std::size_t, std::vector<std::int16_t>&, QString*) { return true; }, {}, &error);
    EXPECT_LT(took, 2 * (std::chrono::steady_clock::now() - single) + 200ms);
}

} // namespace
