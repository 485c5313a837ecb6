#include "audio/pulseaudioengine.h"

#include "audio/texts.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace lumora {
namespace {

// How long init waits for the server to answer before it gives up.
constexpr pa_usec_t kConnectTimeout = 3 * PA_USEC_PER_SEC;
// The playback buffer the server keeps filled: small, so that a flush of the voice is heard at once.
constexpr pa_usec_t kTargetLatency = 40 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kMinRequest = 10 * PA_USEC_PER_MSEC;
// Recording blocks: a small fragment also keeps a null sink rendering in real time.
constexpr pa_usec_t kRecordFragment = 20 * PA_USEC_PER_MSEC;
// The playback stream pauses after this much silence, so that an idle Lumora costs the server nothing.
constexpr std::int64_t kIdleFramesBeforePause = Mixer::kSampleRate;

constexpr pa_sample_spec kPlaybackSpec{PA_SAMPLE_FLOAT32LE, Mixer::kSampleRate, Mixer::kChannels};

QString paError(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

// Waiting on the loop with a deadline: a time event of the loop wakes the waiter.
struct Deadline {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* event = nullptr;
    bool passed = false;

    Deadline(pa_threaded_mainloop* l, pa_context* c, pa_usec_t timeout) : loop(l), context(c)
    {
        event = pa_context_rttime_new(context, pa_rtclock_now() + timeout, &Deadline::fire, this);
    }
    ~Deadline()
    {
        if (event)
            pa_threaded_mainloop_get_api(loop)->time_free(event);
    }
    static void fire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* d = static_cast<Deadline*>(self);
        d->passed = true;
        pa_threaded_mainloop_signal(d->loop, 0);
    }
};

} // namespace

// Holds the main loop's lock, unless the caller is the loop's own thread (a callback), which holds it already.
class PulseAudioEngine::Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : m_loop(loop), m_locked(loop && !pa_threaded_mainloop_in_thread(loop))
    {
        if (m_locked)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~Lock()
    {
        if (m_locked)
            pa_threaded_mainloop_unlock(m_loop);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    /** Whether the caller may wait on the loop (it is not the loop's thread). */
    bool canWait() const { return m_locked; }

private:
    pa_threaded_mainloop* m_loop;
    bool m_locked;
};

struct PulseAudioEngine::Recording {
    PulseAudioEngine* engine = nullptr;
    pa_stream* stream = nullptr;
    RecordCallback callback;
    bool ended = false;
    std::vector<char> zeros;
};

PulseAudioEngine::PulseAudioEngine() = default;

PulseAudioEngine::~PulseAudioEngine()
{
    PulseAudioEngine::free();
    if (m_loop) {
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

void PulseAudioEngine::contextState(pa_context* context, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        engine->m_failed = true;
    pa_threaded_mainloop_signal(engine->m_loop, 0);
}

void PulseAudioEngine::streamState(pa_stream* stream, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    if (stream == engine->m_playback && pa_stream_get_state(stream) == PA_STREAM_FAILED)
        engine->m_failed = true;
    pa_threaded_mainloop_signal(engine->m_loop, 0);
}

void PulseAudioEngine::streamWrite(pa_stream*, std::size_t bytes, void* self)
{
    static_cast<PulseAudioEngine*>(self)->writeRequested(bytes);
}

bool PulseAudioEngine::init(QString* error)
{
    if (m_initialized)
        return true;
    auto fail = [&](const QString& message) {
        if (error)
            *error = audiotexts::cannotConnect(message);
        free();
        return false;
    };
    if (!m_loop) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
            if (m_loop)
                pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
            return fail(audiotexts::threadNotStarted());
        }
    }
    QString message;
    {
        Lock lock(m_loop);
        m_failed = false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Lumora");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "lumora");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Lumora", props);
        pa_proplist_free(props);
        if (!m_context) {
            message = audiotexts::noContext();
        } else {
            pa_context_set_state_callback(m_context, &PulseAudioEngine::contextState, this);
            // No autospawn: without a server the answer must be "none", at once.
            if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                message = paError(m_context);
            } else {
                Deadline deadline(m_loop, m_context, kConnectTimeout);
                for (;;) {
                    const pa_context_state_t state = pa_context_get_state(m_context);
                    if (state == PA_CONTEXT_READY)
                        break;
                    if (!PA_CONTEXT_IS_GOOD(state)) {
                        message = paError(m_context);
                        break;
                    }
                    if (deadline.passed) {
                        message = audiotexts::serverNotAnswering();
                        break;
                    }
                    pa_threaded_mainloop_wait(m_loop);
                }
            }
        }
        if (message.isEmpty())
            connectPlayback(&message);
    }
    if (!message.isEmpty())
        return fail(message);
    m_initialized = true;
    return true;
}

bool PulseAudioEngine::connectPlayback(QString* error)
{
    m_playback = pa_stream_new(m_context, "Lumora", &kPlaybackSpec, nullptr);
    if (!m_playback) {
        *error = paError(m_context);
        return false;
    }
    pa_stream_set_state_callback(m_playback, &PulseAudioEngine::streamState, this);
    pa_stream_set_write_callback(m_playback, &PulseAudioEngine::streamWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatency, &kPlaybackSpec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kMinRequest, &kPlaybackSpec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                                      | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    m_corked = true;
    m_idleFrames = 0;
    if (pa_stream_connect_playback(m_playback, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        *error = paError(m_context);
        return false;
    }
    Deadline deadline(m_loop, m_context, kConnectTimeout);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_playback);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state)) {
            *error = paError(m_context);
            return false;
        }
        if (deadline.passed) {
            *error = audiotexts::cannotOpenPlayback();
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

void PulseAudioEngine::writeRequested(std::size_t bytes)
{
    constexpr std::size_t kFrameBytes = sizeof(float) * Mixer::kChannels;
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(m_playback, &data, &size) < 0 || !data || size < kFrameBytes)
            return;
        const std::size_t frames = size / kFrameBytes;
        const bool sounded = mixer().render(static_cast<float*>(data), frames);
        if (pa_stream_write(m_playback, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= frames * kFrameBytes;
        m_idleFrames = sounded ? 0 : m_idleFrames + static_cast<std::int64_t>(frames);
    }
    if (m_idleFrames >= kIdleFramesBeforePause && !m_corked) {
        // Set the flag before looking at the mixer: a play that comes in between then sees it and uncorks.
        m_corked = true;
        if (mixer().isActive()) {
            m_corked = false;
        } else {
            pa_operation* op = pa_stream_cork(m_playback, 1, nullptr, nullptr);
            if (op)
                pa_operation_unref(op);
        }
    }
}

void PulseAudioEngine::wake()
{
    if (!m_initialized || !m_corked)
        return;
    Lock lock(m_loop);
    if (m_corked && m_playback) {
        m_corked = false;
        m_idleFrames = 0;
        pa_operation* op = pa_stream_cork(m_playback, 0, nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
    }
}

std::int64_t PulseAudioEngine::playedFrames() const
{
    if (!m_initialized)
        return 0;
    Lock lock(m_loop);
    pa_usec_t usec = 0;
    if (!m_playback || pa_stream_get_time(m_playback, &usec) < 0)
        return 0;
    return static_cast<std::int64_t>(usec * Mixer::kSampleRate / PA_USEC_PER_SEC);
}

std::int64_t PulseAudioEngine::outputLatencyUsec() const
{
    if (!m_initialized)
        return -1;
    Lock lock(m_loop);
    pa_usec_t usec = 0;
    int negative = 0;
    if (!m_playback || pa_stream_get_latency(m_playback, &usec, &negative) < 0)
        return -1;
    return negative ? -static_cast<std::int64_t>(usec) : static_cast<std::int64_t>(usec);
}

bool PulseAudioEngine::outputAvailable() const
{
    return m_initialized && !m_failed;
}

bool PulseAudioEngine::waitFor(void* operation) const
{
    auto* op = static_cast<pa_operation*>(operation);
    if (!op)
        return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (m_failed || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            // The callbacks must not run once the waiter's data is gone.
            pa_operation_cancel(op);
            break;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

QList<PulseAudioEngine::Source> PulseAudioEngine::sources() const
{
    struct Query {
        QList<Source> list;
        pa_threaded_mainloop* loop;
    } query{{}, m_loop};
    if (!m_recordReady)
        return {};
    Lock lock(m_loop);
    if (!lock.canWait() || !m_context)
        return {};
    auto collect = [](pa_context*, const pa_source_info* info, int eol, void* user) {
        auto* q = static_cast<Query*>(user);
        if (eol == 0 && info) {
            Source s;
            s.index = info->index;
            s.name = QString::fromUtf8(info->name);
            s.description = QString::fromUtf8(info->description ? info->description : info->name);
            s.channels = info->volume.channels;
            s.volume = static_cast<float>(pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume)));
            q->list.append(s);
        }
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    if (!waitFor(pa_context_get_source_info_list(m_context, collect, &query)))
        return {};
    return query.list;
}

bool PulseAudioEngine::defaults(Defaults* out) const
{
    struct Query {
        pa_threaded_mainloop* loop;
        Defaults found;
    } query{m_loop, {}};
    Lock lock(m_loop);
    if (!lock.canWait() || !m_context)
        return false;
    auto server = [](pa_context*, const pa_server_info* info, void* user) {
        auto* q = static_cast<Query*>(user);
        if (info) {
            q->found.sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            q->found.source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        }
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    if (!waitFor(pa_context_get_server_info(m_context, server, &query)))
        return false;
    auto sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* q = static_cast<Query*>(user);
        if (eol == 0 && info && info->monitor_source_name)
            q->found.monitor = QString::fromUtf8(info->monitor_source_name);
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    if (!query.found.sink.isEmpty())
        waitFor(pa_context_get_sink_info_by_name(m_context, query.found.sink.toUtf8().constData(), sink, &query));
    *out = query.found;
    return true;
}

bool PulseAudioEngine::recordInit(QString* error)
{
    if (!m_initialized || m_failed) {
        if (error)
            *error = audiotexts::cannotRecordNotConnected();
        return false;
    }
    Defaults found;
    if (!defaults(&found)) {
        if (error)
            *error = audiotexts::cannotRecord(paError(m_context));
        return false;
    }
    // Recording is for the computer's own sound: the monitor of the default output is on at first.
    Lock lock(m_loop);
    m_onInputs.clear();
    const QString first = found.monitor.isEmpty() ? found.source : found.monitor;
    if (!first.isEmpty())
        m_onInputs.insert(first);
    m_recordReady = true;
    return true;
}

int PulseAudioEngine::recordMonitorInput() const
{
    if (!m_recordReady)
        return -1;
    Defaults found;
    if (!defaults(&found) || found.monitor.isEmpty())
        return -1;
    const QList<Source> list = sources();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).name == found.monitor)
            return i;
    }
    return -1;
}

void PulseAudioEngine::recordFree()
{
    if (!m_loop)
        return;
    Lock lock(m_loop);
    for (auto& [handle, recording] : m_recordings)
        endRecording(*recording);
    m_recordings.clear();
    m_recordReady = false;
}

void PulseAudioEngine::free()
{
    if (m_loop) {
        recordFree();
        Lock lock(m_loop);
        if (m_playback) {
            pa_stream_set_write_callback(m_playback, nullptr, nullptr);
            pa_stream_set_state_callback(m_playback, nullptr, nullptr);
            pa_stream_disconnect(m_playback);
            pa_stream_unref(m_playback);
            m_playback = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    m_initialized = false;
    resetMixer();
}

QString PulseAudioEngine::recordInputName(int index) const
{
    const QList<Source> list = sources();
    return index >= 0 && index < list.size() ? list.at(index).description : QString();
}

bool PulseAudioEngine::recordInput(int index, RecordInputState* state) const
{
    const QList<Source> list = sources();
    if (index < 0 || index >= list.size())
        return false;
    if (state) {
        Lock lock(m_loop);
        *state = RecordInputState{m_onInputs.contains(list.at(index).name), list.at(index).volume};
    }
    return true;
}

bool PulseAudioEngine::setRecordInputOn(int index, bool on)
{
    const QList<Source> list = sources();
    if (index < 0 || index >= list.size())
        return false;
    Lock lock(m_loop);
    if (on)
        m_onInputs.insert(list.at(index).name);
    else
        m_onInputs.remove(list.at(index).name);
    return true;
}

bool PulseAudioEngine::setRecordInputVolume(int index, float volume)
{
    const QList<Source> list = sources();
    if (index < 0 || index >= list.size())
        return false;
    const Source& source = list.at(index);
    struct Query {
        pa_threaded_mainloop* loop;
        bool ok;
    } query{m_loop, false};
    Lock lock(m_loop);
    if (!lock.canWait())
        return false;
    pa_cvolume cv;
    const double linear = std::clamp(static_cast<double>(volume), 0.0, 1.0);
    pa_cvolume_set(&cv, static_cast<unsigned>(std::max(source.channels, 1)), pa_sw_volume_from_linear(linear));
    auto done = [](pa_context*, int success, void* user) {
        auto* q = static_cast<Query*>(user);
        q->ok = success != 0;
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    return waitFor(pa_context_set_source_volume_by_index(m_context, source.index, &cv, done, &query)) && query.ok;
}

void PulseAudioEngine::recordRead(pa_stream* stream, std::size_t, void* user)
{
    auto* r = static_cast<Recording*>(user);
    while (!r->ended && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        bool goOn = true;
        if (data) {
            goOn = r->callback(data, bytes);
        } else {
            // A hole in the recording (the source dropped data): keep the time with silence.
            r->zeros.assign(bytes, 0);
            goOn = r->callback(r->zeros.data(), bytes);
        }
        pa_stream_drop(stream);
        if (!goOn)
            r->ended = true;
    }
    if (r->ended && r->stream) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    }
}

AudioHandle PulseAudioEngine::recordStart(int sampleRate, int channels, RecordCallback callback)
{
    if (!m_recordReady || m_failed || !callback || sampleRate < 1000 || sampleRate > 384000 || channels < 1
        || channels > 8)
        return 0;
    const QList<Source> list = sources();
    Lock lock(m_loop);
    if (!lock.canWait())
        return 0;
    QByteArray device;
    for (const Source& s : list) {
        if (m_onInputs.contains(s.name))
            device = s.name.toUtf8();
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate),
                              static_cast<std::uint8_t>(channels)};
    auto recording = std::make_unique<Recording>();
    recording->engine = this;
    recording->callback = std::move(callback);
    recording->stream = pa_stream_new(m_context, "Lumora recording", &spec, nullptr);
    if (!recording->stream)
        return 0;
    pa_stream_set_state_callback(recording->stream, &PulseAudioEngine::streamState, this);
    pa_stream_set_read_callback(recording->stream, &PulseAudioEngine::recordRead, recording.get());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordFragment, &spec));
    if (pa_stream_connect_record(recording->stream, device.isEmpty() ? nullptr : device.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0) {
        endRecording(*recording);
        return 0;
    }
    Deadline deadline(m_loop, m_context, kConnectTimeout);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(recording->stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state) || deadline.passed) {
            endRecording(*recording);
            return 0;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    const AudioHandle handle = mixer().reserveHandle();
    m_recordings.emplace(handle, std::move(recording));
    return handle;
}

void PulseAudioEngine::endRecording(Recording& recording)
{
    if (!recording.stream)
        return;
    pa_stream_set_read_callback(recording.stream, nullptr, nullptr);
    pa_stream_set_state_callback(recording.stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(recording.stream)))
        pa_stream_disconnect(recording.stream);
    pa_stream_unref(recording.stream);
    recording.stream = nullptr;
    recording.ended = true;
}

bool PulseAudioEngine::stopRecording(AudioHandle handle)
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    auto it = m_recordings.find(handle);
    if (it == m_recordings.end())
        return false;
    if (!lock.canWait()) {
        // Called from a recording callback: the stream ends when that callback returns.
        it->second->ended = true;
        return true;
    }
    endRecording(*it->second);
    m_recordings.erase(it);
    return true;
}

} // namespace lumora
