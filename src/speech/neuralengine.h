#pragma once

#include "speech/onnxruntime.h"
#include "speech/pipervoice.h"
#include "speech/speechengine.h"

#include <functional>
#include <memory>

namespace lumora {

class PcmSink;

namespace speech {

/** How the engine gets ONNX Runtime: OnnxRuntime::shared by default; tests give it one, or none. */
using RuntimeProvider = std::function<std::shared_ptr<OnnxRuntime>(QString* error)>;

/** One model input of a text: what one voice says in one run of its model. */
struct NaturalUtterance {
    int voice = 0;      ///< the engine's voice that says it (an English run of a Chinese text goes to an English one)
    QString text;       ///< what the front end made of the text: pinyin for Mandarin, the text itself for English
    QString phonemes;   ///< espeak-ng's IPA of text, as the model takes it
    std::vector<std::int64_t> ids;
    QString missing;    ///< phonemes the model has no id for (left out)
};

/**
 * What the natural voices say for a text: Chinese is normalised (numbers, times, money, codes) and read as
 * Lumora's pinyin, which espeak-ng's pinyin voice turns into IPA; English goes to espeak-ng's English voice for
 * its IPA. The IPA becomes the model's phoneme ids. One utterance per sentence and per run of one language.
 */
class NaturalFrontEnd {
public:
    /** The front end of voices; English runs of a Chinese text go to the first English one (if any). */
    explicit NaturalFrontEnd(QList<PiperVoice> voices);

    /** What voice index makes of text (markup: its tags left out), in order; empty for an unknown index. */
    QList<NaturalUtterance> utterances(const QString& text, int index, bool markup = false) const;
    const QList<PiperVoice>& voices() const { return m_voices; }

private:
    QString ipaOf(const QString& text, const PiperVoice& model) const;
    void add(QList<NaturalUtterance>& result, int index, const QString& spoken) const;

    QList<PiperVoice> m_voices;
    int m_english = -1;
};

/**
 * The natural voices: Piper (VITS) models run by ONNX Runtime. Lumora's own front end makes what they say:
 * Chinese text is normalised (numbers, times, money, codes) and read as Lumora's pinyin, which espeak-ng's
 * pinyin voice turns into IPA; the IPA becomes the model's phoneme ids. espeak-ng never reads the characters.
 * English runs in a Chinese text go to an English natural voice when there is one.
 *
 * Sound is made on the engine's own thread, sentence by sentence, and goes to the sink at 22050 Hz mono s16
 * (what the espeak-ng voices give, so both can share the voice stream); a purge aborts the model's run and
 * flushes the sink. Each engine holds its own sessions, so engines on several threads run side by side.
 */
class NeuralEngine final : public SpeechEngine {
public:
    /** The rate of the sound the engine gives. */
    static constexpr int kSampleRate = 22050;

    /**
     * An engine with the Piper voices of folders (findPiperVoices), each model loaded; null when there are
     * none. When voices are found but the runtime is missing, or some models fail to load, those voices are
     * left out and message says why, in one text (empty when nothing was left out). threads: the operator
     * threads of each model (0: the processors the process may use, at most 4).
     */
    static std::unique_ptr<NeuralEngine> create(PcmSink* sink, const QStringList& folders, QString* message,
                                                const RuntimeProvider& runtime = {}, int threads = 0);
    ~NeuralEngine() override;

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
    bool speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options = {},
                       const std::function<bool(double)>& progress = {}, QString* error = nullptr) override;
    void reset() override;
    QString lastError() const override;
    int outputLatencyMs() const override;
    QList<SpokenRun> spokenRuns(const QString& text) const override;

    /** The Piper voice behind voice index. */
    const PiperVoice& piperVoice(int index) const;
    /** What voice index makes of text, run by run, in order (markup tags are left out). */
    QList<NaturalUtterance> utterances(const QString& text, int index) const;
    /** The length scale of a rate: the model's own at 0, divided by 3^(rate/10) (faster above 0). */
    static float lengthScale(float modelScale, int rate);

private:
    NeuralEngine();
    struct Private;
    std::shared_ptr<Private> d;
};

/**
 * Where the program looks for natural voices: <data folder>/models (downloads go there), then the folder of the
 * setting ModelFolder in section Voices, when set.
 */
QStringList naturalVoiceFolders();

/** Why natural voices were left out when the program's engine was last made (createSpeechEngine); empty if none were. */
QString naturalVoiceProblem();
/** Sets what naturalVoiceProblem() says. */
void setNaturalVoiceProblem(const QString& problem);

/** The description a natural voice is listed under, e.g. "Lumora Natural English (US) ljspeech". */
QString naturalVoiceDescription(const PiperVoice& voice);

} // namespace speech
} // namespace lumora
