#include "audio/mixer.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora {
namespace {

// Frames the resampler asks of a source at a time.
constexpr std::size_t kChunk = 1024;

// A float file or a broken decoder can hold NaN or infinite samples; mixed, resampled or clipped they
// would sound at full scale over everything else (a NaN also spreads through the resampler's filter),
// so each becomes silence as it is read.
void silenceNonFinite(float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
    }
}

// The voice's queue: what the speech backend wrote and the mixer has not rendered yet. Guarded by the
// mixer's lock.
class VoiceQueue : public PcmSource {
public:
    VoiceQueue(int rate, int channels) : m_rate(rate), m_channels(channels) {}
    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::int64_t lengthFrames() const override { return -1; }
    std::size_t read(float* out, std::size_t frames) override
    {
        // m_read and m_samples count samples, not frames: 600 unread stereo samples are 300
        // frames. Asking for more gives what there is, and 0 from an empty queue is the end of
        // input for the resampler.
        const std::size_t available = (m_samples.size() - m_read) / static_cast<std::size_t>(m_channels);
        const std::size_t n = std::min(frames, available);
        const std::size_t samples = n * static_cast<std::size_t>(m_channels);
        std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_read), samples, out);
        m_read += samples;
        if (m_read == m_samples.size()) {
            m_samples.clear();
            m_read = 0;
        }
        return n;
    }
    bool rewind() override { return false; }

    void append(const std::int16_t* samples, std::size_t frames)
    {
        // What was rendered goes first, so a queue that never runs dry (an offline mix keeps the voice ahead)
        // stays as long as what is ahead; the vector grows by its own doubling, not by exact reserves.
        if (m_read > 0 && m_read >= m_samples.size() / 2) {
            // Waiting until at least half is spent keeps the moves cheap: with 600 of 1000 samples
            // read, 400 move to the front; with 400 read, nothing moves.
            m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_read));
            m_read = 0;
        }
        const std::size_t n = frames * static_cast<std::size_t>(m_channels);
        const std::size_t at = m_samples.size();
        m_samples.resize(at + n);
        for (std::size_t i = 0; i < n; ++i)
            m_samples[at + i] = static_cast<float>(samples[i]) / 32768.0f;
    }
    void clear()
    {
        m_samples.clear();
        m_read = 0;
    }

private:
    int m_rate;
    int m_channels;
    std::vector<float> m_samples;
    std::size_t m_read = 0;
};

} // namespace

struct Mixer::Channel {
    std::unique_ptr<PcmSource> source;
    int rate = 0;
    int channels = 0;
    soxr_t soxr = nullptr;
    // The resampler goes on reading this buffer after pull has returned, so it outlives the call
    // and is separate from m_scratch, which takes the resampler's output.
    std::vector<float> input;
    State state = State::Stopped;
    float gain = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    std::int64_t rampLeft = 0;
    std::int64_t sourceRead = 0; // source frames handed to the mix or the resampler since the start
    std::int64_t produced = 0;   // frames at 44100 Hz produced since the start

    ~Channel()
    {
        if (soxr)
            soxr_delete(soxr);
    }

    static std::size_t pull(void* state, soxr_in_t* data, std::size_t requested)
    {
        auto* c = static_cast<Channel*>(state);
        const std::size_t n = std::min(requested, kChunk);
        const std::size_t need = n * static_cast<std::size_t>(c->channels);
        if (c->input.size() < need)
            c->input.resize(need);
        const std::size_t got = c->source->read(c->input.data(), n);
        silenceNonFinite(c->input.data(), got * static_cast<std::size_t>(c->channels));
        c->sourceRead += static_cast<std::int64_t>(got);
        // A non-null pointer with no data is the end of the input: the resampler then gives out its tail.
        *data = c->input.data();
        return got;
    }

    bool start()
    {
        // At the mixer's own rate soxr stays null, which renderChannel and position take as the
        // sign to use the source directly.
        if (rate == kSampleRate)
            return true;
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr = soxr_create(rate, kSampleRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
        if (!soxr || error)
            return false;
        return soxr_set_input_fn(soxr, &Channel::pull, this, kChunk) == nullptr;
    }

    // Back to the start of the signal: the resampler forgets what it holds.
    void resetResampler()
    {
        if (soxr) {
            soxr_clear(soxr);
            soxr_set_input_fn(soxr, &Channel::pull, this, kChunk);
        }
    }

    std::int64_t length() const
    {
        const std::int64_t known = source->lengthFrames();
        // A source may not know its length (-1) or may yield more than it announced. Once ended,
        // 1010 frames read against 1000 announced give 1010.
        return state == State::Ended ? std::max(known, sourceRead) : known;
    }

    std::int64_t position() const
    {
        if (state == State::Ended || !soxr)
            return sourceRead;
        // The resampler reads ahead; the position is what has come out of it, at the source's rate.
        const auto out = static_cast<std::int64_t>(std::llround(static_cast<double>(produced) * rate / kSampleRate));
        // For a 22050 Hz source, 44100 produced frames are 22050 source frames; the cap keeps the
        // result from passing what was read.
        return std::min(out, sourceRead);
    }
};

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

AudioHandle Mixer::reserveHandle()
{
    std::lock_guard lock(m_mutex);
    return m_nextHandle++;
}

AudioHandle Mixer::addStream(std::unique_ptr<PcmSource> source)
{
    if (!source || source->channels() < 1 || source->sampleRate() < 1)
        return 0;
    auto channel = std::make_unique<Channel>();
    channel->rate = source->sampleRate();
    channel->channels = source->channels();
    channel->source = std::move(source);
    // The resampler is set up before the lock is taken, so that adding a stream does not hold up
    // render.
    if (!channel->start())
        return 0;
    std::lock_guard lock(m_mutex);
    const AudioHandle handle = m_nextHandle++;
    m_streams.emplace(handle, std::move(channel));
    return handle;
}

bool Mixer::removeStream(AudioHandle handle)
{
    // Declared before the lock and so destroyed after it: the source and resampler are torn down
    // with the mutex released.
    std::unique_ptr<Channel> gone;
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return false;
    gone = std::move(it->second);
    m_streams.erase(it);
    return true;
}

void Mixer::clear()
{
    std::lock_guard lock(m_mutex);
    m_streams.clear();
    if (m_voice) {
        static_cast<VoiceQueue*>(m_voice->source.get())->clear();
        m_voice->resetResampler();
    }
    m_voiceStatus.idle = true;
    // Counting discarded frames as consumed leaves nothing outstanding; the new generation lets a
    // waiter tell that they were dropped, not played.
    m_voiceStatus.consumed = m_voiceStatus.written;
    ++m_voiceStatus.generation;
    m_voiceSounding = false;
}

bool Mixer::play(AudioHandle handle, bool restart)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return false;
    Channel& c = *it->second;
    if (restart) {
        if (!c.source->rewind())
            return false;
        c.resetResampler();
        c.sourceRead = 0;
        c.produced = 0;
        // Restart is the one way to revive an ended stream; without it, play leaves such a stream
        // ended and still returns true.
        c.state = State::Playing;
    } else if (c.state == State::Stopped) {
        c.state = State::Playing;
    }
    return true;
}

bool Mixer::stop(AudioHandle handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return false;
    if (it->second->state == State::Playing)
        it->second->state = State::Stopped;
    return true;
}

bool Mixer::setGain(AudioHandle handle, float gain, int rampMs)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return false;
    Channel& c = *it->second;
    // std::clamp passes NaN through, which would spoil each sample it scales, so NaN becomes
    // silence.
    c.target = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
    // Ramps are counted in output frames: 20 ms is 882 frames.
    const std::int64_t frames = rampMs > 0 ? static_cast<std::int64_t>(rampMs) * kSampleRate / 1000 : 0;
    if (frames > 0 && c.target != c.gain) {
        c.rampLeft = frames;
        // The ramp sets out from the gain applied now, so a call in the middle of another ramp
        // causes no jump.
        c.step = (c.target - c.gain) / static_cast<float>(frames);
    } else {
        c.rampLeft = 0;
        c.gain = c.target;
    }
    return true;
}

std::optional<Mixer::StreamInfo> Mixer::info(AudioHandle handle) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return std::nullopt;
    const Channel& c = *it->second;
    return StreamInfo{c.rate, c.channels, c.length(), c.position(), c.state, c.gain, c.target};
}

bool Mixer::voiceOpen(int sampleRate, int channels)
{
    if (sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > 2)
        return false;
    std::lock_guard lock(m_mutex);
    // Reopening with the same format keeps the queued voice and the resampler's state, so speech
    // in progress is not cut.
    if (m_voice && m_voice->rate == sampleRate && m_voice->channels == channels)
        return true;
    auto voice = std::make_unique<Channel>();
    voice->rate = sampleRate;
    voice->channels = channels;
    voice->source = std::make_unique<VoiceQueue>(sampleRate, channels);
    voice->state = State::Playing;
    if (!voice->start())
        return false;
    // The old voice is replaced only after start has succeeded; a failed open leaves it in use.
    m_voice = std::move(voice);
    m_voiceStatus.idle = true;
    m_voiceStatus.consumed = m_voiceStatus.written;
    ++m_voiceStatus.generation;
    m_voiceSounding = false;
    return true;
}

void Mixer::voiceWrite(const std::int16_t* samples, std::size_t frames)
{
    if (!samples || frames == 0)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_voice)
        return;
    static_cast<VoiceQueue*>(m_voice->source.get())->append(samples, frames);
    // Counted at the voice's own rate, whereas startFrame and endFrame are output frames at 44100
    // Hz.
    m_voiceStatus.written += frames;
    m_voiceStatus.idle = false;
}

void Mixer::voiceFlush()
{
    std::lock_guard lock(m_mutex);
    if (m_voice) {
        static_cast<VoiceQueue*>(m_voice->source.get())->clear();
        m_voice->resetResampler();
    }
    m_voiceStatus.idle = true;
    m_voiceStatus.consumed = m_voiceStatus.written;
    m_voiceStatus.endFrame = m_rendered;
    ++m_voiceStatus.generation;
    m_voiceSounding = false;
}

Mixer::VoiceStatus Mixer::voiceStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_voiceStatus;
}

std::size_t Mixer::renderChannel(Channel& c, float* out, std::size_t frames)
{
    const std::size_t need = frames * static_cast<std::size_t>(c.channels);
    if (m_scratch.size() < need)
        m_scratch.resize(need);
    float* in = m_scratch.data();
    std::size_t got = 0;
    if (c.soxr) {
        got = soxr_output(c.soxr, in, frames);
        if (soxr_error(c.soxr))
            got = 0;
    } else {
        got = c.source->read(in, frames);
        silenceNonFinite(in, got * static_cast<std::size_t>(c.channels));
        c.sourceRead += static_cast<std::int64_t>(got);
    }
    c.produced += static_cast<std::int64_t>(got);

    const std::size_t stride = static_cast<std::size_t>(c.channels);
    for (std::size_t i = 0; i < got; ++i) {
        if (c.rampLeft > 0) {
            c.gain += c.step;
            if (--c.rampLeft == 0)
                c.gain = c.target;
        }
        const float left = in[i * stride];
        const float right = stride > 1 ? in[i * stride + 1] : left;
        out[2 * i] += left * c.gain;
        out[2 * i + 1] += right * c.gain;
    }
    return got;
}

bool Mixer::render(float* out, std::size_t frames)
{
    std::lock_guard lock(m_mutex);
    std::fill_n(out, frames * kChannels, 0.0f);
    bool sounded = false;
    for (auto& [handle, channel] : m_streams) {
        if (channel->state != State::Playing)
            continue;
        const std::size_t got = renderChannel(*channel, out, frames);
        sounded = sounded || got > 0;
        // A short block is the sign of the end. A stream that exactly fills its last block is
        // therefore marked ended one render later, when it gives 0 frames.
        if (got < frames)
            channel->state = State::Ended;
    }
    if (m_voice && !m_voiceStatus.idle) {
        if (!m_voiceSounding) {
            m_voiceSounding = true;
            m_voiceStatus.startFrame = m_rendered;
        }
        const std::size_t got = renderChannel(*m_voice, out, frames);
        sounded = sounded || got > 0;
        if (got < frames) {
            // Everything written has come out of the resampler: the voice falls idle until the next write.
            m_voiceStatus.idle = true;
            m_voiceStatus.consumed = m_voiceStatus.written;
            // m_rendered is still the start of this block: with 44100 frames before it and 300 of
            // 1024 filled, the voice ends at 44400.
            m_voiceStatus.endFrame = m_rendered + static_cast<std::int64_t>(got);
            // The resampler has seen the end of its input and must be reset before it can take the
            // next write.
            m_voice->resetResampler();
            m_voiceSounding = false;
        }
    }
    // Clipping waits until the sum is complete: 0.8 and 0.7 make 1.5, which becomes 1.
    for (std::size_t i = 0; i < frames * kChannels; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    m_rendered += static_cast<std::int64_t>(frames);
    return sounded;
}

std::vector<float> Mixer::render(std::size_t frames)
{
    std::vector<float> out(frames * kChannels);
    render(out.data(), frames);
    return out;
}

std::int64_t Mixer::renderedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_rendered;
}

// The caller must hold m_mutex; it is not recursive, so this must not lock it again.
bool Mixer::isActiveLocked() const
{
    if (m_voice && !m_voiceStatus.idle)
        return true;
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [](const auto& entry) { return entry.second->state == State::Playing; });
}

bool Mixer::isActive() const
{
    std::lock_guard lock(m_mutex);
    return isActiveLocked();
}

void floatToInt16(const float* in, std::int16_t* out, std::size_t samples)
{
    for (std::size_t i = 0; i < samples; ++i) {
        // Scaling by 32767 keeps 1.0 within 16 bits; -1.0 becomes -32767.
        const float v = std::clamp(in[i], -1.0f, 1.0f) * 32767.0f;
        out[i] = static_cast<std::int16_t>(std::lrintf(v));
    }
}

} // namespace lumora
