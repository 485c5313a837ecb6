/*
 * Plays the mix on a PulseAudio server and records from its sources, with a threaded main loop
 * whose thread runs the callbacks. A timer begins an attempt: first the context, then the playback
 * stream, whose ready state makes the engine ready. A failure on the way, or a later loss, goes to
 * connectionLost, which discards the voice, ends the recordings and times the next attempt. The
 * server asks for samples, and writeRequested renders them from the mixer into its buffer. Other
 * threads take the loop's lock and may wait for answers; callbacks hold it already and must not
 * wait.
 */
#include "audio/pulseaudioengine.h"

#include "audio/texts.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace lumora {
namespace {

// How long one attempt to connect may take before it counts as failed (a server that never answers).
constexpr pa_usec_t kConnectTimeout = 3 * PA_USEC_PER_SEC;
// The pause before the next attempt after a failed one or a lost server: it doubles up to the last one.
constexpr pa_usec_t kFirstRetry = 200 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLastRetry = 3 * PA_USEC_PER_SEC;
// The playback buffer the server keeps filled: small, so that a flush of the voice is heard at once.
constexpr pa_usec_t kTargetLatency = 40 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kMinRequest = 10 * PA_USEC_PER_MSEC;
// Recording blocks: a small fragment also keeps a null sink rendering in real time.
constexpr pa_usec_t kRecordFragment = 20 * PA_USEC_PER_MSEC;
// The playback stream pauses after this much silence, so that an idle Lumora costs the server nothing.
constexpr std::int64_t kIdleFramesBeforePause = Mixer::kSampleRate;

// Float samples in the mixer's own layout, so that render can write straight into the server's
// buffer.
constexpr pa_sample_spec kPlaybackSpec{PA_SAMPLE_FLOAT32LE, Mixer::kSampleRate, Mixer::kChannels};

QString paError(pa_context* context)
{
    // Without a context there is no error number to read, so the text for a refused connection
    // stands in.
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

// A time event of the loop after usec on the monotonic clock (the wall clock when there is no context).
pa_time_event* startTimer(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t usec, pa_time_event_cb_t fire,
                          void* user)
{
    if (context)
        return pa_context_rttime_new(context, pa_rtclock_now() + usec, fire, user);
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, usec);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    return api->time_new(api, &when, fire, user);
}

// Waiting on the loop with a deadline: a time event of the loop wakes the waiter.
struct Deadline {
    pa_threaded_mainloop* loop = nullptr;
    pa_time_event* event = nullptr;
    // A signal wakes the waiter for other reasons too, so it must look at this flag after each
    // wait.
    bool passed = false;

    // Construct and destroy it with the loop's lock held, as both change the loop's events.
    Deadline(pa_threaded_mainloop* l, pa_context* context, pa_usec_t timeout) : loop(l)
    {
        event = startTimer(loop, context, timeout, &Deadline::fire, this);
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
    // With a null loop nothing is locked and canWait is false.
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

// The stream's callbacks get its address as user data, so it is kept behind a unique_ptr and does
// not move when the map changes.
struct PulseAudioEngine::Recording {
    PulseAudioEngine* engine = nullptr;
    // Null once endRecording has let it go.
    pa_stream* stream = nullptr;
    RecordCallback callback;
    bool started = false; // it has become ready: a loss from here on is told to the callback
    // Once set, recordRead passes no further blocks to the callback.
    bool ended = false;
    std::vector<char> zeros;
};

PulseAudioEngine::PulseAudioEngine() = default;

PulseAudioEngine::~PulseAudioEngine()
{
    // Taken away first, so that the listener hears nothing of the teardown.
    setServerListener({});
    PulseAudioEngine::free();
    if (m_loop) {
        // Called without the loop's lock, because stopping waits for the loop's thread, which may
        // need that lock to finish.
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

QString PulseAudioEngine::outputProblem() const
{
    std::lock_guard lock(m_problemMutex);
    return m_problem;
}

void PulseAudioEngine::setProblem(const QString& problem)
{
    std::lock_guard lock(m_problemMutex);
    m_problem = problem;
}

bool PulseAudioEngine::startLoop(QString* error)
{
    // The loop outlives free and is reused by the next connection; it goes with the engine.
    if (m_loop)
        return true;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        // Back to null, so that a later call can try again and the other methods see that there is
        // no loop.
        m_loop = nullptr;
        *error = audiotexts::threadNotStarted();
        return false;
    }
    return true;
}

void PulseAudioEngine::connectInBackground()
{
    QString error;
    if (!startLoop(&error)) {
        setProblem(error);
        // Without a loop there is no timer to try again, so the listener is told at once.
        tellListener(false, error);
        return;
    }
    Lock lock(m_loop);
    startConnecting();
}

// With the loop's lock: the engine is on from here, and the first attempt runs on the loop's thread.
void PulseAudioEngine::startConnecting()
{
    // A second call must not start a second timer beside the running attempts.
    if (m_initialized)
        return;
    m_initialized = true;
    // Neither 0 nor 1, so that the first outcome is told whichever it is.
    m_told = -1;
    m_retryUsec = kFirstRetry;
    // A delay of zero moves the attempt to the loop's thread instead of running it in the caller.
    m_retryTimer = startTimer(m_loop, nullptr, 0, &PulseAudioEngine::retryFired, this);
}

// Waits for the end of one attempt. If connecting was not under way before, a failure turns the
// engine off again; otherwise the background attempts go on.
bool PulseAudioEngine::init(QString* error)
{
    if (m_ready)
        return true;
    auto fail = [&](const QString& message) {
        if (error)
            *error = message.isEmpty() ? audiotexts::cannotConnectPlain() : message;
        return false;
    };
    QString message;
    if (!startLoop(&message))
        return fail(audiotexts::cannotConnect(message));
    bool inBackground = false;
    {
        Lock lock(m_loop);
        // On the loop's thread a wait would block the very callbacks that end it.
        if (!lock.canWait())
            return false;
        // Must be read before startConnecting, which sets the flag.
        inBackground = m_initialized;
        startConnecting();
        // Until this attempt (or, between attempts, the next one) has ended; each attempt is bounded.
        const std::uint64_t failed = m_failedAttempts;
        // Each signal only prompts another look. Called during a 3 s pause, this can last about 6
        // s: the pause and then the attempt's own limit. free raises the count too, which ends the
        // wait.
        while (!m_ready && m_initialized && m_failedAttempts == failed)
            pa_threaded_mainloop_wait(m_loop);
    }
    if (m_ready)
        return true;
    message = outputProblem();
    if (!inBackground)
        free();
    return fail(message);
}

void PulseAudioEngine::retryFired(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    api->time_free(event);
    // Cleared with the event, so that cancelTimers does not free it a second time and
    // connectionLost can set a new one.
    engine->m_retryTimer = nullptr;
    if (engine->m_initialized)
        engine->beginAttempt();
}

void PulseAudioEngine::attemptExpired(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    api->time_free(event);
    // Must be null before connectionLost, which frees a timer it still finds here.
    engine->m_attemptTimer = nullptr;
    engine->connectionLost(audiotexts::serverNotAnswering());
}

void PulseAudioEngine::cancelTimers()
{
    // Needs the loop's lock, since the timers belong to the loop.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    if (m_retryTimer)
        api->time_free(m_retryTimer);
    if (m_attemptTimer)
        api->time_free(m_attemptTimer);
    m_retryTimer = m_attemptTimer = nullptr;
}

// With the loop's lock: lets go of the last connection; its callbacks are not called any more.
void PulseAudioEngine::dropConnection()
{
    if (m_playback) {
        // The callbacks go first: disconnecting changes the state and would otherwise call back
        // into the engine.
        pa_stream_set_write_callback(m_playback, nullptr, nullptr);
        pa_stream_set_state_callback(m_playback, nullptr, nullptr);
        // A stream that has failed or ended is not disconnected again, but its reference is still
        // given back.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_playback)))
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

// On the loop's thread: a fresh context (it reads the server's address anew) and its connection.
void PulseAudioEngine::beginAttempt()
{
    dropConnection();
    // Set before the first step that can fail, because connectionLost ignores a report when no
    // attempt runs and the engine is not ready.
    m_attemptRunning = true;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Lumora");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "lumora");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Lumora", props);
    pa_proplist_free(props);
    if (!m_context) {
        connectionLost(audiotexts::noContext());
        return;
    }
    // One limit covers both the context and the playback stream; it is lifted in attemptSucceeded
    // or connectionLost.
    m_attemptTimer = startTimer(m_loop, m_context, kConnectTimeout, &PulseAudioEngine::attemptExpired, this);
    pa_context_set_state_callback(m_context, &PulseAudioEngine::contextState, this);
    // No autospawn: without a server the answer must be "none", at once.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        connectionLost(paError(m_context));
}

void PulseAudioEngine::contextState(pa_context* context, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    // A call for a context that has been replaced says nothing about the present connection.
    if (context != engine->m_context)
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        engine->openPlayback();
    else if (!PA_CONTEXT_IS_GOOD(state))
        engine->connectionLost(paError(context));
    // Wakes init and waitFor, which check the new state themselves.
    pa_threaded_mainloop_signal(engine->m_loop, 0);
}

void PulseAudioEngine::openPlayback()
{
    m_playback = pa_stream_new(m_context, "Lumora", &kPlaybackSpec, nullptr);
    if (!m_playback) {
        connectionLost(paError(m_context));
        return;
    }
    // Set before connecting, so that no change of state is missed.
    pa_stream_set_state_callback(m_playback, &PulseAudioEngine::streamState, this);
    pa_stream_set_write_callback(m_playback, &PulseAudioEngine::streamWrite, this);
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server, here and for prebuf and fragsize.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // 40 ms are 1764 frames of 8 bytes, or 14112 bytes; the minimum request of 10 ms below is 3528
    // bytes.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatency, &kPlaybackSpec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kMinRequest, &kPlaybackSpec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The timing flags keep the stream's clock up to date between the server's reports, which
    // playedFrames and outputLatencyUsec read without waiting. The stream starts paused.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                                      | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    // Matches PA_STREAM_START_CORKED; if the two differed, wake would not start the stream.
    m_corked = true;
    m_idleFrames = 0;
    // The stream's time counts from its own start; a drain waits against the mixer's frames.
    m_playedBase = mixer().renderedFrames();
    if (pa_stream_connect_playback(m_playback, nullptr, &attr, flags, nullptr, nullptr) < 0)
        connectionLost(paError(m_context));
}

void PulseAudioEngine::streamState(pa_stream* stream, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    if (stream != engine->m_playback)
        return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // The attempt counts as successful only here, when the stream and not just the context is
    // ready.
    if (state == PA_STREAM_READY)
        engine->attemptSucceeded();
    else if (!PA_STREAM_IS_GOOD(state))
        engine->connectionLost(paError(engine->m_context));
    pa_threaded_mainloop_signal(engine->m_loop, 0);
}

void PulseAudioEngine::attemptSucceeded()
{
    if (m_attemptTimer) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_attemptTimer);
        m_attemptTimer = nullptr;
    }
    m_attemptRunning = false;
    // The next loss starts again with the short pause.
    m_retryUsec = kFirstRetry;
    setProblem({});
    m_ready = true;
    // Streams that played when the server went away go on.
    if (mixer().isActive()) {
        m_corked = false;
        // The result is not waited for; giving up the reference does not cancel the request.
        if (pa_operation* op = pa_stream_cork(m_playback, 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
    tell(true, {});
    pa_threaded_mainloop_signal(m_loop, 0);
}

// On the loop's thread (or with its lock): the attempt failed or the server went away; the next one is timed.
void PulseAudioEngine::connectionLost(const QString& reason)
{
    if (!m_attemptRunning && !m_ready)
        return; // told already, by the context or by one of its streams
    // Remembered before the flag is cleared, to tell a lost connection from one that never came
    // about.
    const bool wasReady = m_ready;
    m_ready = false;
    m_attemptRunning = false;
    if (m_attemptTimer) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_attemptTimer);
        m_attemptTimer = nullptr;
    }
    const QString problem = wasReady ? audiotexts::connectionLost(reason) : audiotexts::cannotConnect(reason);
    setProblem(problem);
    // Nothing of the old connection calls back any more; it is let go at the next attempt.
    if (m_context)
        pa_context_set_state_callback(m_context, nullptr, nullptr);
    if (m_playback) {
        pa_stream_set_write_callback(m_playback, nullptr, nullptr);
        pa_stream_set_state_callback(m_playback, nullptr, nullptr);
    }
    // By now m_ready is false and the problem is set, so a drain woken here reports that problem
    // as its failure.
    dropVoice();
    // The entries stay in the map, with their streams, until stopRecording or recordFree removes
    // them.
    for (auto& [handle, recording] : m_recordings)
        recordingLost(*recording);
    // Ends the wait in init, which compares this count with the one it started from.
    ++m_failedAttempts;
    // No new attempt after free, and no second timer beside one that is already set.
    if (m_initialized && !m_retryTimer) {
        m_retryTimer = startTimer(m_loop, m_context, m_retryUsec, &PulseAudioEngine::retryFired, this);
        // Successive pauses are 200, 400, 800, 1600 and then 3000 ms, since 3200 is cut to the
        // limit.
        m_retryUsec = std::min(m_retryUsec * 2, kLastRetry);
    }
    tell(false, problem);
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseAudioEngine::tell(bool available, const QString& reason)
{
    const int now = available ? 1 : 0;
    // Only a change is told: a row of failed attempts reaches the listener once.
    if (m_told == now)
        return;
    m_told = now;
    tellListener(available, reason);
}

void PulseAudioEngine::streamWrite(pa_stream*, std::size_t bytes, void* self)
{
    static_cast<PulseAudioEngine*>(self)->writeRequested(bytes);
}

void PulseAudioEngine::writeRequested(std::size_t bytes)
{
    constexpr std::size_t kFrameBytes = sizeof(float) * Mixer::kChannels;
    // The server may offer less room than was asked for, so this repeats until the request is
    // filled or less than a frame is left.
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        // Goes in as the wanted size and comes back as the room really available.
        std::size_t size = bytes;
        if (pa_stream_begin_write(m_playback, &data, &size) < 0 || !data || size < kFrameBytes)
            return;
        // Whole frames only: 3530 bytes give 441 frames of 8 bytes, and the 2 bytes left end the
        // loop.
        const std::size_t frames = size / kFrameBytes;
        const bool sounded = mixer().render(static_cast<float*>(data), frames);
        if (pa_stream_write(m_playback, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= frames * kFrameBytes;
        // Any sound starts the count again; 100 silent blocks of 441 frames reach the 44100 that
        // pause the stream.
        m_idleFrames = sounded ? 0 : m_idleFrames + static_cast<std::int64_t>(frames);
    }
    if (m_idleFrames >= kIdleFramesBeforePause && !m_corked) {
        // Set the flag before looking at the mixer: a play that comes in between then sees it and uncorks.
        m_corked = true;
        if (mixer().isActive()) {
            m_corked = false;
        } else {
            // Requested without waiting, as this runs on the loop's thread.
            pa_operation* op = pa_stream_cork(m_playback, 1, nullptr, nullptr);
            if (op)
                pa_operation_unref(op);
        }
    }
}

void PulseAudioEngine::wake()
{
    // A first look without the lock keeps the common case cheap, since each voice write comes
    // through here.
    if (!m_ready || !m_corked)
        return;
    Lock lock(m_loop);
    // Looked at again under the lock: the connection or the pause may have changed in between.
    if (m_ready && m_corked && m_playback) {
        m_corked = false;
        // Without this the old count of silence could pause the stream again at the next silent
        // block.
        m_idleFrames = 0;
        pa_operation* op = pa_stream_cork(m_playback, 0, nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
    }
}

std::int64_t PulseAudioEngine::playedFrames() const
{
    if (!m_loop)
        return 0;
    Lock lock(m_loop);
    pa_usec_t usec = 0;
    // Without a running stream or any timing from the server yet, the position stays at the
    // stream's starting point.
    if (!m_ready || !m_playback || pa_stream_get_time(m_playback, &usec) < 0)
        return m_playedBase;
    // With a base of 88200 frames and 500000 µs on the stream's clock, 22050 frames are added,
    // giving 110250.
    return m_playedBase + static_cast<std::int64_t>(usec * Mixer::kSampleRate / PA_USEC_PER_SEC);
}

std::int64_t PulseAudioEngine::outputLatencyUsec() const
{
    if (!m_ready)
        return -1;
    Lock lock(m_loop);
    pa_usec_t usec = 0;
    int negative = 0;
    if (!m_ready || !m_playback || pa_stream_get_latency(m_playback, &usec, &negative) < 0)
        return -1;
    // PulseAudio reports size and sign apart; latencyMs turns a negative result into 0.
    return negative ? -static_cast<std::int64_t>(usec) : static_cast<std::int64_t>(usec);
}

// Call with the loop's lock held and not from its thread. It takes over the caller's reference to
// the operation; a null one, from a request that could not be sent, gives false.
bool PulseAudioEngine::waitFor(void* operation) const
{
    auto* op = static_cast<pa_operation*>(operation);
    if (!op)
        return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        // After a lost connection no answer may come, so waiting on would not end.
        if (!m_ready || !m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            // The callbacks must not run once the waiter's data is gone.
            pa_operation_cancel(op);
            break;
        }
        // Gives up the lock while waiting, which lets the callbacks run.
        pa_threaded_mainloop_wait(m_loop);
    }
    // Read before the reference is given up, as the operation may vanish with it.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

// The position in this list is the input index of the public methods. The list is fetched anew for
// each call, so an index may mean another source once sources have come or gone.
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
        // eol is 0 for an entry; the closing call, or an error, carries no info.
        if (eol == 0 && info) {
            Source s;
            s.index = info->index;
            // Copied into a QString, because the server's data is valid only during the callback.
            s.name = QString::fromUtf8(info->name);
            s.description = QString::fromUtf8(info->description ? info->description : info->name);
            s.channels = info->volume.channels;
            // One figure stands for all channels: their average, converted to a linear factor.
            s.volume = static_cast<float>(pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume)));
            q->list.append(s);
        }
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    // query lives on this stack; waitFor returns when the operation is finished or cancelled, so
    // collect is not called afterwards.
    if (!waitFor(pa_context_get_source_info_list(m_context, collect, &query)))
        return {};
    return query.list;
}

// Two questions in turn: the server names its default sink and source, and that sink then names
// its monitor.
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
    // If this second question fails, monitor stays empty and the result is still true; callers
    // must check for that.
    if (!query.found.sink.isEmpty())
        waitFor(pa_context_get_sink_info_by_name(m_context, query.found.sink.toUtf8().constData(), sink, &query));
    *out = query.found;
    return true;
}

bool PulseAudioEngine::recordInit(QString* error)
{
    if (!m_ready) {
        if (error)
            *error = audiotexts::cannotRecordNotConnected();
        return false;
    }
    Defaults found;
    // Asked before the lock below is taken, since defaults takes it and waits by itself.
    if (!defaults(&found)) {
        if (error) {
            // The context is replaced on the loop's thread when the server comes back.
            Lock lock(m_loop);
            *error = audiotexts::cannotRecord(paError(m_context));
        }
        return false;
    }
    // Recording is for the computer's own sound: the monitor of the default output is on at first.
    Lock lock(m_loop);
    // Each initialisation forgets the inputs chosen before.
    m_onInputs.clear();
    // Without a monitor the default source is used; if that is missing too, no input is on and
    // recordStart leaves the choice to the server.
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
    // The monitor is known by name, the callers need an index, so it is looked up in a fresh list.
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
    // The callbacks are not told of this ending, unlike in recordingLost.
    for (auto& [handle, recording] : m_recordings)
        endRecording(*recording);
    m_recordings.clear();
    m_recordReady = false;
}

void PulseAudioEngine::free()
{
    if (m_loop) {
        // Done before the playback and the context go, as the recording streams belong to that
        // context.
        recordFree();
        Lock lock(m_loop);
        // Off first: no attempt starts after this.
        m_initialized = false;
        cancelTimers();
        dropConnection();
        m_ready = false;
        m_attemptRunning = false;
        m_told = -1;
        // Together with the signal this releases an init that is still waiting on another thread.
        m_failedAttempts++;
        pa_threaded_mainloop_signal(m_loop, 0);
    }
    m_initialized = false;
    // Runs after the loop's lock is released, with the engine off, so that a drain woken here sees
    // no output.
    resetMixer();
}

QString PulseAudioEngine::recordInputName(int index) const
{
    const QList<Source> list = sources();
    // Gives the readable description; the inputs that are on are remembered by name instead.
    return index >= 0 && index < list.size() ? list.at(index).description : QString();
}

bool PulseAudioEngine::recordInput(int index, RecordInputState* state) const
{
    // Fetched before the lock is taken, because sources takes it and waits by itself.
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
    // Takes effect at the next recordStart; a running recording keeps its source.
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
    // Sets every channel to the same level, so differences between channels are lost. This is the
    // source's volume on the server, not a factor of this recording.
    pa_cvolume_set(&cv, static_cast<unsigned>(std::max(source.channels, 1)), pa_sw_volume_from_linear(linear));
    auto done = [](pa_context*, int success, void* user) {
        auto* q = static_cast<Query*>(user);
        q->ok = success != 0;
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    // query.ok is read after the wait, once the callback has had its chance to set it.
    return waitFor(pa_context_set_source_volume_by_index(m_context, source.index, &cv, done, &query)) && query.ok;
}

void PulseAudioEngine::recordRead(pa_stream* stream, std::size_t, void* user)
{
    auto* r = static_cast<Recording*>(user);
    // Checked before each block, because the callback may have stopped the recording through its
    // handle.
    while (!r->ended && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes mean an empty buffer, and then nothing has to be dropped.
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
        // Comes after the callback, since data is valid only until the drop; a hole must be
        // dropped as well to move on.
        pa_stream_drop(stream);
        if (!goOn)
            r->ended = true;
    }
    // The stream is disconnected but not released: its reference stays until endRecording.
    if (r->ended && r->stream) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    }
}

AudioHandle PulseAudioEngine::recordStart(int sampleRate, int channels, RecordCallback callback)
{
    if (!m_recordReady || !m_ready || !callback || sampleRate < 1000 || sampleRate > 384000 || channels < 1
        || channels > 8)
        return 0;
    const QList<Source> list = sources();
    Lock lock(m_loop);
    if (!lock.canWait())
        return 0;
    QByteArray device;
    for (const Source& s : list) {
        // A stream records from one source, so with several inputs on the last one in the list is
        // taken.
        if (m_onInputs.contains(s.name))
            device = s.name.toUtf8();
    }
    // The server converts to the requested rate and channels, so the callback gets 16-bit samples
    // in that format.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate),
                              static_cast<std::uint8_t>(channels)};
    auto recording = std::make_unique<Recording>();
    recording->engine = this;
    recording->callback = std::move(callback);
    recording->stream = pa_stream_new(m_context, "Lumora recording", &spec, nullptr);
    if (!recording->stream)
        return 0;
    pa_stream_set_state_callback(recording->stream, &PulseAudioEngine::recordState, recording.get());
    pa_stream_set_read_callback(recording->stream, &PulseAudioEngine::recordRead, recording.get());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // At 44100 Hz stereo, 20 ms are 882 frames of 4 bytes, or 3528 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordFragment, &spec));
    // A null device means the server's default source.
    if (pa_stream_connect_record(recording->stream, device.isEmpty() ? nullptr : device.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0) {
        endRecording(*recording);
        return 0;
    }
    // Declared after lock, so its event is freed while the lock is still held.
    Deadline deadline(m_loop, m_context, kConnectTimeout);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(recording->stream);
        if (state == PA_STREAM_READY)
            break;
        // Until the stream is ready, a failure is reported by returning 0 and not through the
        // callback.
        if (!PA_STREAM_IS_GOOD(state) || deadline.passed) {
            endRecording(*recording);
            return 0;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    recording->started = true;
    const AudioHandle handle = mixer().reserveHandle();
    // From here the map owns the recording; its address, known to the stream's callbacks, stays
    // the same.
    m_recordings.emplace(handle, std::move(recording));
    return handle;
}

void PulseAudioEngine::recordState(pa_stream* stream, void* user)
{
    auto* r = static_cast<Recording*>(user);
    // Before started is set, recordStart itself looks at the state, woken by the signal below.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && r->started)
        r->engine->recordingLost(*r);
    pa_threaded_mainloop_signal(r->engine->m_loop, 0);
}

// The input of a running recording went away (its source, or the whole server): the recording ends, and
// its callback hears of it once.
void PulseAudioEngine::recordingLost(Recording& recording)
{
    // The server's loss and the stream's own failure can both arrive here; the flag lets the first
    // one through.
    if (recording.ended || !recording.stream)
        return;
    recording.ended = true;
    pa_stream_set_read_callback(recording.stream, nullptr, nullptr);
    pa_stream_set_state_callback(recording.stream, nullptr, nullptr);
    // Null with a size of 0 marks the loss, and the return value does not matter any more.
    recording.callback(nullptr, 0);
}

void PulseAudioEngine::endRecording(Recording& recording)
{
    // A second call does nothing, as the stream is null after the first.
    if (!recording.stream)
        return;
    // Removed before disconnecting, so that the ending is not taken for a loss.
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
    // An unknown handle gives false, which stop passes on to its caller.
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
