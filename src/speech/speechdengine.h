#pragma once

#include "speech/speechengine.h"

#include <memory>

namespace lumora::speech {

/**
 * The speech-dispatcher backend: the desktop's installed voices, spoken by the speech-dispatcher server
 * through its own audio. No sound comes back to Lumora, so these voices cannot write files (speakToFile
 * fails with a message saying so) and are not mixed with the background music.
 */
class SpeechdEngine final : public SpeechEngine {
public:
    /**
     * Connects to the server named by SPEECHD_ADDRESS or the default socket, giving up after timeoutMs
     * so that a server that does not answer never holds up the start; listing its voices may take
     * listingTimeoutMs more (the server sends every variant of every voice: about 1.5 s for espeak-ng's). The server is not started when it
     * does not run (no autospawn: a spawned server would outlive Lumora and hold the sound device) unless
     * LUMORA_SPEECHD_AUTOSPAWN=1 is set. Returns null, with a reason in error, when no server answers or
     * it has no voices.
     */
    static std::unique_ptr<SpeechdEngine> connect(int timeoutMs = 1500, QString* error = nullptr,
                                                  int listingTimeoutMs = 8000);
    ~SpeechdEngine() override;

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

    /**
     * How long a speak waits for the server to start speaking before it gives up (default 5 s): a server
     * whose synthesizer cannot reach a sound output takes texts and never speaks them.
     */
    void setStartTimeout(int ms);

    /** speech-dispatcher's rate (-100..100) for a Lumora rate: 3^(rate/10) is 10 * rate on its scale. */
    static int serverRate(int rate);
    /** speech-dispatcher's volume (-100..100) for a Lumora volume 0..100. */
    static int serverVolume(int volume);

    struct Private;

private:
    explicit SpeechdEngine(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace lumora::speech
