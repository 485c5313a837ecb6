#include "speechdengine.h"

#include "speech/espeakengine.h"
#include "speech/speechtext.h"
#include "speech/texts.h"

#include <QFileInfo>
#include <libspeechd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace lumora::speech {

namespace {

const QString kBackend = QStringLiteral("speech-dispatcher");

struct ServerVoice {
    QByteArray module;
    QByteArray name;
    VoiceInfo info;
};

QString fromC(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

QList<ServerVoice> listVoices(SPDConnection* connection)
{
    QList<ServerVoice> voices;
    char** modules = spd_list_modules(connection);
    for (int m = 0; modules && modules[m]; ++m) {
        const QByteArray module(modules[m]);
        if (module == "dummy") // the server's stand-in that only says it has no synthesizer
            continue;
        if (spd_set_output_module(connection, modules[m]) != 0)
            continue;
        SPDVoice** list = spd_list_synthesis_voices(connection);
        for (int v = 0; list && list[v]; ++v) {
            const SPDVoice* voice = list[v];
            // Variants of a synthesizer's voices are not voices of their own (espeak-ng alone has thousands).
            if (!voice->name || (voice->variant && *voice->variant && qstrcmp(voice->variant, "none") != 0))
                continue;
            ServerVoice entry;
            entry.module = module;
            entry.name = voice->name;
            entry.info.description = QStringLiteral("speech-dispatcher %1: %2").arg(fromC(modules[m]), fromC(voice->name));
            entry.info.language = bcp47Tag(fromC(voice->language));
            entry.info.backend = kBackend;
            voices.append(entry);
        }
        if (list)
            free_spd_voices(list);
    }
    if (modules)
        free_spd_modules(modules);
    return voices;
}


/**
 * Runs the commands to the server on a thread of its own. A server whose synthesizer is stuck (for one,
 * when it cannot reach a sound output) leaves commands such as cancel unanswered for good; the caller
 * waits for a command only so long, and from then on the connection counts as broken and is not used
 * again, so nothing in Lumora hangs on it.
 */
class CommandThread {
public:
    CommandThread() : m_state(std::make_shared<State>())
    {
        std::thread([state = m_state] {
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(state->mutex);
                    state->changed.wait(lock, [&] { return !state->tasks.empty() || state->quit; });
                    if (state->tasks.empty())
                        return;
                    task = std::move(state->tasks.front());
                    state->tasks.pop_front();
                }
                task();
            }
        }).detach();
    }
    ~CommandThread()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->quit = true;
        }
        m_state->changed.notify_all();
    }

    /** Runs task on the thread; false when it did not finish within timeoutMs (the task must own its data). */
    bool run(std::function<void()> task, int timeoutMs)
    {
        auto done = std::make_shared<Done>();
        {
            std::lock_guard lock(m_state->mutex);
            m_state->tasks.push_back([task = std::move(task), done] {
                task();
                {
                    std::lock_guard lock(done->mutex);
                    done->finished = true;
                }
                done->changed.notify_all();
            });
        }
        m_state->changed.notify_all();
        std::unique_lock lock(done->mutex);
        return done->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done->finished; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool quit = false;
    };
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace

struct SpeechdEngine::Private {
    // Commands take a few milliseconds (a cancel about 36); this long means the server is stuck.
    static constexpr int kCommandTimeoutMs = 3000;

    SPDConnection* connection = nullptr;
    QList<ServerVoice> voices;
    CommandThread commands;
    std::mutex commandMutex; // keeps a purge's cancel and its say together

    mutable std::mutex mutex; // everything below
    std::condition_variable changed;
    int voice = 0;
    int rate = 0;
    int volume = 100;
    QString lastError;
    bool broken = false;
    std::map<int, qsizetype> pending; // sent and not yet ended or cancelled, with their lengths
    std::map<int, bool> finished; // ended (true) or cancelled (false) before their sender looked
    std::uint64_t purges = 0;
    std::uint64_t events = 0;
    int startTimeoutMs = 5000;

    void setError(const QString& error)
    {
        std::lock_guard lock(mutex);
        lastError = error;
    }

    bool isBroken() const
    {
        std::lock_guard lock(mutex);
        return broken;
    }

    void markBroken(const QString& why)
    {
        {
            std::lock_guard lock(mutex);
            broken = true;
            pending.clear();
            lastError = why;
        }
        changed.notify_all();
    }

    /** Runs task (which gets the connection) on the command thread; false when the server is broken or stuck. */
    bool command(std::function<void(SPDConnection*)> task)
    {
        if (isBroken())
            return false;
        SPDConnection* c = connection;
        if (!commands.run([task = std::move(task), c] { task(c); }, kCommandTimeoutMs)) {
            markBroken(speechtexts::speechdNotAnswering());
            return false;
        }
        return true;
    }

    bool cancelAll()
    {
        return command([](SPDConnection* c) { spd_cancel(c); });
    }

    /**
     * Waits for done. Returns false when the server stalls: no event for the start timeout plus a second
     * for each character of the longest text sent (more than any rate takes to speak it). A server whose
     * synthesizer cannot reach a sound output takes texts, may even begin them, and never ends them.
     */
    template <typename Done>
    bool waitFor(std::unique_lock<std::mutex>& lock, Done done)
    {
        constexpr std::int64_t kMsPerCharacter = 1000;
        for (;;) {
            const std::uint64_t seen = events;
            qsizetype longest = 0;
            for (const auto& [id, length] : pending)
                longest = std::max(longest, length);
            const auto limit = std::chrono::milliseconds(startTimeoutMs + kMsPerCharacter * longest);
            if (changed.wait_for(lock, limit, done))
                return true;
            if (broken || events == seen)
                return false;
        }
    }

    void giveUp()
    {
        cancelAll();
        std::lock_guard lock(mutex);
        pending.clear();
        if (!broken)
            lastError = speechtexts::speechdNotSpeaking();
    }

    void onBegin(std::size_t messageId)
    {
        {
            std::lock_guard lock(mutex);
            ++events; // a text that begins is progress, though it is not done
            (void)messageId;
        }
        changed.notify_all();
    }

    void onEvent(std::size_t messageId, bool ended)
    {
        {
            std::lock_guard lock(mutex);
            ++events;
            const int id = static_cast<int>(messageId);
            pending.erase(id);
            finished[id] = ended;
            // Keep the record small: senders look within moments of the event.
            while (finished.size() > 256)
                finished.erase(finished.begin());
        }
        changed.notify_all();
    }

    /** Sends text with the current settings; returns the message id, or -1 on failure. */
    int say(const QString& text, SpeakOptions options)
    {
        int index, r, v;
        {
            std::lock_guard lock(mutex);
            index = voice;
            r = rate;
            v = volume;
        }
        const ServerVoice& target = voices.at(index);
        std::optional<QString> markup;
        if (options.markup)
            markup = wellFormedMarkup(text);
        auto id = std::make_shared<int>(-1);
        const bool answered = command([module = target.module, name = target.name, r, v, ssml = markup.has_value(),
                                       utf8 = (markup ? *markup : text).toUtf8(), id](SPDConnection* c) {
            spd_set_output_module(c, module.constData());
            spd_set_synthesis_voice(c, name.constData());
            spd_set_voice_rate(c, serverRate(r));
            spd_set_volume(c, serverVolume(v));
            spd_set_data_mode(c, ssml ? SPD_DATA_SSML : SPD_DATA_TEXT);
            *id = spd_say(c, SPD_TEXT, utf8.constData());
        });
        if (!answered)
            return -1;
        std::lock_guard lock(mutex);
        if (*id < 0)
            lastError = speechtexts::speechdTextRefused();
        else if (!finished.count(*id))
            pending[*id] = text.size();
        return *id;
    }
};

namespace {

// libspeechd's callbacks carry no context. Message ids are unique on a server, so every engine gets
// every event and keeps those of its own texts (an unknown id only enters its small record).
std::mutex g_enginesMutex;
std::set<SpeechdEngine::Private*> g_engines;

void dispatch(std::size_t messageId, SPDNotificationType type)
{
    std::lock_guard lock(g_enginesMutex);
    for (SpeechdEngine::Private* engine : g_engines) {
        if (type == SPD_EVENT_BEGIN)
            engine->onBegin(messageId);
        else
            engine->onEvent(messageId, type == SPD_EVENT_END);
    }
}

void onEvent(size_t messageId, size_t, SPDNotificationType type) { dispatch(messageId, type); }

} // namespace

std::unique_ptr<SpeechdEngine> SpeechdEngine::connect(int timeoutMs, QString* error, int listingTimeoutMs)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return nullptr;
    };
    const bool autospawn = qgetenv("LUMORA_SPEECHD_AUTOSPAWN") == "1";
    char* addressError = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&addressError);
    if (!address) {
        const QString message = speechtexts::speechdNoAddress(fromC(addressError));
        std::free(addressError);
        return fail(message);
    }
    if (address->method == SPD_METHOD_UNIX_SOCKET && !autospawn &&
        !QFileInfo::exists(QFile::decodeName(address->unix_socket_name))) {
        const QString message = speechtexts::speechdNotRunning(fromC(address->unix_socket_name));
        SPDConnectionAddress__free(address);
        return fail(message);
    }

    // A server may accept the connection and then not answer; the attempt runs on its own thread and
    // is abandoned after the timeout (it closes its connection itself if it succeeds later).
    struct Attempt {
        std::mutex mutex;
        std::condition_variable changed;
        bool opened = false;
        bool done = false;
        bool abandoned = false;
        SPDConnection* connection = nullptr;
        QList<ServerVoice> voices;
        QString error;
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, address, autospawn] {
        char* openError = nullptr;
        SPDConnection* connection =
            spd_open2("lumora", "speech", nullptr, SPD_MODE_THREADED, address, autospawn ? 1 : 0, &openError);
        SPDConnectionAddress__free(address);
        {
            std::lock_guard lock(attempt->mutex);
            attempt->opened = true;
        }
        attempt->changed.notify_all();
        QList<ServerVoice> voices;
        if (connection) {
            spd_set_notification_on(connection, SPD_BEGIN);
            spd_set_notification_on(connection, SPD_END);
            spd_set_notification_on(connection, SPD_CANCEL);
            voices = listVoices(connection);
        }
        std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            if (connection)
                spd_close(connection);
        } else {
            attempt->connection = connection;
            attempt->voices = voices;
            attempt->error = fromC(openError);
        }
        std::free(openError);
        attempt->done = true;
        attempt->changed.notify_all();
    }).detach();

    std::unique_lock lock(attempt->mutex);
    if (!attempt->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return attempt->opened; }) ||
        !attempt->changed.wait_for(lock, std::chrono::milliseconds(listingTimeoutMs), [&] { return attempt->done; })) {
        attempt->abandoned = true;
        return fail(speechtexts::speechdTimedOut());
    }
    if (!attempt->connection)
        return fail(speechtexts::speechdCannotConnect(attempt->error));
    if (attempt->voices.isEmpty()) {
        spd_close(attempt->connection);
        return fail(speechtexts::speechdNoVoices());
    }
    auto d = std::make_unique<Private>();
    d->connection = attempt->connection;
    d->voices = attempt->voices;
    {
        std::lock_guard engines(g_enginesMutex);
        g_engines.insert(d.get());
    }
    d->connection->callback_begin = &onEvent;
    d->connection->callback_end = &onEvent;
    d->connection->callback_cancel = &onEvent;
    return std::unique_ptr<SpeechdEngine>(new SpeechdEngine(std::move(d)));
}

SpeechdEngine::SpeechdEngine(std::unique_ptr<Private> p) : d(std::move(p)) {}

SpeechdEngine::~SpeechdEngine()
{
    d->cancelAll();
    {
        std::lock_guard engines(g_enginesMutex);
        g_engines.erase(d.get());
    }
    // A stuck server would hold the close as well: its connection is left to the end of the process.
    if (!d->isBroken()) {
        SPDConnection* connection = d->connection;
        d->commands.run([connection] { spd_close(connection); }, Private::kCommandTimeoutMs);
    }
}

int SpeechdEngine::serverRate(int rate) { return std::clamp(clampRate(rate) * 10, -100, 100); }

int SpeechdEngine::serverVolume(int volume) { return clampVolume(volume) * 2 - 100; }

QList<VoiceInfo> SpeechdEngine::voices() const
{
    QList<VoiceInfo> result;
    for (const ServerVoice& voice : d->voices)
        result.append(voice.info);
    return result;
}

bool SpeechdEngine::selectVoice(int index)
{
    if (index < 0 || index >= d->voices.size())
        return false;
    std::lock_guard lock(d->mutex);
    d->voice = index;
    return true;
}

int SpeechdEngine::currentVoice() const
{
    std::lock_guard lock(d->mutex);
    return d->voice;
}

void SpeechdEngine::setRate(int rate)
{
    std::lock_guard lock(d->mutex);
    d->rate = clampRate(rate);
}

int SpeechdEngine::rate() const
{
    std::lock_guard lock(d->mutex);
    return d->rate;
}

void SpeechdEngine::setVolume(int volume)
{
    std::lock_guard lock(d->mutex);
    d->volume = clampVolume(volume);
}

int SpeechdEngine::volume() const
{
    std::lock_guard lock(d->mutex);
    return d->volume;
}

void SpeechdEngine::speakAsync(const QString& text, SpeakOptions options)
{
    if (text.isEmpty())
        return;
    std::lock_guard command(d->commandMutex);
    d->say(text, options);
}

bool SpeechdEngine::speakPurge(const QString& text, SpeakOptions options)
{
    int id = -1;
    std::uint64_t purge;
    {
        std::lock_guard command(d->commandMutex);
        if (!d->cancelAll())
            return false;
        {
            std::lock_guard lock(d->mutex);
            purge = ++d->purges;
            d->pending.clear(); // their cancel events may come later; nobody waits for them now
        }
        d->changed.notify_all();
        if (text.isEmpty())
            return true;
        id = d->say(text, options);
    }
    if (id < 0)
        return false;
    std::unique_lock lock(d->mutex);
    if (!d->waitFor(lock, [&] { return d->finished.count(id) || d->purges != purge; })) {
        lock.unlock();
        d->giveUp();
        return false;
    }
    const auto it = d->finished.find(id);
    const bool ended = it != d->finished.end() && it->second && d->purges == purge;
    if (it != d->finished.end())
        d->finished.erase(it);
    return ended;
}

void SpeechdEngine::waitUntilDone()
{
    std::unique_lock lock(d->mutex);
    if (!d->waitFor(lock, [&] { return d->pending.empty(); })) {
        lock.unlock();
        d->giveUp();
    }
}

void SpeechdEngine::setStartTimeout(int ms)
{
    std::lock_guard lock(d->mutex);
    d->startTimeoutMs = std::max(ms, 1);
}

bool SpeechdEngine::speakToFile(const QString&, const AudioFormat&, const QString&, SpeakOptions,
                                const std::function<bool(double)>&, QString* error)
{
    QString description;
    {
        std::lock_guard lock(d->mutex);
        description = d->voices.at(d->voice).info.description;
    }
    const QString message = speechtexts::speechdCannotExport(description);
    d->setError(message);
    if (error)
        *error = message;
    return false;
}

void SpeechdEngine::reset()
{
    {
        std::lock_guard command(d->commandMutex);
        d->cancelAll();
    }
    std::lock_guard lock(d->mutex);
    ++d->purges;
    d->pending.clear();
    d->voice = 0;
    d->rate = 0;
    d->volume = 100;
    d->changed.notify_all();
}

QString SpeechdEngine::lastError() const
{
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

} // namespace lumora::speech
