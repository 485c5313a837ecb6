#pragma once

#include "support/fakespeechengine.h"

#include <atomic>
#include <chrono>

namespace lumora::test {

/**
 * The recording fake engine, with a speakToFile that really writes a WAV: a tone of kFramesPerChar
 * frames per character of the text, in the requested rate, bits and channels, written in chunks with a
 * progress call after each (and an optional pause per chunk, to make an export last). A cancelled or
 * failed write removes the file, as the real engines do. speakToStream gives the same tone at kStreamRate,
 * mono, recorded as a SpeakToFile call without a path.
 */
class FileWritingEngine final : public SpeechEngine {
public:
    static constexpr int kFramesPerChar = 200;
    static constexpr int kStreamRate = 22050;

    FakeSpeechEngine& fake() { return m_fake; }
    /** Each chunk of 1000 frames takes this long to write. */
    void setChunkDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    /** How many progress calls the last write made. */
    int progressCalls() const { return m_progressCalls; }

    QList<VoiceInfo> voices() const override { return m_fake.voices(); }
    bool selectVoice(int index) override { return m_fake.selectVoice(index); }
    int currentVoice() const override { return m_fake.currentVoice(); }
    void setRate(int rate) override { m_fake.setRate(rate); }
    int rate() const override { return m_fake.rate(); }
    void setVolume(int volume) override { m_fake.setVolume(volume); }
    int volume() const override { return m_fake.volume(); }
    void speakAsync(const QString& text, SpeakOptions options = {}) override { m_fake.speakAsync(text, options); }
    bool speakPurge(const QString& text, SpeakOptions options = {}) override { return m_fake.speakPurge(text, options); }
    void waitUntilDone() override { m_fake.waitUntilDone(); }
    void reset() override { m_fake.reset(); }
    QString lastError() const override { return m_fake.lastError(); }
    bool speakToFile(const QString& text, const AudioFormat& format, const QString& path, SpeakOptions options = {},
                     const std::function<bool(double)>& progress = {}, QString* error = nullptr) override;
    bool speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options = {},
                       const std::function<bool(double)>& progress = {}, QString* error = nullptr) override;

private:
    FakeSpeechEngine m_fake;
    std::chrono::milliseconds m_delay{0};
    std::atomic<int> m_progressCalls{0};
};

} // namespace lumora::test
