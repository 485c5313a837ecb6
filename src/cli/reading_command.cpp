// plan and read: the reading worker over the text of FILE, as a reading from the caret at its start.
#include "app/session.h"
#include "cli/handlers.h"
#include "cli/jsonline.h"
#include "cli/planengine.h"
#include "cli/texts.h"
#include "common/clock.h"
#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "reading/tts.h"
#include "voices/voicecatalogue.h"

#include <algorithm>
#include <atomic>
#include <csignal>

namespace lumora::cli {
namespace {

// The stop request of the running reading, raised by Ctrl+C: the worker ends after its segment.
std::atomic<bool>* g_stop = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    if (g_stop)
        g_stop->store(true);
}

class PlanPrinter final : public ReadingObserver {
public:
    PlanPrinter(const Invocation& run, PlanEngine& engine, bool timing, bool phonemes)
        : m_run(run), m_engine(engine), m_timing(timing), m_phonemes(phonemes)
    {
    }

    void segmentRead(const SegmentReport& r) override
    {
        JsonLine line;
        line.add("start", r.start).add("length", r.length).add("text", r.text);
        if (r.error != SegmentError::None) {
            line.add("error", segmentErrorName(r.error));
            m_run.out(line.text());
            return;
        }
        if (r.spoken)
            line.add("spoken", *r.spoken);
        else
            line.addNull("spoken");
        line.add("markPauseMs", r.markPauseMs).add("pauseMs", r.pauseMs).add("rate", r.rate).add("voice", r.voice);
        if (!r.marksReadAsText.isEmpty()) {
            QStringList marks;
            for (const QString& mark : r.marksReadAsText)
                marks.append(jsonString(mark));
            line.addJson("marksReadAsText",
                         QStringLiteral("[") + marks.join(QStringLiteral(", ")) + QStringLiteral("]"));
        }
        if (m_phonemes) {
            QStringList runs;
            if (r.spoken) {
                for (const SpokenRun& run : m_engine.spokenRuns(*r.spoken)) {
                    JsonLine entry;
                    entry.add("voice", run.voice).add("phonemes", run.phonemes);
                    // A natural voice: the phoneme ids its model is given.
                    if (!run.ids.isEmpty()) {
                        QStringList ids;
                        for (qint64 id : run.ids)
                            ids.append(QString::number(id));
                        entry.addJson("ids", QStringLiteral("[") + ids.join(QStringLiteral(",")) + QStringLiteral("]"));
                    }
                    runs.append(entry.text());
                }
            }
            line.addJson("phonemes", QStringLiteral("[") + runs.join(QStringLiteral(", ")) + QStringLiteral("]"));
        }
        if (m_timing) {
            const std::optional<double> seconds = r.spoken ? m_engine.spokenSeconds(*r.spoken) : 0.0;
            if (seconds) {
                line.addSeconds("seconds", *seconds);
                m_total += *seconds;
            } else {
                line.addNull("seconds");
            }
            m_total += double(qint64(r.markPauseMs) + qint64(r.pauseMs)) / 1000.0;
        }
        m_run.out(line.text());
    }

    void readingEnded() override
    {
        if (m_timing)
            m_run.out(JsonLine().addSeconds("totalSeconds", m_total).text());
    }

private:
    const Invocation& m_run;
    PlanEngine& m_engine;
    bool m_timing;
    bool m_phonemes;
    double m_total = 0;
};

class ReadReporter final : public ReadingObserver {
public:
    void segmentRead(const SegmentReport& r) override
    {
        if (r.error == SegmentError::Speech)
            m_speechFailed = true;
    }
    bool speechFailed() const { return m_speechFailed; }

private:
    bool m_speechFailed = false;
};

int readFile(Invocation& run, bool aloud)
{
    QString text;
    if (const auto failed = readInput(run, run.args().operands().first(), &text))
        return *failed;

    // One session as the window's: the data folder, the settings, the database, the engines, the voices
    // and the reading settings. The sound output is needed only to read aloud.
    Session session(SessionServices{.soundOutput = aloud ? SoundOutput::Device : SoundOutput::None});
    session.createEngines();
    QString error;
    if (aloud && session.startAudio(false, &error) == AudioStart::NoOutput)
        return run.fail(Fault::Sound, clitexts::noSoundOutput(error));
    session.loadVoices();
    if (const auto failed = openData(session, run))
        return *failed;
    int voice = 0;
    if (const auto failed = chooseVoice(session, run, &voice))
        return *failed;
    SettingsFile& settings = session.settings();
    const int rate = run.args().integer("--rate").value_or(
        std::clamp(settings.readInt(keys::Rate), keys::Rate.minValue, keys::Rate.maxValue));
    const int volume =
        run.args()
            .integer("--volume")
            .value_or(std::clamp(settings.readInt(keys::Volume), keys::Volume.minValue, keys::Volume.maxValue));

    session.loadReadingSettings();
    VoiceCatalogue& catalogue = session.voices();
    SpeechEngine* speech = session.speech();
    PlanEngine planEngine(*speech);
    PlanClock planClock(run.args().time("--now"));
    SpeechEngine& engine = aloud ? *speech : static_cast<SpeechEngine&>(planEngine);

    // As a reading command does: the voice of the voice box, the rate and volume of the sliders.
    catalogue.setCurrentIndex(voice);
    engine.selectVoice(voice);
    engine.setRate(rate);
    engine.setVolume(volume);

    TextReadingView view(text);
    view.setCaret(0);
    ReadingState& state = session.readingState();
    state.readMode = ReadMode::Caret;
    state.singleReading = true;
    const ReadingTicket ticket = state.beginWorker();

    PlanPrinter printer(run, planEngine, run.args().has("--timing"), run.args().has("--phonemes"));
    ReadReporter reporter;
    TtsContext context;
    context.engine = &engine;
    context.view = &view;
    context.state = &state;
    context.config = &session.readingConfig();
    context.voices = &catalogue;
    context.clock = aloud ? static_cast<Clock*>(&SystemClock::instance()) : &planClock;
    context.observer = aloud ? static_cast<ReadingObserver*>(&reporter) : &printer;

    g_stop = ticket.stop.get();
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    Tts(context, ticket).Execute();
    g_stop = nullptr;

    if (reporter.speechFailed())
        return run.fail(Fault::Sound, clitexts::speechNotPlayed(speech->lastError()));
    return kExitDone;
}

} // namespace

int runPlan(Invocation& run) { return readFile(run, false); }

int runRead(Invocation& run) { return readFile(run, true); }

} // namespace lumora::cli
