/*
 * Stands in for a speech engine in tests: nothing is played or written, but speech, file and
 * settings calls are logged with the voice, rate and volume in force. Speech costs clock time by
 * text length, so a test can check timing without sound. One mutex guards the settings, the queue
 * and the log, and one condition variable wakes threads waiting for a logged call, a held speaker,
 * a release or a purge. To test an interruption, hold speech, start speakPurge on another thread,
 * wait for the held speaker, then purge or release.
 */
#include "fakespeechengine.h"

#include <algorithm>
#include <chrono>

namespace lumora::test {

// The order matters to tests that pass this list to the constructor, since selectVoice goes by
// position: index 0 is the female Mandarin voice, index 4 the female US English one.
QList<VoiceInfo> FakeSpeechEngine::lumoraVoices()
{
    const QString backend = QStringLiteral("espeak-ng");
    return {
        {QStringLiteral("Lumora Mandarin Female"), QStringLiteral("cmn"), QStringLiteral("female"), backend},
        {QStringLiteral("Lumora Mandarin Male"), QStringLiteral("cmn"), QStringLiteral("male"), backend},
        {QStringLiteral("Lumora Cantonese Female"), QStringLiteral("yue"), QStringLiteral("female"), backend},
        {QStringLiteral("Lumora Cantonese Male"), QStringLiteral("yue"), QStringLiteral("male"), backend},
        {QStringLiteral("Lumora English (US) Female"), QStringLiteral("en-US"), QStringLiteral("female"), backend},
        {QStringLiteral("Lumora English (US) Male"), QStringLiteral("en-US"), QStringLiteral("male"), backend},
        {QStringLiteral("Lumora English (GB) Female"), QStringLiteral("en-GB"), QStringLiteral("female"), backend},
        {QStringLiteral("Lumora English (GB) Male"), QStringLiteral("en-GB"), QStringLiteral("male"), backend},
    };
}

// The clock may be null; logged ticks are then 0 and speech takes no time.
FakeSpeechEngine::FakeSpeechEngine(QList<VoiceInfo> voices, Clock* clock) : m_voices(std::move(voices)), m_clock(clock)
{
}

FakeSpeechEngine::~FakeSpeechEngine()
{
    releaseSpeech();
}

// Callers change the settings first, so the entry shows the values after the call. The returned
// reference points into m_calls, so use it only before the lock is released, as a later entry may
// move the vector's storage.
FakeSpeechEngine::Call& FakeSpeechEngine::record(Op op, const QString& text, bool markup)
{
    Call call;
    call.op = op;
    call.text = text;
    call.voice = m_voice;
    call.rate = m_rate;
    call.volume = m_volume;
    call.markup = markup;
    call.thread = std::this_thread::get_id();
    call.ticks = m_clock ? m_clock->ticks() : 0;
    m_calls.push_back(call);
    m_changed.notify_all(); // every caller holds m_mutex
    return m_calls.back();
}

// Call it without m_mutex held, because it locks the mutex itself. At 20 ms per character, "hello"
// sleeps 5 * 20 = 100 ms on the clock.
void FakeSpeechEngine::speakTime(const QString& text)
{
    std::uint32_t ms;
    {
        std::lock_guard lock(m_mutex);
        ms = m_msPerCharacter * static_cast<std::uint32_t>(text.size());
    }
    if (m_clock && ms > 0)
        m_clock->sleepMs(ms);
}

QList<VoiceInfo> FakeSpeechEngine::voices() const
{
    std::lock_guard lock(m_mutex);
    return m_voices;
}

// A refused index leaves the voice as it was and logs nothing; with eight voices, 0 to 7 are
// accepted.
bool FakeSpeechEngine::selectVoice(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_voices.size())
        return false;
    m_voice = index;
    record(Op::SelectVoice);
    return true;
}

int FakeSpeechEngine::currentVoice() const
{
    std::lock_guard lock(m_mutex);
    return m_voice;
}

void FakeSpeechEngine::setRate(int rate)
{
    std::lock_guard lock(m_mutex);
    // The log gets the clamped rate: a request for 20 is stored and logged as 15.
    m_rate = std::clamp(rate, -10, 15);
    record(Op::SetRate);
}

int FakeSpeechEngine::rate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

void FakeSpeechEngine::setVolume(int volume)
{
    std::lock_guard lock(m_mutex);
    m_volume = std::clamp(volume, 0, 100);
    record(Op::SetVolume);
}

int FakeSpeechEngine::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

// Returns at once; the time for the queued text is spent in waitUntilDone.
void FakeSpeechEngine::speakAsync(const QString& text, SpeakOptions options)
{
    std::lock_guard lock(m_mutex);
    record(Op::SpeakAsync, text, options.markup);
    m_queued.push_back(text);
}

bool FakeSpeechEngine::speakPurge(const QString& text, SpeakOptions options)
{
    std::unique_lock lock(m_mutex);
    record(Op::SpeakPurge, text, options.markup);
    m_queued.clear();
    // Each purge takes its own number, so a held call can tell that a newer purge or a reset has
    // overtaken it.
    const std::uint64_t myPurge = ++m_purgeGeneration;
    m_changed.notify_all();
    // Empty text only purges: it is never held and ignores m_speakResult.
    if (text.isEmpty())
        return true;
    if (m_hold) {
        // Remembering the count means only a release made after this point ends the wait; earlier
        // ones don't count.
        const std::uint64_t release = m_releaseGeneration;
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_releaseGeneration != release || m_purgeGeneration != myPurge; });
        --m_held;
    }
    // If a release and a newer purge both came, the purge wins and the text counts as cut off.
    if (m_purgeGeneration != myPurge)
        return false;
    const bool ok = m_speakResult;
    lock.unlock();
    speakTime(text);
    return ok;
}

void FakeSpeechEngine::waitUntilDone()
{
    std::vector<QString> queued;
    {
        std::lock_guard lock(m_mutex);
        record(Op::WaitUntilDone);
        // Swapping empties the queue under the lock, so text queued during the sleeps below is
        // left for the next call.
        queued.swap(m_queued);
    }
    for (const QString& text : queued)
        speakTime(text);
}

bool FakeSpeechEngine::speakToFile(const QString& text, const AudioFormat& format, const QString& path,
                                   SpeakOptions options, const std::function<bool(double)>& progress, QString* error)
{
    QString failure;
    {
        std::lock_guard lock(m_mutex);
        Call& call = record(Op::SpeakToFile, text, options.markup);
        call.path = path;
        call.format = format;
        failure = m_fileError;
    }
    // Progress runs without the lock, so the callback may call the engine. A preset error skips
    // it, and a refusal at 0.0 means 1.0 is never reported.
    if (failure.isEmpty() && progress && (!progress(0.0) || !progress(1.0)))
        failure = QStringLiteral("The export was cancelled.");
    if (failure.isEmpty()) {
        speakTime(text);
        return true;
    }
    std::lock_guard lock(m_mutex);
    m_lastError = failure;
    if (error)
        *error = failure;
    return false;
}

void FakeSpeechEngine::reset()
{
    std::lock_guard lock(m_mutex);
    m_voice = 0;
    m_rate = 0;
    m_volume = 100;
    m_queued.clear();
    // Makes a speakPurge held at this moment return false.
    ++m_purgeGeneration;
    m_changed.notify_all();
    record(Op::Reset);
}

QString FakeSpeechEngine::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void FakeSpeechEngine::setMsPerCharacter(std::uint32_t ms)
{
    std::lock_guard lock(m_mutex);
    m_msPerCharacter = ms;
}

void FakeSpeechEngine::setSpeakResult(bool ok)
{
    std::lock_guard lock(m_mutex);
    m_speakResult = ok;
}

void FakeSpeechEngine::setFileError(const QString& error)
{
    std::lock_guard lock(m_mutex);
    m_fileError = error;
}

// Affects only later speakPurge calls; turning it off does not wake a speaker already held.
void FakeSpeechEngine::holdSpeech(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_hold = hold;
}

// Frees the speakers held now but leaves m_hold set, so the next speakPurge with text is held
// again.
void FakeSpeechEngine::releaseSpeech()
{
    std::lock_guard lock(m_mutex);
    ++m_releaseGeneration;
    m_changed.notify_all();
}

// Counts entries since the last clearCalls, so it returns true at once if enough are there
// already, and false on timeout.
bool FakeSpeechEngine::waitForCalls(Op op, std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<std::size_t>(std::count_if(m_calls.begin(), m_calls.end(),
                                                      [op](const Call& c) { return c.op == op; })) >= count;
    });
}

bool FakeSpeechEngine::waitForHeldSpeakers(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held >= count; });
}

std::vector<FakeSpeechEngine::Call> FakeSpeechEngine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<FakeSpeechEngine::Call> FakeSpeechEngine::calls(Op op) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Call> result;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(result), [op](const Call& c) { return c.op == op; });
    return result;
}

// Lists requests in order, including texts purged before they finished and the empty text of a
// bare purge; file exports are left out.
QStringList FakeSpeechEngine::spokenTexts() const
{
    std::lock_guard lock(m_mutex);
    QStringList texts;
    for (const Call& call : m_calls) {
        if (call.op == Op::SpeakAsync || call.op == Op::SpeakPurge)
            texts.append(call.text);
    }
    return texts;
}

void FakeSpeechEngine::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace lumora::test
