#include "neuralengine.h"

#include "common/folders.h"
#include "common/logging.h"
#include "common/pcmsink.h"
#include "common/resampler.h"
#include "speech/chinesetext.h"
#include "speech/espeakruntime.h"
#include "speech/mandarinreadings.h"
#include "speech/speechfilewriter.h"
#include "speech/speechtext.h"
#include "speech/texts.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"

#include <QDir>
#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

namespace lumora::speech {

namespace {

const QString kBackend = QStringLiteral("natural");
// espeak-ng's pinyin voice: it reads Lumora's syllables with their tones; its cmn voice would read the
// characters (as English letter names).
const QByteArray kPinyinVoice = QByteArrayLiteral("sit/cmn-Latn-pinyin");

bool endsSentence(QChar c)
{
    return c == u'\u3002' || c == u'\uFF01' || c == u'\uFF1F' || c == u'.' || c == u'!' || c == u'?' || c == u'\n';
}

/** The ASCII punctuation a Piper model knows for a clause's end; null for none. */
QChar clauseMark(QChar c)
{
    switch (c.unicode()) {
    case u',': case u'\uFF0C': case u'\u3001':
        return u',';
    case u'.': case u'\u3002':
        return u'.';
    case u'!': case u'\uFF01':
        return u'!';
    case u'?': case u'\uFF1F':
        return u'?';
    case u';': case u'\uFF1B':
        return u';';
    case u':': case u'\uFF1A':
        return u':';
    default:
        return {};
    }
}

/** text cut after each sentence end; empty pieces left out. */
QStringList sentencesOf(const QString& text)
{
    QStringList result;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!endsSentence(text.at(i)))
            continue;
        // A full stop between digits ("3.5") or letters ("a.m.") is no sentence end.
        if (text.at(i) == u'.' && i + 1 < text.size() && !text.at(i + 1).isSpace())
            continue;
        const QString piece = text.mid(begin, i + 1 - begin);
        if (!piece.trimmed().isEmpty())
            result.append(piece);
        begin = i + 1;
    }
    if (begin < text.size() && !text.mid(begin).trimmed().isEmpty())
        result.append(text.mid(begin));
    return result;
}

/** The text of markup without its tags; nothing when it is not well-formed. */
std::optional<QString> markupText(const QString& markup)
{
    const std::optional<QString> wellFormed = wellFormedMarkup(markup);
    if (!wellFormed)
        return std::nullopt;
    QXmlStreamReader reader(QStringLiteral("<lumora-fragment>") + *wellFormed + QStringLiteral("</lumora-fragment>"));
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    if (reader.hasError())
        return std::nullopt;
    return text;
}

QString languageLabel(const PiperVoice& voice)
{
    if (voice.chinese())
        return QStringLiteral("Mandarin");
    if (voice.language == u"en-US")
        return QStringLiteral("English (US)");
    if (voice.language == u"en-GB")
        return QStringLiteral("English (GB)");
    return voice.language.isEmpty() ? voice.family : voice.language;
}

} // namespace

QStringList naturalVoiceFolders()
{
    QStringList result{QDir(folders::dataFolder()).filePath(QStringLiteral("models"))};
    const SettingsFile settings;
    const QString chosen = settings.readText(QString(keys::ModelFolder.section), QString(keys::ModelFolder.key));
    if (!chosen.isEmpty() && !result.contains(chosen))
        result.append(chosen);
    return result;
}

namespace {
std::mutex g_problemMutex;
QString g_problem;
} // namespace

QString naturalVoiceProblem()
{
    std::lock_guard lock(g_problemMutex);
    return g_problem;
}

void setNaturalVoiceProblem(const QString& problem)
{
    std::lock_guard lock(g_problemMutex);
    g_problem = problem;
}

QString naturalVoiceDescription(const PiperVoice& voice)
{
    QString who = voice.dataset.isEmpty() ? voice.name : voice.dataset;
    return QStringLiteral("Lumora Natural %1 %2").arg(languageLabel(voice), who);
}

float NeuralEngine::lengthScale(float modelScale, int rate)
{
    return static_cast<float>(modelScale / std::pow(3.0, clampRate(rate) / 10.0));
}

NaturalFrontEnd::NaturalFrontEnd(QList<PiperVoice> voices) : m_voices(std::move(voices))
{
    for (qsizetype i = 0; i < m_voices.size(); ++i) {
        if (m_voices.at(i).family == QLatin1String("en")) {
            m_english = static_cast<int>(i);
            break;
        }
    }
}

QString NaturalFrontEnd::ipaOf(const QString& text, const PiperVoice& model) const
{
    const QByteArray espeakVoice = model.chinese()                ? kPinyinVoice
                                   : model.espeakVoice.isEmpty() ? QByteArrayLiteral("en-us")
                                                                 : model.espeakVoice.toUtf8();
    EspeakRuntime& espeak = EspeakRuntime::instance();
    QStringList parts;
    qsizetype begin = 0;
    // Clause by clause, so that each keeps its punctuation: the models pause and intone by it.
    auto clause = [&](qsizetype end, QChar mark) {
        const QString piece = text.mid(begin, end - begin).trimmed();
        begin = end + 1;
        if (piece.isEmpty())
            return;
        // Queued as speech is, so that it goes between the sentence groups of an espeak-ng export under way
        // instead of waiting for its end; its owner is never purged.
        static const char kNeverPurged = 0;
        QStringList clauses;
        auto job = std::make_shared<EspeakJob>();
        job->owner = &kNeverPurged;
        job->purgeable = true;
        job->work = [&](EspeakJob&) { clauses = espeak.ipaClauses(espeakVoice, piece); };
        espeak.post(job);
        espeak.wait(job);
        QString ipa = piperPhonemes(clauses.join(QLatin1Char(' ')));
        if (ipa.isEmpty())
            return;
        if (!mark.isNull() && model.ids.contains(mark.unicode()))
            ipa += mark;
        parts.append(ipa);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar mark = clauseMark(text.at(i));
        if (mark.isNull())
            continue;
        // An ASCII mark inside a word or number ("9:30", "1,000", "3.5") ends no clause.
        if (text.at(i).unicode() < 0x80 && i + 1 < text.size() && !text.at(i + 1).isSpace())
            continue;
        clause(i, mark);
    }
    clause(text.size(), QChar());
    return parts.join(QLatin1Char(' '));
}

void NaturalFrontEnd::add(QList<NaturalUtterance>& result, int index, const QString& spoken) const
{
    const PiperVoice& model = m_voices.at(index);
    NaturalUtterance utterance;
    utterance.voice = index;
    utterance.text = spoken.trimmed();
    utterance.phonemes = ipaOf(spoken, model);
    if (utterance.phonemes.isEmpty())
        return;
    PiperVoice::Ids ids = model.phonemeIds(utterance.phonemes);
    utterance.ids = std::move(ids.ids);
    utterance.missing = ids.missing;
    if (!ids.missing.isEmpty()) {
        // Said once per model and symbol: a model whose map lacks what espeak-ng writes says less than it should.
        static std::mutex mutex;
        static QSet<QString> told;
        std::lock_guard lock(mutex);
        for (QChar symbol : ids.missing) {
            if (told.contains(model.name + symbol))
                continue;
            told.insert(model.name + symbol);
            qCWarning(lcSpeech).noquote() << "the natural voice" << model.name << "has no id for the phoneme" << symbol
                                          << "(left out)";
        }
    }
    result.append(std::move(utterance));
}

QList<NaturalUtterance> NaturalFrontEnd::utterances(const QString& input, int index, bool markup) const
{
    QList<NaturalUtterance> result;
    if (index < 0 || index >= m_voices.size() || input.isEmpty())
        return result;
    QString text = input;
    if (markup) {
        if (const std::optional<QString> plain = markupText(input))
            text = *plain;
    }
    const PiperVoice& model = m_voices.at(index);
    if (!model.chinese()) {
        for (const QString& sentence : sentencesOf(text))
            add(result, index, sentence);
        return result;
    }
    const QString normalized = normalizeChinese(text, ChineseVariant::Mandarin);
    for (const QString& sentence : sentencesOf(normalized)) {
        for (const TextRun& run : splitLatinRuns(sentence)) {
            if (run.latin)
                add(result, m_english >= 0 ? m_english : index, run.text);
            else
                add(result, index, MandarinReadings::instance().toPinyin(run.text));
        }
    }
    return result;
}

struct Loaded {
    PiperVoice piper;
    VoiceInfo info;
    std::unique_ptr<VitsSession> session;
};

/** One text to speak on the engine's thread. */
struct NeuralJob {
    QList<NaturalUtterance> utterances;
    int rate = 0;
    int volume = 100;
    std::atomic<bool> cancelled{false};
    bool finished = false;
    bool ok = true;
    QString error;
};
using NeuralJobPtr = std::shared_ptr<NeuralJob>;

struct NeuralEngine::Private {
    PcmSink* sink = nullptr;
    std::vector<Loaded> voices;
    std::unique_ptr<NaturalFrontEnd> frontEnd;

    mutable std::mutex mutex; // settings, the queue, the last error
    std::condition_variable changed;
    int voice = 0;
    int rate = 0;
    int volume = 100;
    QString lastError;
    std::deque<NeuralJobPtr> queue;
    NeuralJobPtr running;
    bool stopping = false;
    std::thread thread;

    std::mutex sinkLock; // orders the writes of the engine's thread against a purge's flush
    std::atomic<std::uint64_t> purges{0};
    bool sinkOpen = false; // on the engine's thread only

    void setError(const QString& error)
    {
        std::lock_guard lock(mutex);
        lastError = error;
    }

    QList<NaturalUtterance> utterances(const QString& text, SpeakOptions options, int index) const
    {
        return frontEnd ? frontEnd->utterances(text, index, options.markup) : QList<NaturalUtterance>();
    }

    /**
     * The sound of utterance at rate and volume, at kSampleRate, as s16; false with the reason in error (empty
     * when owner's runs were cancelled).
     */
    bool synthesize(const NaturalUtterance& utterance, int speechRate, int level, std::vector<std::int16_t>& out,
                    QString* error, const void* owner)
    {
        out.clear();
        Loaded& loaded = voices.at(static_cast<std::size_t>(utterance.voice));
        VitsSession::Scales scales = loaded.piper.scales;
        scales.length = lengthScale(scales.length, speechRate);
        std::vector<float> sound;
        if (!loaded.session->run(utterance.ids, scales, 0, sound, error, owner))
            return false;
        if (loaded.piper.sampleRate != kSampleRate) {
            std::unique_ptr<Resampler> resampler = Resampler::create(
                loaded.piper.sampleRate, kSampleRate, 1, Resampler::Input::Float, Resampler::Quality::Medium, error);
            std::vector<float> resampled, tail;
            if (!resampler || !resampler->process(sound.data(), sound.size(), resampled, error)
                || !resampler->flush(tail, error))
                return false;
            resampled.insert(resampled.end(), tail.begin(), tail.end());
            sound = std::move(resampled);
        }
        const float gain = static_cast<float>(clampVolume(level)) / 100.0f * 32767.0f;
        out.resize(sound.size());
        std::transform(sound.begin(), sound.end(), out.begin(), [gain](float s) {
            return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * gain));
        });
        return true;
    }

    void runJob(NeuralJob& job)
    {
        if (!sink) {
            job.ok = false;
            job.error = speechtexts::noSoundOutputConnected();
            return;
        }
        if (!sinkOpen) {
            sinkOpen = sink->open(kSampleRate, 1);
            if (!sinkOpen) {
                job.ok = false;
                job.error = sink->failure().isEmpty() ? speechtexts::noSoundOutput() : sink->failure();
                return;
            }
        }
        std::vector<std::int16_t> frames;
        for (const NaturalUtterance& utterance : job.utterances) {
            if (job.cancelled)
                return;
            QString why;
            if (!synthesize(utterance, job.rate, job.volume, frames, &why, &job)) {
                if (!why.isEmpty() && !job.cancelled) {
                    job.ok = false;
                    job.error = speechtexts::synthesisFailed(why);
                }
                return;
            }
            std::lock_guard guard(sinkLock);
            // Checked under the lock a purge takes before it flushes: nothing of a purged text lands after the flush.
            if (job.cancelled)
                return;
            sink->write(frames.data(), frames.size());
        }
    }

    void loop()
    {
        for (;;) {
            NeuralJobPtr job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return;
                job = queue.front();
                queue.pop_front();
                running = job;
            }
            runJob(*job);
            if (!job->ok)
                setError(job->error);
            {
                std::lock_guard lock(mutex);
                job->finished = true;
                running.reset();
            }
            changed.notify_all();
        }
    }

    NeuralJobPtr makeJob(const QString& text, SpeakOptions options)
    {
        int index, speechRate, level;
        {
            std::lock_guard lock(mutex);
            index = voice;
            speechRate = rate;
            level = volume;
        }
        auto job = std::make_shared<NeuralJob>();
        job->utterances = utterances(text, options, index);
        job->rate = speechRate;
        job->volume = level;
        return job;
    }

    void post(const NeuralJobPtr& job)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(job);
        }
        changed.notify_all();
    }

    /** Discards what is queued or sounding and queues job (if any), as one step. */
    std::uint64_t purgeAndPost(const NeuralJobPtr& job)
    {
        std::lock_guard guard(sinkLock);
        const std::uint64_t purge = ++purges;
        {
            std::lock_guard lock(mutex);
            for (const NeuralJobPtr& queued : queue) {
                queued->cancelled = true;
                queued->finished = true;
            }
            queue.clear();
            if (running) {
                running->cancelled = true;
                for (Loaded& loaded : voices)
                    loaded.session->cancel(running.get());
            }
        }
        changed.notify_all();
        if (sink)
            sink->flush();
        if (job)
            post(job);
        return purge;
    }

    void wait(const NeuralJobPtr& job)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return job->finished; });
    }

    void waitIdle()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return queue.empty() && !running; });
    }
};

NeuralEngine::NeuralEngine() : d(std::make_shared<Private>()) {}

std::unique_ptr<NeuralEngine> NeuralEngine::create(PcmSink* sink, const QStringList& folders, QString* message,
                                                   const RuntimeProvider& runtime, int threads)
{
    if (message)
        message->clear();
    QStringList problems;
    QList<PiperVoice> found = findPiperVoices(folders, &problems);
    for (const QString& problem : problems)
        qCWarning(lcSpeech).noquote() << problem;
    if (found.isEmpty())
        return nullptr;
    QString why;
    const std::shared_ptr<OnnxRuntime> onnx = runtime ? runtime(&why) : OnnxRuntime::shared(&why);
    if (!onnx) {
        const QString text = speechtexts::naturalVoicesRemoved(why.isEmpty() ? speechtexts::runtimeMissing() : why);
        qCWarning(lcSpeech).noquote() << text;
        if (message)
            *message = text;
        return nullptr;
    }
    // The processors this process may use (Qt counts its affinity), at most four: a sentence's run gains little
    // from more.
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    std::unique_ptr<NeuralEngine> engine(new NeuralEngine);
    Private& p = *engine->d;
    p.sink = sink;
    QStringList failures;
    for (PiperVoice& voice : found) {
        QString failure;
        std::unique_ptr<VitsSession> session = VitsSession::open(onnx, voice.modelPath, threads, &failure);
        if (!session) {
            failures.append(failure);
            continue;
        }
        VoiceInfo info{naturalVoiceDescription(voice), voice.chinese() ? QStringLiteral("cmn") : voice.language,
                       QString(), kBackend, voice.name};
        p.voices.push_back({std::move(voice), info, std::move(session)});
    }
    if (!failures.isEmpty()) {
        const QString text = speechtexts::naturalVoicesRemoved(failures.join(QLatin1Char('\n')));
        qCWarning(lcSpeech).noquote() << text;
        if (message)
            *message = text;
    }
    if (p.voices.empty())
        return nullptr;
    QList<PiperVoice> loaded;
    for (const Loaded& voice : p.voices)
        loaded.append(voice.piper);
    p.frontEnd = std::make_unique<NaturalFrontEnd>(loaded);
    p.thread = std::thread([&p] { p.loop(); });
    return engine;
}

NeuralEngine::~NeuralEngine()
{
    d->purgeAndPost(nullptr);
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    if (d->thread.joinable())
        d->thread.join();
}

QList<VoiceInfo> NeuralEngine::voices() const
{
    QList<VoiceInfo> result;
    for (const Loaded& loaded : d->voices)
        result.append(loaded.info);
    return result;
}

bool NeuralEngine::selectVoice(int index)
{
    if (index < 0 || index >= static_cast<int>(d->voices.size()))
        return false;
    std::lock_guard lock(d->mutex);
    d->voice = index;
    return true;
}

int NeuralEngine::currentVoice() const
{
    std::lock_guard lock(d->mutex);
    return d->voice;
}

void NeuralEngine::setRate(int rate)
{
    std::lock_guard lock(d->mutex);
    d->rate = clampRate(rate);
}

int NeuralEngine::rate() const
{
    std::lock_guard lock(d->mutex);
    return d->rate;
}

void NeuralEngine::setVolume(int volume)
{
    std::lock_guard lock(d->mutex);
    d->volume = clampVolume(volume);
}

int NeuralEngine::volume() const
{
    std::lock_guard lock(d->mutex);
    return d->volume;
}

void NeuralEngine::speakAsync(const QString& text, SpeakOptions options)
{
    if (text.isEmpty())
        return;
    d->post(d->makeJob(text, options));
}

bool NeuralEngine::speakPurge(const QString& text, SpeakOptions options)
{
    const NeuralJobPtr job = text.isEmpty() ? nullptr : d->makeJob(text, options);
    const std::uint64_t purge = d->purgeAndPost(job);
    if (!job)
        return true;
    d->wait(job);
    if (job->cancelled || !job->ok || d->purges != purge)
        return false;
    const bool played = d->sink->drain();
    if (d->purges != purge)
        return false;
    if (!played) {
        const QString why = d->sink->failure();
        d->setError(why.isEmpty() ? speechtexts::speechNotPlayedToItsEnd() : why);
    }
    return played;
}

void NeuralEngine::waitUntilDone()
{
    d->waitIdle();
    if (d->sink)
        d->sink->drain();
}

bool NeuralEngine::speakToFile(const QString& text, const AudioFormat& format, const QString& path,
                               SpeakOptions options, const std::function<bool(double)>& progress, QString* error)
{
    QString failure;
    if (!speakIntoFile(path, format, &failure, [&](SpeechStream& stream, QString* why) {
            return speakToStream(text, stream, options, progress, why);
        })) {
        d->setError(failure);
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool NeuralEngine::speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options,
                                 const std::function<bool(double)>& progress, QString* error)
{
    auto failWith = [&](const QString& message) {
        d->setError(message);
        if (error)
            *error = message;
        return false;
    };
    int index, speechRate, level;
    {
        std::lock_guard lock(d->mutex);
        index = d->voice;
        speechRate = d->rate;
        level = d->volume;
    }
    QString failure;
    if (!stream.begin(kSampleRate, &failure))
        return failWith(failure);
    // Made here, on the caller's thread, with the engine's sessions (a run may come from any thread), so that
    // an export neither waits for nor holds up the speech of the engine's thread.
    const QList<NaturalUtterance> all = d->utterances(text, options, index);
    if (progress && !progress(0.0))
        return failWith(speechtexts::exportCancelled());
    std::vector<std::int16_t> frames;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!d->synthesize(all.at(i), speechRate, level, frames, &failure, &stream))
            return failWith(speechtexts::synthesisFailed(failure));
        if (!stream.write(frames.data(), frames.size(), &failure))
            return failWith(failure);
        if (progress && !progress(static_cast<double>(i + 1) / static_cast<double>(all.size())))
            return failWith(speechtexts::exportCancelled());
    }
    if (all.isEmpty() && progress && !progress(1.0))
        return failWith(speechtexts::exportCancelled());
    return true;
}

void NeuralEngine::reset()
{
    d->purgeAndPost(nullptr);
    std::lock_guard lock(d->mutex);
    d->voice = 0;
    d->rate = 0;
    d->volume = 100;
}

QString NeuralEngine::lastError() const
{
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

int NeuralEngine::outputLatencyMs() const
{
    return d->sink ? d->sink->latencyMs() : 0;
}

QList<SpokenRun> NeuralEngine::spokenRuns(const QString& text) const
{
    QList<SpokenRun> result;
    for (const NaturalUtterance& utterance : utterances(text, currentVoice())) {
        SpokenRun run{QStringLiteral("piper/") + d->voices.at(static_cast<std::size_t>(utterance.voice)).piper.name,
                      utterance.phonemes, {}};
        for (std::int64_t id : utterance.ids)
            run.ids.append(id);
        result.append(run);
    }
    return result;
}

const PiperVoice& NeuralEngine::piperVoice(int index) const
{
    return d->voices.at(static_cast<std::size_t>(index)).piper;
}

QList<NaturalUtterance> NeuralEngine::utterances(const QString& text, int index) const
{
    return d->utterances(text, {}, index);
}

} // namespace lumora::speech
