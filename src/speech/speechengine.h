#pragma once

#include "speech/texts.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace lumora {

/** A voice as the speech engine reports it. */
struct VoiceInfo {
    QString description; ///< what the voice list shows and the settings store, e.g. "Lumora Mandarin Female"
    QString language;    ///< BCP 47 tag of its main language: "cmn", "yue", "en-US", "en-GB", ...
    QString gender;      ///< "female", "male" or empty
    QString backend;     ///< "espeak-ng", "natural" or "speech-dispatcher"
    QString model;       ///< a natural voice's model, e.g. "zh_CN-huayan-medium"; empty for the others
};

/** One of the 36 export formats: rate in Hz, bits per sample (8 or 16), channels (1 or 2). */
struct AudioFormat {
    int sampleRate = 32000;
    int bits = 8;
    int channels = 1;
    bool operator==(const AudioFormat&) const = default;

    /** How many export formats there are; their indices run from 0 to kCount - 1. */
    static constexpr int kCount = 36;

    /**
     * The export format of an index: for each rate 8000, 11025, 12000, 16000, 22050, 24000, 32000,
     * 44100 and 48000 Hz the four entries 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo.
     * An index outside 0..35 gives the default format (index 24: 32 kHz, 8 bit, mono).
     */
    static constexpr AudioFormat fromIndex(int index)
    {
        constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
        if (index < 0 || index >= kCount)
            index = 24;
        return AudioFormat{kRates[index / 4], (index % 4) < 2 ? 8 : 16, (index % 2) == 0 ? 1 : 2};
    }

    /** The index of this format in the export list, or -1 when it is none of the 36. */
    constexpr int index() const
    {
        for (int i = 0; i < kCount; ++i) {
            if (fromIndex(i) == *this)
                return i;
        }
        return -1;
    }

    /** The format's name in the export list: "SAFT8kHz8BitMono" ... "SAFT48kHz16BitStereo". */
    QString name() const
    {
        return QStringLiteral("SAFT%1kHz%2Bit%3")
            .arg(sampleRate / 1000)
            .arg(bits)
            .arg(channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
    }
};

/** One run of what the engine says for a text, in one of its own voices. */
struct SpokenRun {
    QString voice;    ///< the backend's own voice, e.g. "sit/cmn-Latn-pinyin" or "gmw/en-US"
    QString phonemes; ///< the backend's phoneme mnemonics for the run
    QList<qint64> ids; ///< a natural voice's model input (its phoneme ids); empty for the other backends
};

/** What a speak call takes beside its text. */
struct SpeakOptions {
    /** The text is speech markup (SSML); malformed markup is spoken as plain text. */
    bool markup = false;
    /**
     * speakToStream: the synthesizers the text may be spoken on at once, its sentence groups spread over them and
     * joined in order (1: the engine alone, one group after another). A backend that cannot ignores it.
     */
    int workers = 1;
};

/**
 * Where speakToStream delivers its speech: mono signed 16-bit frames at the engine's own rate, in order, on the
 * thread that called speakToStream.
 */
class SpeechStream {
public:
    virtual ~SpeechStream() = default;
    /** Comes once, before any frames. Returns false with the reason in error to refuse the speech. */
    virtual bool begin(int sampleRate, QString* error) = 0;
    /** Returns false with the reason in error to end the speech (a write that failed). */
    virtual bool write(const std::int16_t* frames, std::size_t count, QString* error) = 0;
    /**
     * The rate the stream resamples to, 0 when it takes the engine's own. A backend that synthesizes on several
     * workers may resample each piece there and begin the stream at this rate instead.
     */
    virtual int outputRate() const { return 0; }
};

/**
 * The speech engine as Lumora uses it: voices, rate, volume, speaking asynchronously or with
 * purge-before-speak, waiting, and writing speech to a WAV file. Every method may be called from the
 * window thread and from the reading worker at the same time.
 */
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    /** The voices in a stable order; index i is voice i everywhere in Lumora. */
    virtual QList<VoiceInfo> voices() const = 0;
    /** Makes voice i current for later speech. Returns false (and changes nothing) for an unknown index. */
    virtual bool selectVoice(int index) = 0;
    /** The current voice's index. */
    virtual int currentVoice() const = 0;

    /** Sets the rate for later speech: -10 to 15 (a rate mark may pass any integer; it is clamped). */
    virtual void setRate(int rate) = 0;
    virtual int rate() const = 0;
    /** Sets the volume for later speech, 0 to 100 (clamped). */
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;

    /** Queues text behind what is already queued and returns at once. */
    virtual void speakAsync(const QString& text, SpeakOptions options = {}) = 0;
    /**
     * Discards whatever is queued or sounding, speaks text, and returns when it has been played.
     * An empty text silences the voice at once. Returns false when the speech could not be played
     * (no sound output, engine failure) or was itself discarded by a later purge.
     */
    virtual bool speakPurge(const QString& text, SpeakOptions options = {}) = 0;
    /** Blocks until everything queued has been spoken. */
    virtual void waitUntilDone() = 0;

    /**
     * Writes text, spoken by the current voice at the current rate and volume, to a PCM WAV file of the
     * given format, replacing the file. progress gets the fraction done (0 to 1) and returns false to
     * cancel. Returns false with a message in error when the voice cannot write files, the file cannot
     * be written, or the export was cancelled (the file is then removed).
     */
    virtual bool speakToFile(const QString& text, const AudioFormat& format, const QString& path,
                             SpeakOptions options = {}, const std::function<bool(double)>& progress = {},
                             QString* error = nullptr) = 0;

    /**
     * Speaks text by the current voice at the current rate and volume into stream instead of a sound output, as
     * fast as it is synthesized, so that a file can be written (and encoded) while the speech is made. progress
     * as for speakToFile. Returns false with a message in error when the voice gives no sound back, the stream
     * refused or failed, or progress cancelled.
     */
    virtual bool speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options = {},
                               const std::function<bool(double)>& progress = {}, QString* error = nullptr)
    {
        (void)text;
        (void)stream;
        (void)options;
        (void)progress;
        if (error)
            *error = speechtexts::noSoundBack();
        return false;
    }

    /** Recreates the voice with the engine's defaults: voice 0, rate 0, volume 100; queued speech is dropped. */
    virtual void reset() = 0;

    /** The last failure message, for a status bar or an error box. */
    virtual QString lastError() const = 0;

    /**
     * How long speech handed over now takes to be heard (the sound output's buffer), in milliseconds; 0 when
     * it goes nowhere that delays it (a file, a rendering) or the backend cannot tell.
     */
    virtual int outputLatencyMs() const { return 0; }

    /**
     * What the current voice would say for text, run by run in order, without speaking it; empty when
     * the backend cannot tell (the desktop's voices).
     */
    virtual QList<SpokenRun> spokenRuns(const QString& text) const
    {
        Q_UNUSED(text);
        return {};
    }
};

} // namespace lumora
