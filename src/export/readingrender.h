#pragma once

#include "reading/pausedata.h"
#include "reading/tts.h"
#include "speech/speechengine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumora {

class PcmSink;
class SoundWriter;

/** The background music under a rendering: the music player's files, its order and volumes. */
struct RenderMusic {
    QStringList files;      ///< the files in list order (the music folder's, or one file); empty: no music
    int playOrder = 0;      ///< 0 in list order, 1 at random (from a fixed seed, so that a rendering repeats)
    int musicVolume = 40;   ///< bj_v
    int readingVolume = 10; ///< bj_v1, never above bj_v
    bool enabled() const { return !files.isEmpty(); }
};

/** What a rendering as read takes beside the text. */
struct RenderRequest {
    QString text;
    int voiceIndex = 0;
    int rate = 0;
    int volume = 100;
    ReadingSettings reading; ///< the pause table, the "※" delay, the date type and the role voices
    QDateTime now;           ///< the time the date placeholder says; invalid: the time the rendering starts
    RenderMusic music;
};

/** One segment as it lies in the rendered sound, in seconds from the start. */
struct RenderedSegment {
    SegmentReport report;
    double start = 0;       ///< where its "※" wait begins (the end of the segment before)
    double speechStart = 0; ///< where its speech begins
    double speechEnd = 0;   ///< where its speech ends and its pause begins
    double end = 0;         ///< where its pause ends
};

/** How a rendering ended. */
struct RenderResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    std::vector<RenderedSegment> segments;
    double seconds = 0;        ///< the length of the whole sound, the music's tail included
    double readingSeconds = 0; ///< where the reading ended (and the music's tail began)
};

/**
 * The reading as it is heard, rendered offline: the reading worker itself reads the text from its start (its
 * segments, marks, roles, rates, "※" and punctuation pauses, exactly as a reading aloud), with a speech engine
 * whose sound goes into the rendering instead of the loudspeakers and a clock whose waits become silence of
 * their length. With music, the music player's files play under it in Lumora's mixer, turned down by the
 * player's ducking rule while the reading runs and back up after it, and faded out over a short tail once the
 * reading has ended. Runs as fast as speech is synthesized; the result depends only on the request.
 */
class ReadingRenderer {
public:
    /** How long the music goes on after the reading, fading out. */
    static constexpr int kTailMs = 1500;

    /** Makes the speech engine of a rendering, sending its sound to sink. */
    using EngineFactory = std::function<std::unique_ptr<SpeechEngine>(PcmSink* sink)>;
    /** The embedded voices, the only ones that give their sound back. */
    static EngineFactory embeddedVoices();

    explicit ReadingRenderer(EngineFactory engines = embeddedVoices());

    /**
     * Renders request into writer, which this opens with wavPath and mp3Path (empty: no MP3) in format. progress
     * gets the fraction of the text read (on a thread of the rendering); cancel is polled and ends the rendering
     * after the segment being synthesized. The writer is finished on success and abandoned otherwise.
     */
    RenderResult render(const RenderRequest& request, SoundWriter& writer, const QString& wavPath,
                        const QString& mp3Path, const AudioFormat& format, const std::atomic<bool>& cancel,
                        const std::function<void(double)>& progress = {});

private:
    EngineFactory m_engines;
};

} // namespace lumora
