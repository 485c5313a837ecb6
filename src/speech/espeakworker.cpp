#include "speech/espeakworker.h"

#include "speech/espeakruntime.h"
#include "speech/texts.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumora::speech::espeakworker {

namespace {

constexpr std::uint32_t kHello = 0x484C534C; // "LSLH"
constexpr std::uint32_t kTask = 0x544C534C;  // "LSLT"
constexpr std::int32_t kEnd = -1;
// Sound is sent in blocks of this many frames: few system calls, little held back.
constexpr std::size_t kBlockFrames = 16384;

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a worker that went away is an error here, not a signal that ends the program.
        const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size)
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

template <typename T> bool put(int fd, T value) { return writeAll(fd, &value, sizeof value); }
template <typename T> bool get(int fd, T* value) { return readAll(fd, value, sizeof *value); }

bool putBytes(int fd, const QByteArray& bytes)
{
    return put(fd, static_cast<std::uint32_t>(bytes.size())) && writeAll(fd, bytes.constData(), std::size_t(bytes.size()));
}

bool getBytes(int fd, QByteArray* bytes)
{
    std::uint32_t size = 0;
    if (!get(fd, &size) || size > (1u << 28))
        return false;
    bytes->resize(static_cast<qsizetype>(size));
    return readAll(fd, bytes->data(), size);
}

/** One worker process and the socket to it. */
class ProcessWorker final : public SpeechWorker {
public:
    static std::unique_ptr<ProcessWorker> start(const QString& program, QString* error)
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            *error = speechtexts::speechWorkerNotStarted(program, QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The worker reads its tasks on its standard input and speaks back on its standard output.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const QByteArray path = QFile::encodeName(program);
        char* argv[] = {const_cast<char*>(path.constData()), nullptr};
        // espeak-ng 1.51 connects to the sound server as it starts even when it never plays: a worker is sent a
        // server that is not there, so that an export on every core does not open a connection per core.
        std::vector<QByteArray> variables;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "PULSE_SERVER=", 13) != 0)
                variables.emplace_back(*e);
        }
        variables.emplace_back("PULSE_SERVER=unix:/nonexistent/lumora-speech-worker");
        std::vector<char*> envp;
        for (QByteArray& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            *error = speechtexts::speechWorkerNotStarted(program, QString::fromLocal8Bit(std::strerror(spawned)));
            return nullptr;
        }
        auto worker = std::unique_ptr<ProcessWorker>(new ProcessWorker(pid, fds[0]));
        QString why;
        if (!readHello(fds[0], &worker->m_sampleRate, &why) || worker->m_sampleRate <= 0) {
            *error = why.isEmpty() ? speechtexts::speechWorkerNotStarted(program, speechtexts::speechWorkerFailed())
                                   : why;
            return nullptr;
        }
        return worker;
    }

    ~ProcessWorker() override
    {
        // The end of its input ends a worker between two tasks; one stopped in a task has been killed already.
        ::close(m_fd);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    bool speak(const SpeechTask& task, std::vector<std::int16_t>& pcm, QString* error) override
    {
        pcm.clear();
        if (m_stopped.load())
            return false;
        bool failed = false;
        if (!writeTask(m_fd, task) || !readSound(m_fd, pcm, error, &failed)) {
            if (error && error->isEmpty())
                *error = m_stopped.load() ? speechtexts::exportCancelled() : speechtexts::speechWorkerFailed();
            return false;
        }
        return !failed;
    }

    void stop() override
    {
        if (!m_stopped.exchange(true))
            ::kill(m_pid, SIGKILL);
    }

    int sampleRate() const override { return m_sampleRate; }

private:
    ProcessWorker(pid_t pid, int fd) : m_pid(pid), m_fd(fd) {}

    pid_t m_pid;
    int m_fd;
    int m_sampleRate = 0;
    std::atomic<bool> m_stopped{false};
};

/** This process's own espeak-ng as a worker: its synthesis on the espeak-ng thread, stopped at the next chunk. */
class InProcessWorker final : public SpeechWorker, private SynthTarget {
public:
    bool speak(const SpeechTask& task, std::vector<std::int16_t>& pcm, QString* error) override
    {
        EspeakRuntime& runtime = EspeakRuntime::instance();
        m_pcm = &pcm;
        pcm.clear();
        bool ok = false;
        QString why;
        runtime.run([&] {
            if (!m_stopped)
                ok = runtime.synthesize(SynthPiece{task.utf8, task.voice, task.markup, task.endPause, task.phonemeInput},
                                        task.wpm, task.volume, *this, &why);
        });
        m_pcm = nullptr;
        if (m_stopped)
            why = speechtexts::exportCancelled();
        if (error)
            *error = why;
        return ok && !m_stopped;
    }
    void stop() override { m_stopped = true; }
    int sampleRate() const override { return EspeakRuntime::instance().sampleRate(); }

private:
    bool samples(const std::int16_t* frames, int count, int) override
    {
        m_pcm->insert(m_pcm->end(), frames, frames + count);
        return !m_stopped;
    }
    std::vector<std::int16_t>* m_pcm = nullptr;
    std::atomic<bool> m_stopped{false};
};

} // namespace

QString program()
{
    const QString name = QStringLiteral("lumora-speech-worker");
    QStringList candidates;
    if (const QString set = qEnvironmentVariable("LUMORA_SPEECH_WORKER"); !set.isEmpty())
        return set;
    const QString programFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    // Beside the program in a build tree; under the prefix it was installed into (bin/../libexec/lumora), as
    // the share folder is found, so that a package installed anywhere finds its own worker.
    candidates << programFolder + u'/' + name
               << QDir(programFolder + QStringLiteral("/../libexec/lumora")).absoluteFilePath(name);
#ifdef LUMORA_SPEECH_WORKER_INSTALLED
    candidates << QStringLiteral(LUMORA_SPEECH_WORKER_INSTALLED);
#endif
#ifdef LUMORA_SPEECH_WORKER_BUILT
    candidates << QStringLiteral(LUMORA_SPEECH_WORKER_BUILT);
#endif
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return {};
}

SpeechWorkerFactory factory()
{
    return [](std::size_t slot, QString* error) -> std::unique_ptr<SpeechWorker> {
        if (slot == 0) {
            if (!EspeakRuntime::instance().available()) {
                *error = EspeakRuntime::instance().initError();
                return nullptr;
            }
            return std::make_unique<InProcessWorker>();
        }
        const QString path = program();
        if (path.isEmpty()) {
            *error = speechtexts::speechWorkerNotStarted(QStringLiteral("lumora-speech-worker"), QString());
            return nullptr;
        }
        return ProcessWorker::start(path, error);
    };
}

SynthPool* pool(int synthesizers)
{
    static std::mutex mutex;
    static std::unique_ptr<SynthPool> shared;
    std::lock_guard lock(mutex);
    if (!shared) {
        if (program().isEmpty())
            return nullptr;
        shared = std::make_unique<SynthPool>(factory(), std::max(synthesizers, 2));
    }
    return shared.get();
}

bool writeHello(int fd, int sampleRate, const QString& why)
{
    return put(fd, kHello) && put(fd, static_cast<std::int32_t>(sampleRate)) && putBytes(fd, why.toUtf8());
}

bool readHello(int fd, int* sampleRate, QString* why)
{
    std::uint32_t magic = 0;
    std::int32_t rate = 0;
    QByteArray text;
    if (!get(fd, &magic) || magic != kHello || !get(fd, &rate) || !getBytes(fd, &text))
        return false;
    *sampleRate = rate;
    *why = QString::fromUtf8(text);
    return true;
}

bool writeTask(int fd, const SpeechTask& task)
{
    const std::uint8_t flags = (task.markup ? 1 : 0) | (task.endPause ? 2 : 0) | (task.phonemeInput ? 4 : 0);
    return put(fd, kTask) && put(fd, static_cast<std::int32_t>(task.wpm)) &&
           put(fd, static_cast<std::int32_t>(task.volume)) && put(fd, flags) && putBytes(fd, task.voice) &&
           putBytes(fd, task.utf8);
}

bool readTask(int fd, SpeechTask* task)
{
    std::uint32_t magic = 0;
    std::int32_t wpm = 0, volume = 0;
    std::uint8_t flags = 0;
    if (!get(fd, &magic) || magic != kTask || !get(fd, &wpm) || !get(fd, &volume) || !get(fd, &flags) ||
        !getBytes(fd, &task->voice) || !getBytes(fd, &task->utf8))
        return false;
    task->wpm = wpm;
    task->volume = volume;
    task->markup = flags & 1;
    task->endPause = flags & 2;
    task->phonemeInput = flags & 4;
    return true;
}

bool writeSound(int fd, const std::int16_t* frames, std::size_t count)
{
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kBlockFrames);
        if (!put(fd, static_cast<std::int32_t>(n)) || !writeAll(fd, frames + done, n * sizeof(std::int16_t)))
            return false;
        done += n;
    }
    return true;
}

bool writeEnd(int fd, const QString& error) { return put(fd, kEnd) && putBytes(fd, error.toUtf8()); }

bool readSound(int fd, std::vector<std::int16_t>& pcm, QString* error, bool* failed)
{
    *failed = false;
    for (;;) {
        std::int32_t count = 0;
        if (!get(fd, &count))
            return false;
        if (count == kEnd) {
            QByteArray why;
            if (!getBytes(fd, &why))
                return false;
            if (!why.isEmpty()) {
                *failed = true;
                if (error)
                    *error = QString::fromUtf8(why);
            }
            return true;
        }
        if (count < 0 || count > std::int32_t(1 << 24))
            return false;
        const std::size_t at = pcm.size();
        pcm.resize(at + static_cast<std::size_t>(count));
        if (!readAll(fd, pcm.data() + at, static_cast<std::size_t>(count) * sizeof(std::int16_t)))
            return false;
    }
}

} // namespace lumora::speech::espeakworker
