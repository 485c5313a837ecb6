#include "export/readingrender.h"

#include "audio/ducking.h"
#include "audio/mixer.h"
#include "audio/pcmsource.h"
#include "common/clock.h"
#include "common/pcmsink.h"
#include "export/soundwriter.h"
#include "export/texts.h"
#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "speech/speechengine.h"
#include "speech/speechengines.h"
#include "voices/voicecatalogue.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <random>
#include <deque>
#include <mutex>
#include <thread>

namespace lumora {

namespace {

// The rate of silence written before any speech told its own (a text that never speaks).
constexpr int kFallbackRate = 22050;

/** What the reading hands to the rendering, in order. */
struct RenderItem {
    enum class Kind { Speech, Silence, Segment, End };
    Kind kind = Kind::End;
    std::vector<std::int16_t> pcm; ///< Speech: mono frames at rate
    int rate = 0;                  ///< Speech: the engine's rate
    int ms = 0;                    ///< Silence: its length
    SegmentReport report;          ///< Segment: the segment just read, its speech and pause already handed over
};

/** A bounded queue from the reading's threads to the thread that writes the files. */
class RenderQueue {
public:
    static constexpr std::size_t kMaxItems = 64;

    void push(RenderItem item)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_cancelled || m_items.size() < kMaxItems; });
        if (m_cancelled)
            return;
        m_items.push_back(std::move(item));
        lock.unlock();
        m_changed.notify_all();
    }
    RenderItem pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_items.empty(); });
        RenderItem item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return item;
    }
    /** Drops what is queued and what comes, except the end the reading still sends. */
    void cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
            m_items.clear();
        }
        m_changed.notify_all();
    }
    /** The end: accepted even after cancel, so the writer always learns that the reading is over. */
    void pushEnd()
    {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(RenderItem{});
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RenderItem> m_items;
    bool m_cancelled = false;
};

/** The speech engine's sound output: into the rendering, at once, as fast as it comes. */
class RenderSink final : public PcmSink {
public:
    explicit RenderSink(RenderQueue& queue) : m_queue(queue) {}
    bool open(int sampleRate, int channels) override
    {
        m_rate = sampleRate;
        return channels == 1 && sampleRate > 0;
    }
    void write(const std::int16_t* samples, std::size_t frames) override
    {
        RenderItem item;
        item.kind = RenderItem::Kind::Speech;
        item.pcm.assign(samples, samples + frames);
        item.rate = m_rate;
        m_queue.push(std::move(item));
    }
    bool drain() override { return true; }
    void flush() override {}

private:
    RenderQueue& m_queue;
    std::atomic<int> m_rate{0};
};

/** The reading's clock: a wait takes no time and becomes silence of its length in the rendering. */
class RenderClock final : public Clock {
public:
    RenderClock(RenderQueue& queue, QDateTime start) : m_queue(queue), m_start(std::move(start)) {}
    QDateTime now() const override { return m_start.addMSecs(m_ticks.load()); }
    std::uint32_t ticks() const override { return m_ticks.load(); }
    void sleepMs(std::uint32_t ms) override
    {
        m_ticks += ms;
        RenderItem item;
        item.kind = RenderItem::Kind::Silence;
        item.ms = static_cast<int>(ms);
        m_queue.push(std::move(item));
    }

private:
    RenderQueue& m_queue;
    QDateTime m_start;
    std::atomic<std::uint32_t> m_ticks{0};
};

class RenderObserver final : public ReadingObserver {
public:
    RenderObserver(RenderQueue& queue, qsizetype textLength, const std::function<void(double)>& progress)
        : m_queue(queue), m_length(std::max<qsizetype>(textLength, 1)), m_progress(progress)
    {
    }
    void segmentRead(const SegmentReport& report) override
    {
        RenderItem item;
        item.kind = RenderItem::Kind::Segment;
        item.report = report;
        m_queue.push(std::move(item));
        if (m_progress)
            m_progress(std::min(1.0, static_cast<double>(report.start + report.length) / m_length));
    }
    void readingEnded() override { m_queue.pushEnd(); }

private:
    RenderQueue& m_queue;
    qsizetype m_length;
    std::function<void(double)> m_progress;
};

/**
 * The music under the voice in Lumora's mixer: the voice goes into the mixer's voice, the files play one after
 * another as streams, and every 20 ms of mixed sound the player's ducking rule steps the music's volume, with the
 * reading in progress until the reading has ended. The mix is rendered a little behind the voice written, so the
 * voice's resampler never runs dry in the middle of the reading.
 */
class MusicMix {
public:
    static constexpr int kTickFrames = Mixer::kSampleRate * Ducking::kTickMs / 1000;
    static constexpr std::int64_t kVoiceLeadFrames = 8192; // voice frames kept ahead of the mix

    MusicMix(const RenderMusic& music, SoundWriter& writer)
        : m_music(music), m_writer(writer), m_ducking(music.musicVolume, std::min(music.readingVolume, music.musicVolume)),
          m_random(20240305u)
    {
        m_buffer.resize(static_cast<std::size_t>(kTickFrames) * Mixer::kChannels);
    }

    bool open(int voiceRate, QString* error)
    {
        m_voiceRate = voiceRate;
        if (!m_mixer.voiceOpen(voiceRate, 1)) {
            *error = exporttexts::mixerRefusesRate(voiceRate);
            return false;
        }
        // As Play does: the music begins at the volume while reading.
        m_ducking.setVolume(m_ducking.readingVolume());
        m_index = m_music.playOrder == 1 ? randomIndex() : 0;
        startTrack();
        return true;
    }

    bool voice(const std::int16_t* frames, std::size_t count, QString* error)
    {
        m_mixer.voiceWrite(frames, count);
        m_voiceFrames += static_cast<std::int64_t>(count);
        return mixUpTo(outputFrame(m_voiceFrames - kVoiceLeadFrames), true, error);
    }

    /** The reading has ended: the rest of the voice, then the tail, the music rising and fading out. */
    bool finish(QString* error)
    {
        m_readingEnd = outputFrame(m_voiceFrames);
        const std::vector<std::int16_t> lead(static_cast<std::size_t>(kVoiceLeadFrames), 0);
        m_mixer.voiceWrite(lead.data(), lead.size());
        m_tailFrames = static_cast<std::int64_t>(Mixer::kSampleRate) * ReadingRenderer::kTailMs / 1000;
        return mixUpTo(m_readingEnd + m_tailFrames, false, error);
    }

    double readingSeconds() const { return static_cast<double>(m_readingEnd) / Mixer::kSampleRate; }
    double seconds() const { return static_cast<double>(m_mixed) / Mixer::kSampleRate; }

private:
    std::int64_t outputFrame(std::int64_t voiceFrame) const
    {
        return voiceFrame <= 0 ? 0
                               : static_cast<std::int64_t>(std::llround(static_cast<double>(voiceFrame) *
                                                                        Mixer::kSampleRate / m_voiceRate));
    }

    int randomIndex()
    {
        std::uniform_int_distribution<int> pick(0, static_cast<int>(m_music.files.size()) - 1);
        return pick(m_random);
    }

    // The next file that opens, from m_index on; none when not one of them opens.
    void startTrack()
    {
        if (m_stream) {
            m_mixer.removeStream(m_stream);
            m_stream = 0;
        }
        for (qsizetype tried = 0; tried < m_music.files.size() && !m_stream; ++tried) {
            if (std::unique_ptr<PcmSource> source = openFileSource(m_music.files.at(m_index)))
                m_stream = m_mixer.addStream(std::move(source));
            if (!m_stream)
                advance();
        }
        if (!m_stream)
            return;
        m_mixer.setGain(m_stream, Ducking::gain(m_ducking.volume()));
        m_mixer.play(m_stream, true);
    }

    void advance()
    {
        const int count = static_cast<int>(m_music.files.size());
        m_index = m_music.playOrder == 1 ? randomIndex() : (m_index + 1) % count;
    }

    bool mixUpTo(std::int64_t target, bool reading, QString* error)
    {
        while (m_mixed < target) {
            if (m_mixed % kTickFrames == 0) {
                const bool busy = reading || m_mixed < m_readingEnd;
                if (const std::optional<int> volume = m_ducking.tick(busy); volume && m_stream)
                    m_mixer.setGain(m_stream, Ducking::gain(*volume), Ducking::kTickMs);
            }
            const std::int64_t n = std::min(target - m_mixed, kTickFrames - m_mixed % kTickFrames);
            m_mixer.render(m_buffer.data(), static_cast<std::size_t>(n));
            if (m_tailFrames > 0 && m_mixed + n > m_readingEnd)
                fadeOut(n);
            if (!m_writer.write(m_buffer.data(), static_cast<std::size_t>(n), error))
                return false;
            m_mixed += n;
            if (m_stream) {
                const std::optional<Mixer::StreamInfo> info = m_mixer.info(m_stream);
                if (!info || info->state == Mixer::State::Ended) {
                    advance();
                    startTrack();
                }
            }
        }
        return true;
    }

    // Over the tail the mix goes linearly from its level down to nothing.
    void fadeOut(std::int64_t n)
    {
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t t = m_mixed + k - m_readingEnd;
            if (t < 0)
                continue;
            const float level = 1.0f - static_cast<float>(t) / static_cast<float>(m_tailFrames);
            for (int c = 0; c < Mixer::kChannels; ++c)
                m_buffer[static_cast<std::size_t>(k * Mixer::kChannels + c)] *= std::max(level, 0.0f);
        }
    }

    RenderMusic m_music;
    SoundWriter& m_writer;
    Mixer m_mixer;
    Ducking m_ducking;
    std::mt19937 m_random;
    std::vector<float> m_buffer;
    AudioHandle m_stream = 0;
    int m_index = 0;
    int m_voiceRate = 0;
    std::int64_t m_voiceFrames = 0;
    std::int64_t m_mixed = 0;
    std::int64_t m_readingEnd = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_tailFrames = 0;
};

/** The consumer side: sound into the writer, segments measured on the way. */
class RenderOutput {
public:
    RenderOutput(SoundWriter& writer, const QString& wavPath, const QString& mp3Path, const AudioFormat& format,
                 const RenderMusic& music)
        : m_writer(writer), m_wavPath(wavPath), m_mp3Path(mp3Path), m_format(format)
    {
        if (music.enabled())
            m_music = std::make_unique<MusicMix>(music, writer);
    }

    bool speech(const std::vector<std::int16_t>& pcm, int rate, QString* error)
    {
        if (!m_open && !open(rate, error))
            return false;
        if (!m_segmentSpoke) {
            m_segmentSpoke = true;
            m_speechStart = m_frames;
        }
        m_frames += static_cast<std::int64_t>(pcm.size());
        m_speechEnd = m_frames;
        return write(pcm.data(), pcm.size(), error);
    }

    bool silence(int ms, QString* error)
    {
        if (!m_open) {
            m_pendingMs += ms;
            return true;
        }
        const auto frames = static_cast<std::int64_t>(std::llround(static_cast<double>(ms) * m_rate / 1000.0));
        if (!m_segmentSpoke)
            m_markEnd = m_frames + frames;
        m_frames += frames;
        if (!m_music)
            return m_writer.writeSilence(static_cast<std::size_t>(frames), error);
        m_zeros.assign(static_cast<std::size_t>(frames), 0);
        return write(m_zeros.data(), m_zeros.size(), error);
    }

    void segment(const SegmentReport& report)
    {
        RenderedSegment s;
        s.report = report;
        s.start = seconds(m_segmentStart);
        const std::int64_t speechStart = m_segmentSpoke ? m_speechStart : std::max(m_markEnd, m_segmentStart);
        s.speechStart = seconds(speechStart);
        s.speechEnd = seconds(m_segmentSpoke ? m_speechEnd : speechStart);
        s.end = seconds(m_frames);
        m_segments.push_back(s);
        m_segmentStart = m_frames;
        m_markEnd = m_frames;
        m_segmentSpoke = false;
    }

    bool finish(QString* error)
    {
        if (!m_open && !open(kFallbackRate, error))
            return false;
        if (m_music && !m_music->finish(error))
            return false;
        return m_writer.finish(error);
    }

    std::vector<RenderedSegment> takeSegments() { return std::move(m_segments); }
    double totalSeconds() const { return m_music ? m_music->seconds() : seconds(m_frames); }
    double readingSeconds() const { return m_music ? m_music->readingSeconds() : seconds(m_frames); }

private:
    bool write(const std::int16_t* frames, std::size_t count, QString* error)
    {
        if (m_music)
            return m_music->voice(frames, count, error);
        m_float.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_float[i] = static_cast<float>(frames[i]) / 32768.0f;
        return m_writer.write(m_float.data(), count, error);
    }

    bool open(int rate, QString* error)
    {
        m_rate = rate;
        // With music the mixer's sound goes to the files; without, the voice's own.
        const bool opened = m_music ? m_writer.open(m_wavPath, m_mp3Path, m_format, Mixer::kSampleRate,
                                                    Mixer::kChannels, error) && m_music->open(rate, error)
                                    : m_writer.open(m_wavPath, m_mp3Path, m_format, rate, 1, error);
        if (!opened)
            return false;
        m_open = true;
        // Waits that came before the first speech: the rate is known now.
        const int pending = m_pendingMs;
        m_pendingMs = 0;
        return pending <= 0 || silence(pending, error);
    }
    double seconds(std::int64_t frames) const { return m_rate > 0 ? static_cast<double>(frames) / m_rate : 0.0; }

    SoundWriter& m_writer;
    QString m_wavPath;
    QString m_mp3Path;
    AudioFormat m_format;
    bool m_open = false;
    int m_rate = 0;
    int m_pendingMs = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_segmentStart = 0;
    std::int64_t m_markEnd = 0;
    std::int64_t m_speechStart = 0;
    std::int64_t m_speechEnd = 0;
    bool m_segmentSpoke = false;
    std::vector<float> m_float;
    std::vector<std::int16_t> m_zeros;
    std::vector<RenderedSegment> m_segments;
    std::unique_ptr<MusicMix> m_music;
};

} // namespace

ReadingRenderer::EngineFactory ReadingRenderer::embeddedVoices()
{
    return [](PcmSink* sink) { return createSpeechEngine(sink, false); };
}

ReadingRenderer::ReadingRenderer(EngineFactory engines) : m_engines(std::move(engines)) {}

RenderResult ReadingRenderer::render(const RenderRequest& request, SoundWriter& writer, const QString& wavPath,
                                     const QString& mp3Path, const AudioFormat& format,
                                     const std::atomic<bool>& cancel, const std::function<void(double)>& progress)
{
    RenderResult result;
    RenderQueue queue;
    RenderSink sink(queue);
    std::unique_ptr<SpeechEngine> engine = m_engines(&sink);
    VoiceCatalogue catalogue(engine->voices());
    if (request.voiceIndex < 0 || request.voiceIndex >= catalogue.count() || !engine->selectVoice(request.voiceIndex)) {
        result.error = exporttexts::voiceCannotExport();
        return result;
    }
    // As a reading command does: the voice of the voice box, the rate and volume of the sliders.
    catalogue.setCurrentIndex(request.voiceIndex);
    engine->setRate(request.rate);
    engine->setVolume(request.volume);

    TextReadingView view(request.text);
    view.setCaret(0);
    ReadingState state;
    state.readMode = ReadMode::Caret;
    state.singleReading = false;
    const ReadingTicket ticket = state.beginWorker();
    ReadingConfig config;
    config.set(request.reading);
    RenderClock clock(queue, request.now.isValid() ? request.now : QDateTime::currentDateTime());
    RenderObserver observer(queue, request.text.size(), progress);

    TtsContext context;
    context.engine = engine.get();
    context.view = &view;
    context.state = &state;
    context.config = &config;
    context.voices = &catalogue;
    context.clock = &clock;
    context.observer = &observer;
    std::thread reader([context, ticket] { Tts(context, ticket).Execute(); });

    RenderOutput output(writer, wavPath, mp3Path, format, request.music);
    QString failure;
    bool stopped = false;
    for (;;) {
        if (!stopped && (cancel.load() || !failure.isEmpty())) {
            // The reading ends after the segment it is in; what it still sends is dropped.
            stopped = true;
            ticket.stop->store(true);
            queue.cancel();
        }
        RenderItem item = queue.pop();
        if (item.kind == RenderItem::Kind::End)
            break;
        if (stopped)
            continue;
        switch (item.kind) {
        case RenderItem::Kind::Speech:
            output.speech(item.pcm, item.rate, &failure);
            break;
        case RenderItem::Kind::Silence:
            output.silence(item.ms, &failure);
            break;
        case RenderItem::Kind::Segment:
            if (item.report.error == SegmentError::Speech) {
                failure = engine->lastError().isEmpty() ? exporttexts::speechEngineFailed() : engine->lastError();
            }
            output.segment(item.report);
            break;
        case RenderItem::Kind::End:
            break;
        }
    }
    reader.join();

    if (cancel.load()) {
        writer.abandon();
        result.cancelled = true;
        return result;
    }
    if (failure.isEmpty())
        output.finish(&failure);
    if (!failure.isEmpty()) {
        writer.abandon();
        result.error = failure;
        return result;
    }
    result.ok = true;
    result.segments = output.takeSegments();
    result.seconds = output.totalSeconds();
    result.readingSeconds = output.readingSeconds();
    return result;
}

} // namespace lumora
