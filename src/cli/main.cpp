// lumora-cli: the reading engine from the command line, with the data folder's settings and database.
#include "app/session.h"
#include "settings/settingsfile.h"
#include "cli/clioptions.h"
#include "cli/documentinput.h"
#include "cli/drafts_command.h"
#include "cli/help.h"
#include "cli/export_command.h"
#include "cli/jsonline.h"
#include "cli/planengine.h"
#include "cli/remote_command.h"
#include "cli/schedule_command.h"
#include "cli/texts.h"
#include "common/clock.h"
#include "common/folders.h"
#include "common/text.h"
#include "reading/pausedata.h"
#include "reading/readingstate.h"
#include "reading/readingview.h"
#include "reading/texts.h"
#include "reading/tts.h"
#include "storage/datamodule.h"
#include "voices/voicecatalogue.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace lumora::cli {
namespace {

constexpr int kBadArguments = 2;
constexpr int kFailed = 1;

void writeLine(std::FILE* to, const QString& line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

int fail(int status, const QString& message)
{
    writeLine(stderr, QStringLiteral("lumora-cli: ") + message);
    return status;
}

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
    PlanPrinter(PlanEngine& engine, bool timing, bool phonemes) : m_engine(engine), m_timing(timing), m_phonemes(phonemes) {}

    void segmentRead(const SegmentReport& r) override
    {
        JsonLine line;
        line.add("start", r.start).add("length", r.length).add("text", r.text);
        if (r.error != SegmentError::None) {
            line.add("error", segmentErrorName(r.error));
            writeLine(stdout, line.text());
            return;
        }
        if (r.spoken)
            line.add("spoken", *r.spoken);
        else
            line.addNull("spoken");
        line.add("markPauseMs", r.markPauseMs).add("pauseMs", r.pauseMs).add("rate", r.rate).add("voice", r.voice);
        if (m_phonemes) {
            QStringList runs;
            if (r.spoken) {
                for (const SpokenRun& run : m_engine.spokenRuns(*r.spoken))
                    runs.append(JsonLine().add("voice", run.voice).add("phonemes", run.phonemes).text());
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
        writeLine(stdout, line.text());
    }

    void readingEnded() override
    {
        if (m_timing)
            writeLine(stdout, JsonLine().addSeconds("totalSeconds", m_total).text());
    }

private:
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

int run(const QStringList& args)
{
    QString error;
    const std::optional<Options> parsed = parseOptions(args, &error);
    if (!parsed)
        return fail(kBadArguments, error);
    const Options& options = *parsed;

    QString text;
    if (options.command != Command::Voices && !readDocumentInput(options.file, &text, &error))
        return fail(kBadArguments, error);

    // One session as the window's: the data folder, the settings, the database, the engines, the voices
    // and the reading settings. The sound output is needed only to read aloud.
    const bool reading = options.command == Command::Read;
    Session session(SessionServices{.soundOutput = reading ? SoundOutput::Device : SoundOutput::None});
    session.createEngines();
    if (reading && session.startAudio(false, &error) == AudioStart::NoOutput)
        return fail(kFailed, clitexts::noSoundOutput(error));
    session.loadVoices();
    VoiceCatalogue& catalogue = session.voices();
    SpeechEngine* speech = session.speech();

    if (options.command == Command::Voices) {
        for (int i = 0; i < catalogue.count(); ++i)
            writeLine(stdout, QStringLiteral("%1\t%2\t%3").arg(i).arg(catalogue.description(i), catalogue.entry(i)));
        return 0;
    }

    session.prepareDataFolder();
    if (!session.openDatabase())
        return fail(kBadArguments, TDM::connectionFailedText() + QStringLiteral(" ") + session.databaseError());
    SettingsFile& settings = session.settings();

    const int voice = options.voice ? *options.voice : catalogue.restoredIndex(settings);
    if (voice < 0 || voice >= catalogue.count())
        return fail(kBadArguments, readingtexts::noVoice());
    const int rate = options.rate ? *options.rate : std::clamp(settings.readInt(keys::Rate), -10, 15);
    const int volume = options.volume ? *options.volume : std::clamp(settings.readInt(keys::Volume), 0, 100);

    session.loadReadingSettings();
    ReadingConfig& config = session.readingConfig();

    PlanEngine planEngine(*speech);
    PlanClock planClock(options.now);
    const bool planning = options.command == Command::Plan;
    SpeechEngine& engine = planning ? static_cast<SpeechEngine&>(planEngine) : *speech;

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

    PlanPrinter printer(planEngine, options.timing, options.phonemes);
    ReadReporter reporter;
    TtsContext context;
    context.engine = &engine;
    context.view = &view;
    context.state = &state;
    context.config = &config;
    context.voices = &catalogue;
    context.clock = planning ? static_cast<Clock*>(&planClock) : &SystemClock::instance();
    context.observer = planning ? static_cast<ReadingObserver*>(&printer) : &reporter;

    g_stop = ticket.stop.get();
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    Tts(context, ticket).Execute();
    g_stop = nullptr;

    if (reporter.speechFailed())
        return fail(kFailed, clitexts::speechNotPlayed(speech->lastError()));
    return 0;
}

} // namespace

void writeHelp(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

int runText(const QStringList& args)
{
    if (args.size() != 1)
        return fail(kBadArguments, clitexts::textNeedsFile() + commandUsage(QStringLiteral("text")));
    QString text;
    QString error;
    if (!readDocumentInput(args.first(), &text, &error))
        return fail(kFailed, error);
    writeLine(stdout, text);
    return 0;
}

} // namespace lumora::cli

int main(int argc, char** argv)
{
    using namespace lumora::cli;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-cli"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty() && (args.first() == u"--help" || args.first() == u"-h")) {
        writeHelp(programHelp());
        return kExitDone;
    }
    if (!args.isEmpty() && args.first() == u"--version") {
        writeHelp(versionText() + u'\n');
        return kExitDone;
    }
    if (!args.isEmpty() && args.first() == u"drafts")
        return runDrafts(args.mid(1));
    if (!args.isEmpty() && args.first() == u"schedule")
        return runSchedule(args.mid(1));
    if (!args.isEmpty() && args.first() == u"remote")
        return runRemote(args.mid(1));
    if (args.size() > 1 && args.contains(QStringLiteral("--help"))) {
        const QString help = commandHelp(args.first());
        if (!help.isEmpty()) {
            writeHelp(help);
            return kExitDone;
        }
    }
    if (!args.isEmpty() && args.first() == u"text")
        return runText(args.mid(1));
    if (!args.isEmpty() && args.first() == u"export")
        return runExport(args.mid(1));
    return run(args);
}
