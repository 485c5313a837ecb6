/*
 * Renders the mix on request instead of feeding a sound server. Samples come into being in render,
 * called from outside or by the clock thread that a positive speed starts, and one call under the
 * lock serves the recording, the capture and the caller. init must come before recordInit, and
 * recordInit before recordStart; free takes all of it back.
 */
#include "audio/offlineaudioengine.h"

#include "audio/texts.h"

#include <algorithm>
#include <chrono>

namespace lumora {

OfflineAudioEngine::OfflineAudioEngine(double speed) : m_speed(speed)
{
    // Started in the constructor's body, when the members the thread uses exist; it renders
    // nothing until init.
    if (m_speed > 0.0)
        m_clock = std::thread([this] { clockLoop(); });
}

OfflineAudioEngine::~OfflineAudioEngine()
{
    // The thread must have ended before free and before the members go. It notices the flag after
    // its current step.
    m_quit = true;
    if (m_clock.joinable())
        m_clock.join();
    OfflineAudioEngine::free();
}

QString OfflineAudioEngine::monitorName()
{
    return audiotexts::offlineMonitorName();
}

bool OfflineAudioEngine::init(QString*)
{
    m_initialized = true;
    return true;
}

void OfflineAudioEngine::connectInBackground()
{
    init();
    tellListener(true, {});
}

bool OfflineAudioEngine::recordInit(QString* error)
{
    if (!m_initialized) {
        if (error)
            *error = audiotexts::notInitialised();
        return false;
    }
    m_recordReady = true;
    return true;
}

void OfflineAudioEngine::recordFree()
{
    std::lock_guard lock(m_mutex);
    m_recording = 0;
    m_callback = nullptr;
    m_recordReady = false;
}

void OfflineAudioEngine::free()
{
    recordFree();
    // Cleared before resetMixer wakes a drain, so that the drain finds the output unavailable.
    m_initialized = false;
    resetMixer();
}

QString OfflineAudioEngine::recordInputName(int index) const
{
    return index == 0 && m_recordReady ? monitorName() : QString();
}

bool OfflineAudioEngine::recordInput(int index, RecordInputState* state) const
{
    if (index != 0 || !m_recordReady)
        return false;
    std::lock_guard lock(m_mutex);
    if (state)
        *state = RecordInputState{m_inputOn, m_inputVolume};
    return true;
}

bool OfflineAudioEngine::setRecordInputOn(int index, bool on)
{
    if (index != 0 || !m_recordReady)
        return false;
    std::lock_guard lock(m_mutex);
    m_inputOn = on;
    return true;
}

bool OfflineAudioEngine::setRecordInputVolume(int index, float volume)
{
    if (index != 0 || !m_recordReady)
        return false;
    std::lock_guard lock(m_mutex);
    m_inputVolume = std::clamp(volume, 0.0f, 1.0f);
    return true;
}

AudioHandle OfflineAudioEngine::recordStart(int sampleRate, int channels, RecordCallback callback)
{
    if (!m_recordReady || sampleRate != Mixer::kSampleRate || channels != Mixer::kChannels || !callback)
        return 0;
    const AudioHandle handle = mixer().reserveHandle();
    std::lock_guard lock(m_mutex);
    // A new recording takes the place of a running one, whose handle then stops nothing.
    m_recording = handle;
    m_callback = std::move(callback);
    return handle;
}

bool OfflineAudioEngine::stopRecording(AudioHandle handle)
{
    std::lock_guard lock(m_mutex);
    if (handle == 0 || handle != m_recording)
        return false;
    m_recording = 0;
    m_callback = nullptr;
    return true;
}

std::int64_t OfflineAudioEngine::playedFrames() const
{
    // Nothing stands between the mix and the listener here: rendered is played.
    return mixer().renderedFrames();
}

std::vector<float> OfflineAudioEngine::render(std::size_t frames)
{
    std::lock_guard lock(m_mutex);
    std::vector<float> out = mixer().render(frames);
    if (m_callback) {
        m_pcm.resize(out.size());
        // The input volume applies to a copy, so the captured and returned samples keep the level
        // of the mix.
        std::vector<float> scaled(out);
        for (float& sample : scaled)
            sample *= m_inputVolume;
        floatToInt16(scaled.data(), m_pcm.data(), scaled.size());
        // The size is in bytes: 441 stereo frames are 882 samples, or 1764 bytes. A callback
        // returning false ends the recording.
        if (!m_callback(m_pcm.data(), m_pcm.size() * sizeof(std::int16_t))) {
            m_recording = 0;
            m_callback = nullptr;
        }
    }
    if (m_capture)
        m_captured.insert(m_captured.end(), out.begin(), out.end());
    return out;
}

void OfflineAudioEngine::setCapture(bool capture)
{
    std::lock_guard lock(m_mutex);
    m_capture = capture;
    if (!capture)
        m_captured.clear();
}

std::vector<float> OfflineAudioEngine::takeCaptured()
{
    std::lock_guard lock(m_mutex);
    // Capturing goes on afterwards with an empty buffer.
    return std::exchange(m_captured, {});
}

void OfflineAudioEngine::clockLoop()
{
    using namespace std::chrono;
    constexpr auto kStep = milliseconds(10);
    // Speed 2 gives 882 frames per 10 ms step. A very small speed truncates to 0, which is raised
    // to 1 frame below.
    const auto frames = static_cast<std::size_t>(Mixer::kSampleRate * 0.01 * m_speed);
    auto next = steady_clock::now();
    while (!m_quit) {
        // Counts from the planned time, not from now: after a late step the sleep returns at once
        // until the clock has caught up.
        next += kStep;
        if (m_initialized)
            render(std::max<std::size_t>(frames, 1));
        std::this_thread::sleep_until(next);
    }
}

} // namespace lumora
