#include "espeakruntime.h"
#include "speech/texts.h"

#include <QDir>
#include <QTemporaryDir>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdlib>

namespace lumora::speech {

namespace {

// espeak-ng hands this much sound to each callback; short chunks keep an abort and the first sample
// of a purge prompt, and cost little at its speed.
constexpr int kChunkMs = 50;

// A plain pointer is enough: synthesize sets and clears it on the same thread on which espeak-ng
// calls back in synchronous mode.
SynthTarget* g_target = nullptr; // the target of the synthesis running on the espeak-ng thread

int synthCallback(short* wav, int count, espeak_EVENT* events)
{
    // espeak-ng also calls back with a null wav to mark the end of a synthesis; that is not sound
    // and must not reach the target.
    if (!wav || count <= 0 || !g_target)
        return 0;
    // The furthest event of the chunk counts: events at 4 and 9 give 9. Without events it stays 0,
    // which means unknown to the target.
    int position = 0;
    for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event)
        position = std::max(position, event->text_position);
    // Returning 1 makes espeak-ng stop this synthesis at once.
    return g_target->samples(wav, count, position) ? 0 : 1;
}

} // namespace

EspeakRuntime& EspeakRuntime::instance()
{
    // Never destroyed: the thread and espeak-ng stay to the end of the process.
    static EspeakRuntime* runtime = new EspeakRuntime;
    return *runtime;
}

EspeakRuntime::EspeakRuntime()
{
    // espeak-ng's sound library connects to the sound server even in synchronous mode; without a
    // runtime folder the client would look for one (and write) in the home folder.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Static so that the folder outlives this constructor; a local one would be deleted on
        // return while the variable still named it.
        static QTemporaryDir runtimeDir(QDir::tempPath() + QStringLiteral("/lumora-runtime-XXXXXX"));
        if (runtimeDir.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    // Lives on the constructor's stack and is captured by reference, which holds because the
    // constructor waits for it to become true and the thread does not touch it afterwards.
    bool ready = false;
    m_thread = std::thread([this, &ready] {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kChunkMs, nullptr, espeakINITIALIZE_DONT_EXIT);
        {
            // The sample rate and the error are written only here, before ready is set, so the
            // getters can read them without the lock once instance() has returned.
            std::lock_guard lock(m_mutex);
            if (rate > 0) {
                espeak_SetSynthCallback(&synthCallback);
                m_sampleRate = rate;
            } else {
                m_initError = speechtexts::espeakNotInitialised();
            }
            ready = true;
        }
        m_changed.notify_all();
        loop();
    });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return ready; });
}

void EspeakRuntime::loop()
{
    for (;;) {
        EspeakJobPtr job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty(); });
            job = m_queue.front();
            m_queue.pop_front();
            // Set under the same lock as the pop, so waitIdle cannot catch the job in neither
            // place.
            m_running = job;
        }
        // The mutex is free while work runs: other threads can post and purge, and work itself can
        // call yieldToSpeech, which locks it again.
        if (job->work)
            job->work(*job);
        {
            std::lock_guard lock(m_mutex);
            job->finished = true;
            m_running.reset();
        }
        m_changed.notify_all();
    }
}

void EspeakRuntime::post(const EspeakJobPtr& job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
    }
    m_changed.notify_all();
}

void EspeakRuntime::run(const std::function<void()>& work)
{
    auto job = std::make_shared<EspeakJob>();
    // Capturing work by reference is sound because run does not return before the job is done, and
    // a job that is not purgeable cannot be discarded. Calling run from the espeak-ng thread would
    // block forever, as the job could not start.
    job->work = [&work](EspeakJob&) { work(); };
    post(job);
    wait(job);
}

void EspeakRuntime::wait(const EspeakJobPtr& job)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return job->finished || job->discarded; });
}

void EspeakRuntime::purge(const void* owner)
{
    {
        std::lock_guard lock(m_mutex);
        // The jobs that stay keep their order and the discarded ones gather at the end: purging A
        // in A1, B1, A2 leaves B1.
        auto keep = std::stable_partition(m_queue.begin(), m_queue.end(),
                                          [owner](const EspeakJobPtr& j) { return !(j->owner == owner && j->purgeable); });
        for (auto it = keep; it != m_queue.end(); ++it)
            (*it)->discarded = true;
        m_queue.erase(keep, m_queue.end());
        if (m_running && m_running->owner == owner && m_running->purgeable)
            m_running->cancelled = true;
    }
    m_changed.notify_all();
}

void EspeakRuntime::yieldToSpeech()
{
    for (;;) {
        EspeakJobPtr job;
        {
            std::lock_guard lock(m_mutex);
            // Only the front is looked at, so the queue order holds: with speech, speech, export,
            // speech waiting, the first two run and the export ends the loop.
            if (m_queue.empty() || !m_queue.front()->purgeable)
                return;
            job = m_queue.front();
            m_queue.pop_front();
            // Kept as a stack, so that waitIdle still finds the long job while m_running names the
            // speech job.
            m_suspended.push_back(m_running);
            m_running = job;
        }
        if (job->work)
            job->work(*job);
        {
            std::lock_guard lock(m_mutex);
            job->finished = true;
            m_running = m_suspended.back();
            m_suspended.pop_back();
        }
        m_changed.notify_all();
    }
}

void EspeakRuntime::waitIdle(const void* owner)
{
    // A job of this owner must not call this from its own work: it would wait for itself to end.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        if (m_running && m_running->owner == owner)
            return false;
        const auto ofOwner = [owner](const EspeakJobPtr& j) { return j->owner == owner; };
        if (std::any_of(m_suspended.begin(), m_suspended.end(), ofOwner))
            return false;
        return std::none_of(m_queue.begin(), m_queue.end(), ofOwner);
    });
}

bool EspeakRuntime::selectVoice(const QByteArray& voice)
{
    if (voice == m_currentVoice)
        return true;
    if (espeak_SetVoiceByName(voice.constData()) != EE_OK)
        return false;
    // Stored only after success, so a voice that failed is tried again next time.
    m_currentVoice = voice;
    return true;
}

bool EspeakRuntime::synthesize(const SynthPiece& piece, int wpm, int volume, SynthTarget& target, QString* error)
{
    if (!available()) {
        if (error)
            *error = m_initError;
        return false;
    }
    if (!selectVoice(piece.voice)) {
        if (error)
            *error = speechtexts::espeakNoVoice(QString::fromUtf8(piece.voice));
        return false;
    }
    espeak_SetParameter(espeakRATE, wpm, 0);
    espeak_SetParameter(espeakVOLUME, volume, 0);
    unsigned flags = espeakCHARS_UTF8;
    if (piece.markup)
        flags |= espeakSSML;
    if (piece.endPause)
        flags |= espeakENDPAUSE;
    if (piece.phonemeInput)
        flags |= espeakPHONEMES;
    m_phonemeInput = piece.phonemeInput;
    g_target = &target;
    const espeak_ERROR result = espeak_Synth(piece.utf8.constData(), static_cast<size_t>(piece.utf8.size()) + 1, 0,
                                             POS_CHARACTER, 0, flags, nullptr, nullptr);
    g_target = nullptr;
    if (result != EE_OK) {
        if (error)
            *error = speechtexts::espeakSynthesisFailed(static_cast<int>(result));
        return false;
    }
    return true;
}

QString EspeakRuntime::phonemes(const QByteArray& voice, const QString& text, bool phonemeInput)
{
    if (!available() || !selectVoice(voice))
        return {};
    if (phonemeInput != m_phonemeInput) {
        // espeak_TextToPhonemes takes no flags: it reads [[ ]] as the last synthesis was told to, so an
        // empty synthesis sets that first.
        espeak_Synth("", 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | (phonemeInput ? espeakPHONEMES : 0), nullptr,
                     nullptr);
        m_phonemeInput = phonemeInput;
    }
    const QByteArray utf8 = text.toUtf8();
    const void* cursor = utf8.constData();
    QStringList parts;
    while (cursor) {
        const char* phonemes = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, 0);
        if (phonemes && *phonemes)
            parts.append(QString::fromUtf8(phonemes).trimmed());
    }
    return parts.join(QLatin1Char(' '));
}

QStringList EspeakRuntime::ipaClauses(const QByteArray& voice, const QString& text)
{
    QStringList clauses;
    if (!available() || !selectVoice(voice))
        return clauses;
    const QByteArray utf8 = text.toUtf8();
    const void* cursor = utf8.constData();
    while (cursor) {
        const char* phonemes = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (phonemes && *phonemes)
            clauses.append(QString::fromUtf8(phonemes).trimmed());
    }
    return clauses;
}

} // namespace lumora::speech
