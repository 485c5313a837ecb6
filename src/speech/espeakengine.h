#pragma once

#include "speech/speechengine.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>

namespace lumora {

class PcmSink;

namespace speech {

/** An espeak-ng voice as Lumora offers it. */
struct EspeakVoice {
    VoiceInfo info;
    QByteArray voice;      ///< the espeak-ng voice with its variant, e.g. "sit/cmn-Latn-pinyin+f3"
    QByteArray latinVoice; ///< the voice for runs of Latin letters (Mandarin voices), empty for none
    QByteArray language;   ///< espeak-ng's own language of voice, e.g. "cmn-latn-pinyin"; empty when unknown
};

/**
 * The voices of the espeak-ng backend, built once: Mandarin female and male, Cantonese female and
 * male, English (US) female and male, English (GB) female and male, then one voice for each other
 * language espeak-ng has, ordered by language tag. Empty when espeak-ng is not available.
 */
const QList<EspeakVoice>& espeakVoices();

/** The language tag of espeak-ng written as BCP 47 has it: "en-gb-x-rp" becomes "en-GB-x-rp". */
QString bcp47Tag(const QString& espeakLanguage);

/**
 * markup with every xml:lang that names voiceTag (case aside) replaced by espeakLanguage. espeak-ng
 * chooses a voice of its own for each xml:lang, and for "cmn" that is not the Mandarin voice Lumora
 * uses; naming espeak-ng's language of the current voice keeps that voice. Returns markup unchanged
 * when either tag is empty.
 */
QString keepVoiceInMarkup(const QString& markup, const QString& voiceTag, const QString& espeakLanguage);

/**
 * The espeak-ng backend: synthesizes on the process's espeak-ng thread and sends the sound to a PcmSink
 * (22050 Hz mono s16; sink->open is called before the first speech and again after it failed). Works
 * with any sink that keeps PcmSink's contract. Safe to call from any thread.
 */
class EspeakEngine final : public SpeechEngine {
public:
    /** sink may be null: speech then fails (speakPurge returns false) while file output still works. */
    explicit EspeakEngine(PcmSink* sink);
    ~EspeakEngine() override;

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

    /** What one espeak-ng voice made of a piece of the text. */
    struct PhonemeRun {
        QString text;
        QByteArray voice;
        QString phonemes; ///< espeak-ng's ASCII phoneme names
    };
    /** How voice index would speak text: the pieces, the espeak-ng voice of each and its phonemes. */
    QList<PhonemeRun> phonemeRuns(const QString& text, int index) const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace speech
} // namespace lumora
