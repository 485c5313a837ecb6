#pragma once

#include "common/clock.h"
#include "speech/speechengine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::test {

/**
 * A SpeechEngine for logic tests of the engine's users: it records every call with its thread and the
 * voice, rate and volume in force, and simulates speaking time on an injected Clock (a FakeClock makes
 * that instant, with the waits recorded). It can also hold a synchronous speak until a test releases
 * it, so that a test can stop a reading while it speaks; a purge or reset from another thread
 * releases a held speak, which then returns false, as the real engines do.
 */
class FakeSpeechEngine final : public SpeechEngine {
public:
    enum class Op { SelectVoice, SetRate, SetVolume, SpeakAsync, SpeakPurge, WaitUntilDone, SpeakToFile, Reset };

    struct Call {
        Op op;
        QString text;              ///< the text spoken or written (empty for the others)
        int voice = 0;             ///< the current voice when the call was made (after SelectVoice: the new one)
        int rate = 0;              ///< the rate in force (after SetRate: the clamped new one)
        int volume = 100;          ///< the volume in force
        bool markup = false;       ///< SpeakOptions::markup of a speak call
        QString path;              ///< SpeakToFile: the path
        AudioFormat format;        ///< SpeakToFile: the format
        std::thread::id thread;    ///< the calling thread
        std::uint32_t ticks = 0;   ///< the clock's ticks when the call began
    };

    /** The eight Lumora voices of the espeak-ng backend, in their order (Mandarin female first). */
    static QList<VoiceInfo> lumoraVoices();

    /** clock times the simulated speech; none means speech takes no time. */
    explicit FakeSpeechEngine(QList<VoiceInfo> voices = lumoraVoices(), Clock* clock = nullptr);
    ~FakeSpeechEngine() override;

    QList<VoiceInfo> voices() const override;
    bool selectVoice(int index) override;
    int currentVoice() const override;
    void setRate(int rate) override;
    int rate() const override;
    void setVolume(int volume) override;
    int volume() const override;
    void speakAsync(const QString& text, SpeakOptions options = {}) override;
    bool speakPurge(const QString& text, SpeakOptions options = {}) override;
    void waitUntilDone() override;
    bool speakToFile(const QString& text, const AudioFormat& format, const QString& path, SpeakOptions options = {},
                     const std::function<bool(double)>& progress = {}, QString* error = nullptr) override;
    void reset() override;
    QString lastError() const override;
    int outputLatencyMs() const override { return m_latencyMs.load(); }
    /** What outputLatencyMs tells: the simulated output's buffer (default 0). */
    void setOutputLatencyMs(int ms) { m_latencyMs = ms; }

    /** Simulated speaking time: this many clock milliseconds per character (default 0). */
    void setMsPerCharacter(std::uint32_t ms);
    /** What speakPurge of a non-empty text returns when nobody purges it (default true). */
    void setSpeakResult(bool ok);
    /** Makes speakToFile fail with this message (an empty message makes it succeed again). */
    void setFileError(const QString& error);
    /** While held, speakPurge of a non-empty text blocks until releaseSpeech, a later purge or reset. */
    void holdSpeech(bool hold);
    /** Lets every held speakPurge return (with the speak result). */
    void releaseSpeech();
    /** Blocks until at least count speakPurge calls are waiting in a hold, or timeoutMs passes; true if so. */
    bool waitForHeldSpeakers(int count, int timeoutMs = 5000) const;

    /**
     * Blocks until at least count calls of op have been made, or timeoutMs passes; true if so. A test that
     * expects a call not to come waits here, so a fault shows at once.
     */
    bool waitForCalls(Op op, std::size_t count, int timeoutMs) const;

    /** Every call so far, in order. */
    std::vector<Call> calls() const;
    /** The calls of one kind, in order. */
    std::vector<Call> calls(Op op) const;
    /** The texts of every speakAsync and speakPurge call, in order (empty purges included). */
    QStringList spokenTexts() const;
    void clearCalls();

private:
    Call& record(Op op, const QString& text = {}, bool markup = false);
    void speakTime(const QString& text);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QList<VoiceInfo> m_voices;
    Clock* m_clock;
    std::vector<Call> m_calls;
    int m_voice = 0;
    int m_rate = 0;
    int m_volume = 100;
    std::uint32_t m_msPerCharacter = 0;
    std::atomic<int> m_latencyMs{0};
    bool m_speakResult = true;
    QString m_fileError;
    QString m_lastError;
    bool m_hold = false;
    int m_held = 0;
    std::uint64_t m_purgeGeneration = 0; // raised by every purge and reset; a held speak compares it
    std::uint64_t m_releaseGeneration = 0;
    std::vector<QString> m_queued; // async texts not yet waited for, for the simulated time of waitUntilDone
};

} // namespace lumora::test
