#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace lumora {

class PcmSink;

/** A stream or recording handle. 0 means "none" (creation failed); valid handles are kAudioHandleFirst or more. */
using AudioHandle = std::uint32_t;

/** The first handle an engine gives out; handles count up from here and are never used again after free. */
inline constexpr AudioHandle kAudioHandleFirst = 45;

/** A recording input's state as the recorder reads it. */
struct RecordInputState {
    bool on = false;     ///< whether recording reads from this input
    float volume = 0.0f; ///< the input's level, 0.0 to 1.0 (linear; the server's volume is cubic)
};

/**
 * The audio library as Lumora uses it: playback streams decoded from MP3 (libmpg123) and WAV (libsndfile)
 * files or from a complete WAV image in memory, mixed by Lumora's own mixer together with the voice's PCM,
 * and recording from the sound server's inputs (each output's monitor among them).
 *
 * Lengths and positions are in bytes of the decoded PCM at the stream's own format: 16-bit samples at the
 * file's own rate and channel count. A position advances only as the mixer renders the stream.
 *
 * Every method may be called from any thread; the recording callback is called on the audio thread.
 * Every operation on handle 0, an unknown handle or a freed handle fails safely (false, -1 or nothing).
 */
class AudioEngine {
public:
    /**
     * Called with each block of recorded samples; returns true to go on recording, false to stop. When the
     * input goes away (the sound server is lost) it is called once more with data null and bytes 0, and the
     * recording has ended.
     */
    using RecordCallback = std::function<bool(const void* data, std::size_t bytes)>;
    /**
     * Told, on the audio thread, when the sound server becomes available (available true) or not (false,
     * with the reason). Must return quickly and must not call the engine.
     */
    using ServerListener = std::function<void(bool available, const QString& reason)>;

    virtual ~AudioEngine() = default;

    /**
     * Connects to the sound server for playback at 44100 Hz stereo. Returns true when connected (also when
     * already connected). Returns false with a readable message in error when there is no sound server or it
     * refuses; that answer comes within a few seconds and never hangs.
     */
    virtual bool init(QString* error = nullptr) = 0;
    /**
     * Connects without waiting and keeps connected: when there is no server yet, or the server goes away,
     * it tries again on the audio thread after a pause that grows up to a few seconds, until free. From this
     * call on the engine counts as initialised: streams can be created; they sound while the server is
     * there, and those playing when it went away go on when it is back. The voice is refused (its open and
     * drain fail) while the server is away. The listener is told how the first attempt ended and each
     * change after it.
     */
    virtual void connectInBackground() = 0;
    /** Replaces the listener (empty: none); once this returns, the old one is no longer called. */
    virtual void setServerListener(ServerListener listener) = 0;
    /** Prepares recording. Returns false with a message when init has not succeeded or recording is unavailable. */
    virtual bool recordInit(QString* error = nullptr) = 0;
    /** Ends recording: stops a running recording. Recording needs recordInit again afterwards. */
    virtual void recordFree() = 0;
    /** Stops and frees every stream and recording and disconnects; init may be called again. */
    virtual void free() = 0;
    /** Whether init has succeeded and free has not been called since. */
    virtual bool isInitialized() const = 0;
    /**
     * Whether what plays now is heard now: initialised and, for a sound server, connected. A stream started
     * while it is not waits for the server and sounds when it is back.
     */
    virtual bool outputAvailable() const = 0;

    /**
     * A stopped stream from an MP3 file (libmpg123) or a WAV or other PCM file (libsndfile).
     * Returns 0 when the engine is not initialised or the file is missing, unreadable or not sound.
     */
    virtual AudioHandle createFileStream(const QString& path) = 0;
    /** A stopped stream from a complete WAV image in memory (copied). Returns 0 when it is not a readable WAV. */
    virtual AudioHandle createMemoryStream(const QByteArray& wavImage) = 0;

    /**
     * Starts the stream at once; restart plays from its start, otherwise it continues where it stopped
     * (a stream that has ended stays at its end). Returns false for an unknown handle.
     */
    virtual bool play(AudioHandle stream, bool restart) = 0;
    /** Stops a stream (its position is kept) or a recording (the recording handle is then finished). */
    virtual bool stop(AudioHandle handle) = 0;
    /** Stops and releases a stream; its handle is never valid again. Returns false for an unknown handle. */
    virtual bool freeStream(AudioHandle stream) = 0;

    /**
     * Sets the stream's volume, 0.0 to 1.0 (clamped; linear in amplitude), applied to the playing sound at
     * once, or by a linear ramp over rampMs milliseconds from the volume it has now. Returns false for an
     * unknown handle.
     */
    virtual bool setVolume(AudioHandle stream, float volume, int rampMs = 0) = 0;
    /** The volume the stream is heading for (the target of a running ramp); -1 for an unknown handle. */
    virtual float volume(AudioHandle stream) const = 0;

    /** The stream's length in bytes; -1 for an unknown handle. */
    virtual std::int64_t length(AudioHandle stream) const = 0;
    /** The stream's position in bytes (what has been rendered); -1 for an unknown handle. */
    virtual std::int64_t position(AudioHandle stream) const = 0;
    /** bytes of the stream's own format in seconds; -1 for an unknown handle. */
    virtual double bytesToSeconds(AudioHandle stream, std::int64_t bytes) const = 0;
    /** Whether the stream plays now (started and neither stopped nor at its end). */
    virtual bool isPlaying(AudioHandle stream) const = 0;
    /** Whether the stream has been rendered to its end. */
    virtual bool hasEnded(AudioHandle stream) const = 0;

    /** The readable name of recording input index (0, 1, 2 ...); a null string past the last input. */
    virtual QString recordInputName(int index) const = 0;
    /** The input's on/off state and level into state. Returns false past the last input (state unchanged). */
    virtual bool recordInput(int index, RecordInputState* state) const = 0;
    /**
     * Switches an input on or off. Recording reads from the input that is on (the last one in list order
     * when several are); with none on, from the server's default input. Returns false past the last input.
     */
    virtual bool setRecordInputOn(int index, bool on) = 0;
    /** Sets an input's level, 0.0 to 1.0 (clamped), on the sound server. Returns false past the last input. */
    virtual bool setRecordInputVolume(int index, float volume) = 0;
    /**
     * The index of the input that carries the computer's own sound: the monitor of the server's default
     * output now. -1 when recording is not initialised or the server has no such input.
     */
    virtual int recordMonitorInput() const = 0;
    /**
     * Starts recording 16-bit signed little-endian samples at sampleRate with channels interleaved from the
     * input that is on; callback gets each block on the audio thread. Returns a recording handle, 0 when
     * recording is not initialised or the input cannot be opened. stop(handle) ends it.
     */
    virtual AudioHandle recordStart(int sampleRate, int channels, RecordCallback callback) = 0;

    /**
     * The voice stream: the speech backend writes its PCM here; it is mixed with the streams. Its drain
     * returns when the sound has been played by the server. Never null; owned by the engine.
     */
    virtual PcmSink* voiceSink() = 0;
};

} // namespace lumora
