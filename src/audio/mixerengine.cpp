/*
 * Connects the voice sink and the shared stream calls to the mixer, while a subclass supplies the
 * output. Voice samples go through write into the mixer, the subclass's output renders them, and
 * drain compares the mixer's voice status with the played position the subclass reports. flush,
 * dropVoice and resetMixer change the mixer first and then wake a waiting drain, which works out
 * the reason itself. The voice must be opened before write or drain does anything useful. Stream
 * lengths and positions leave here as bytes of 16-bit samples, whatever format the source has.
 */
#include "audio/mixerengine.h"

#include "audio/texts.h"

#include <chrono>

namespace lumora {
namespace {

// How long a drain waits for an output that does not move before it calls the output failed.
constexpr auto kStallTimeout = std::chrono::seconds(10);
// How often a drain looks at the played position.
constexpr auto kDrainPoll = std::chrono::milliseconds(2);

QString outputGoneText(const QString& problem)
{
    return problem.isEmpty() ? audiotexts::outputUnavailable() : problem;
}

} // namespace

bool MixerVoiceSink::open(int sampleRate, int channels)
{
    // Either refusal leaves m_open false, so later writes are dropped and a drain returns false
    // until an open succeeds.
    if (!m_engine.outputAvailable()) {
        setFailure(outputGoneText(m_engine.outputProblem()));
        m_open = false;
        return false;
    }
    if (!m_engine.m_mixer.voiceOpen(sampleRate, channels)) {
        setFailure(audiotexts::voiceFormatRefused());
        m_open = false;
        return false;
    }
    setFailure({});
    m_open = true;
    return true;
}

void MixerVoiceSink::write(const std::int16_t* samples, std::size_t frames)
{
    if (!m_open || !m_engine.outputAvailable())
        return;
    m_engine.m_mixer.voiceWrite(samples, frames);
    // Wakes after the samples are in the mixer, so that an output paused for silence finds them
    // when it runs again.
    m_engine.wake();
}

bool MixerVoiceSink::drain()
{
    Mixer& mixer = m_engine.m_mixer;
    // Taken before m_waiting rises: whoever sees this drain counted knows that a later flush
    // changes the generation compared below.
    const Mixer::VoiceStatus start = mixer.voiceStatus();
    ++m_waiting;
    struct Leave {
        std::atomic<int>& waiting;
        ~Leave() { --waiting; }
    } leave{m_waiting};
    std::uint64_t seenWakes = 0;
    {
        std::lock_guard lock(m_mutex);
        seenWakes = m_wakes;
    }
    std::int64_t lastPlayed = -1;
    auto lastProgress = std::chrono::steady_clock::now();
    // A false result with an empty failure therefore means a flush or a closed sink, not a broken
    // output.
    setFailure({});
    // The engine is asked without m_mutex held: its answers take the sound server's loop lock, and the loop's
    // thread wakes a drain (with that lock held) when the server goes away; holding both here would deadlock.
    for (;;) {
        if (!m_open)
            return false;
        if (!m_engine.outputAvailable()) {
            setFailure(outputGoneText(m_engine.outputProblem()));
            return false;
        }
        const Mixer::VoiceStatus now = mixer.voiceStatus();
        if (now.generation != start.generation)
            return false; // flushed
        const std::int64_t played = m_engine.playedFrames();
        // Consumed is not yet heard: with endFrame 90000 and 88200 frames played, the drain still
        // waits for 1800 frames, about 41 ms.
        if (now.idle && now.consumed >= start.written && played >= now.endFrame)
            return true;
        const auto clock = std::chrono::steady_clock::now();
        // Any movement restarts the stall time, so a long voice may drain for longer than the
        // timeout.
        if (played != lastPlayed) {
            lastPlayed = played;
            lastProgress = clock;
        } else if (clock - lastProgress > kStallTimeout) {
            setFailure(audiotexts::outputStalled());
            return false;
        }
        std::unique_lock lock(m_mutex);
        // Comparing counts catches a wake that came while the engine was being asked without the
        // lock; otherwise the wait ends after one poll interval.
        m_wake.wait_for(lock, kDrainPoll, [&] { return m_wakes != seenWakes; });
        seenWakes = m_wakes;
    }
}

void MixerVoiceSink::flush()
{
    m_engine.m_mixer.voiceFlush();
    wakeDrain();
}

QString MixerVoiceSink::failure() const
{
    std::lock_guard lock(m_failureMutex);
    return m_failure;
}

void MixerVoiceSink::setFailure(const QString& failure)
{
    std::lock_guard lock(m_failureMutex);
    m_failure = failure;
}

int MixerVoiceSink::latencyMs() const
{
    if (!m_open || !m_engine.outputAvailable())
        return 0;
    const std::int64_t usec = m_engine.outputLatencyUsec();
    // Rounds down, so 41999 µs gives 41; an unknown (-1) or negative latency becomes 0.
    return usec > 0 ? static_cast<int>(usec / 1000) : 0;
}

void MixerVoiceSink::wakeDrain()
{
    std::lock_guard lock(m_mutex);
    ++m_wakes;
    m_wake.notify_all();
}

MixerAudioEngine::MixerAudioEngine() : m_voiceSink(*this) {}

MixerAudioEngine::~MixerAudioEngine() = default;

AudioHandle MixerAudioEngine::createFileStream(const QString& path)
{
    return addStream([&](QString* error) { return openFileSource(path, error); });
}

AudioHandle MixerAudioEngine::createMemoryStream(const QByteArray& wavImage)
{
    return addStream([&](QString* error) { return openWavImage(wavImage, error); });
}

AudioHandle MixerAudioEngine::addStream(const std::function<std::unique_ptr<PcmSource>(QString*)>& open)
{
    QString error;
    auto source = isInitialized() ? open(&error) : nullptr;
    if (!isInitialized())
        error = audiotexts::notInitialised();
    // The mixer's handle decides the outcome: a null source is passed on too, and the kept error
    // is cleared when a handle comes back.
    const AudioHandle handle = m_mixer.addStream(std::move(source));
    std::lock_guard lock(m_errorMutex);
    m_lastError = handle ? QString() : error;
    return handle;
}

QString MixerAudioEngine::lastError() const
{
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

bool MixerAudioEngine::play(AudioHandle stream, bool restart)
{
    if (!m_mixer.play(stream, restart))
        return false;
    // The stream must already be playing in the mixer, because an output about to pause asks the
    // mixer whether anything is active.
    wake();
    return true;
}

bool MixerAudioEngine::stop(AudioHandle handle)
{
    // Streams are tried first; a handle the mixer does not stop may belong to a recording.
    return m_mixer.stop(handle) || stopRecording(handle);
}

bool MixerAudioEngine::freeStream(AudioHandle stream)
{
    return m_mixer.removeStream(stream);
}

bool MixerAudioEngine::setVolume(AudioHandle stream, float volume, int rampMs)
{
    return m_mixer.setGain(stream, volume, rampMs);
}

float MixerAudioEngine::volume(AudioHandle stream) const
{
    const auto info = m_mixer.info(stream);
    return info ? info->target : -1.0f;
}

std::int64_t MixerAudioEngine::length(AudioHandle stream) const
{
    const auto info = m_mixer.info(stream);
    // One second of 44100 Hz stereo is 44100 × 2 × 2 = 176400 bytes.
    return info && info->length >= 0 ? info->length * info->channels * 2 : -1;
}

std::int64_t MixerAudioEngine::position(AudioHandle stream) const
{
    const auto info = m_mixer.info(stream);
    return info ? info->position * info->channels * 2 : -1;
}

double MixerAudioEngine::bytesToSeconds(AudioHandle stream, std::int64_t bytes) const
{
    const auto info = m_mixer.info(stream);
    if (!info)
        return -1.0;
    return static_cast<double>(bytes) / (static_cast<double>(info->sampleRate) * info->channels * 2);
}

bool MixerAudioEngine::isPlaying(AudioHandle stream) const
{
    const auto info = m_mixer.info(stream);
    return info && info->state == Mixer::State::Playing;
}

bool MixerAudioEngine::hasEnded(AudioHandle stream) const
{
    const auto info = m_mixer.info(stream);
    return info && info->state == Mixer::State::Ended;
}

void MixerAudioEngine::resetMixer()
{
    m_mixer.clear();
    m_voiceSink.wakeDrain();
}

void MixerAudioEngine::dropVoice()
{
    m_mixer.voiceFlush();
    m_voiceSink.wakeDrain();
}

void MixerAudioEngine::setServerListener(ServerListener listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listener = std::move(listener);
}

void MixerAudioEngine::tellListener(bool available, const QString& reason)
{
    // Held during the call, so setServerListener returns only when a running call has ended; a
    // listener must not replace itself from inside.
    std::lock_guard lock(m_listenerMutex);
    if (m_listener)
        m_listener(available, reason);
}

} // namespace lumora
