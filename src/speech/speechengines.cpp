#include "speechengines.h"

#include "speech/espeakengine.h"
#include "speech/neuralengine.h"
#include "speech/speechdengine.h"

#include <mutex>

namespace lumora {

namespace {

/**
 * The espeak-ng voices followed by the speech-dispatcher ones; each call goes to the backend of the
 * current voice, and rate and volume to both, so that a change of voice keeps them.
 */
class CompositeSpeechEngine final : public SpeechEngine {
public:
    // m_firstCount is computed from m_first, which works only because m_first is declared before
    // it: members are initialised in the order of declaration. The count is taken once, so
    // voices() of the first backend must keep its length for the indexes to stay right.
    CompositeSpeechEngine(std::unique_ptr<SpeechEngine> first, std::unique_ptr<SpeechEngine> second)
        : m_first(std::move(first)), m_second(std::move(second)),
          m_firstCount(static_cast<int>(m_first->voices().size()))
    {
    }

    QList<VoiceInfo> voices() const override
    {
        QList<VoiceInfo> all = m_first->voices();
        if (m_second)
            all += m_second->voices();
        return all;
    }

    // With 3 voices in the first backend, index 2 is its last voice and index 4 becomes index 1 of
    // the second. m_current changes only after the backend has accepted the voice, so a refusal
    // leaves the earlier choice in force.
    bool selectVoice(int index) override
    {
        std::lock_guard lock(m_mutex);
        if (index < 0)
            return false;
        if (index < m_firstCount) {
            if (!m_first->selectVoice(index))
                return false;
        } else if (!m_second || !m_second->selectVoice(index - m_firstCount)) {
            return false;
        }
        m_current = index;
        return true;
    }

    int currentVoice() const override
    {
        std::lock_guard lock(m_mutex);
        return m_current;
    }

    void setRate(int rate) override
    {
        m_first->setRate(rate);
        if (m_second)
            m_second->setRate(rate);
    }
    // setRate() gives both backends the same value, so the first can answer for both.
    int rate() const override { return m_first->rate(); }

    void setVolume(int volume) override
    {
        m_first->setVolume(volume);
        if (m_second)
            m_second->setVolume(volume);
    }
    int volume() const override { return m_first->volume(); }

    void speakAsync(const QString& text, SpeakOptions options) override { current().speakAsync(text, options); }

    bool speakPurge(const QString& text, SpeakOptions options) override
    {
        // The backend is looked up once, so that the purge of the other one and the new speech
        // agree even if the voice changes in between.
        SpeechEngine& speaker = current();
        // What the other backend has queued or sounding is discarded as well.
        if (SpeechEngine* other = otherThan(speaker))
            other->speakPurge(QString());
        return speaker.speakPurge(text, options);
    }

    void waitUntilDone() override
    {
        m_first->waitUntilDone();
        if (m_second)
            m_second->waitUntilDone();
    }

    bool speakToFile(const QString& text, const AudioFormat& format, const QString& path, SpeakOptions options,
                     const std::function<bool(double)>& progress, QString* error) override
    {
        return current().speakToFile(text, format, path, options, progress, error);
    }

    bool speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options,
                       const std::function<bool(double)>& progress, QString* error) override
    {
        return current().speakToStream(text, stream, options, progress, error);
    }

    void reset() override
    {
        m_first->reset();
        if (m_second)
            m_second->reset();
        // The lock covers only the index; both backends have been reset before it is taken.
        std::lock_guard lock(m_mutex);
        m_current = 0;
    }

    QString lastError() const override
    {
        std::lock_guard lock(m_mutex);
        return (m_current < m_firstCount || !m_second) ? m_first->lastError() : m_second->lastError();
    }

    int outputLatencyMs() const override
    {
        std::lock_guard lock(m_mutex);
        return (m_current < m_firstCount || !m_second) ? m_first->outputLatencyMs() : m_second->outputLatencyMs();
    }

private:
    QList<SpokenRun> spokenRuns(const QString& text) const override
    {
        std::lock_guard lock(m_mutex);
        return (m_current < m_firstCount || !m_second) ? m_first->spokenRuns(text) : m_second->spokenRuns(text);
    }

    // The lock is released on return, so a long speakToFile() does not hold up selectVoice() or
    // currentVoice(). The reference stays valid as long as this object, since neither pointer is
    // reassigned after construction.
    SpeechEngine& current()
    {
        std::lock_guard lock(m_mutex);
        return (m_current < m_firstCount || !m_second) ? *m_first : *m_second;
    }
    SpeechEngine* otherThan(const SpeechEngine& engine) const
    {
        if (!m_second)
            return nullptr;
        return &engine == m_first.get() ? m_second.get() : m_first.get();
    }

    std::unique_ptr<SpeechEngine> m_first;
    std::unique_ptr<SpeechEngine> m_second;
    const int m_firstCount;
    mutable std::mutex m_mutex;
    int m_current = 0;
};

} // namespace

std::unique_ptr<SpeechEngine> createSpeechEngine(PcmSink* sink, bool withSpeechDispatcher)
{
    std::unique_ptr<SpeechEngine> engine = std::make_unique<speech::EspeakEngine>(sink);
    // The natural voices come after espeak-ng's, so that the indices of those stay what they were.
    QString problem;
    engine = combineSpeechEngines(std::move(engine),
                                  speech::NeuralEngine::create(sink, speech::naturalVoiceFolders(), &problem));
    speech::setNaturalVoiceProblem(problem);
    std::unique_ptr<SpeechEngine> server;
    if (withSpeechDispatcher)
        server = speech::SpeechdEngine::connect();
    return combineSpeechEngines(std::move(engine), std::move(server));
}

std::unique_ptr<SpeechEngine> combineSpeechEngines(std::unique_ptr<SpeechEngine> first,
                                                   std::unique_ptr<SpeechEngine> second)
{
    if (!second)
        return first;
    return std::make_unique<CompositeSpeechEngine>(std::move(first), std::move(second));
}

} // namespace lumora
