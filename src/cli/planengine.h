#pragma once

#include "common/clock.h"
#include "speech/speechengine.h"

#include <QDateTime>
#include <atomic>
#include <optional>

namespace lumora::cli {

/**
 * The real engine for everything but speaking: voices, voice selection, rate and volume go to it, a
 * speak call returns at once having spoken nothing, and writing a file still synthesizes (for timing).
 */
class PlanEngine final : public SpeechEngine {
public:
    explicit PlanEngine(SpeechEngine& real) : m_real(real) {}

    QList<VoiceInfo> voices() const override { return m_real.voices(); }
    bool selectVoice(int index) override { return m_real.selectVoice(index); }
    int currentVoice() const override { return m_real.currentVoice(); }
    void setRate(int rate) override { m_real.setRate(rate); }
    int rate() const override { return m_real.rate(); }
    void setVolume(int volume) override { m_real.setVolume(volume); }
    int volume() const override { return m_real.volume(); }
    void speakAsync(const QString&, SpeakOptions) override {}
    bool speakPurge(const QString&, SpeakOptions) override { return true; }
    void waitUntilDone() override {}
    bool speakToFile(const QString& text, const AudioFormat& format, const QString& path, SpeakOptions options,
                     const std::function<bool(double)>& progress, QString* error) override
    {
        return m_real.speakToFile(text, format, path, options, progress, error);
    }
    bool speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options,
                       const std::function<bool(double)>& progress, QString* error) override
    {
        return m_real.speakToStream(text, stream, options, progress, error);
    }
    void reset() override { m_real.reset(); }
    QString lastError() const override { return m_real.lastError(); }
    QList<SpokenRun> spokenRuns(const QString& text) const override { return m_real.spokenRuns(text); }

    /**
     * The length in seconds of text spoken by the current voice at the current rate, from a WAV file
     * synthesized into the temporary folder; nothing when the voice cannot write files.
     */
    std::optional<double> spokenSeconds(const QString& text);

private:
    SpeechEngine& m_real;
};

/** A clock whose waits take no time: the plan's date comes from now, or from the wall clock. */
class PlanClock final : public Clock {
public:
    explicit PlanClock(std::optional<QDateTime> now) : m_fixed(std::move(now)) {}
    QDateTime now() const override;
    std::uint32_t ticks() const override { return m_ticks.load(); }
    void sleepMs(std::uint32_t ms) override { m_ticks += ms; }

private:
    std::optional<QDateTime> m_fixed;
    std::atomic<std::uint32_t> m_ticks{0};
};

} // namespace lumora::cli
