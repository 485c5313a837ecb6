/*
 * Runs a PulseAudio server with a null sink as a child process and measures the sound that clients
 * play into it. A start launches the server, polls it with pactl, attaches a parec reader to the
 * sink's monitor and changes this process's variables only after a trial recording has received
 * samples. Recordings come from a second parec, which writes to a file in the temporary folder;
 * the buffer is read back from that file. The static measures need only such a buffer, not a
 * running server.
 */
#include "pulseserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumora::test {
namespace {

// The variables that setEnvironment changes and restoreEnvironment puts back. environment()
// inserts a value for each of them; a client variable added there reaches this process only if it
// is listed here too.
const char* const kVariables[] = {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE",
                                  "PULSE_SERVER",    "XDG_CONFIG_HOME",    "XDG_CACHE_HOME"};

// The index counts samples, not frames: frame 3 has its left sample at 6 and its right one at 7.
// Nothing checks the range, so callers keep the index below frames(pcm) * 2. Dividing by 32768
// maps -32768 to -1.0 and 16384 to 0.5.
double sampleAt(const QByteArray& pcm, std::int64_t index)
{
    std::int16_t v = 0;
    std::memcpy(&v, pcm.constData() + index * 2, 2);
    return v / 32768.0;
}

} // namespace

PulseServer::PulseServer(QString sinkName) : m_sink(std::move(sinkName)) {}

PulseServer::~PulseServer()
{
    // Runs before the members are destroyed, so the processes have ended before m_dir removes the
    // folder that holds their socket and files.
    stop();
}

QString PulseServer::address() const
{
    // Must name the same socket as the module-native-protocol-unix argument in start.
    return QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/native");
}

QProcessEnvironment PulseServer::environment() const
{
    // Builds a copy for child processes and leaves this process alone, so pactl and parec reach
    // the private server even before setEnvironment has run.
    const QString root = m_dir.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_COOKIE"), root + QStringLiteral("/cookie"));
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return env;
}

void PulseServer::setEnvironment()
{
    const QProcessEnvironment env = environment();
    // Saved once: a server started again (after kill) keeps the values from before the first start.
    const bool save = m_savedEnv.isEmpty();
    // The flag keeps an unset variable apart from one set to an empty value, since qgetenv returns
    // an empty array for both. Whether to save is decided before the loop, because the first
    // append already makes the list non-empty.
    for (const char* name : kVariables) {
        if (save)
            m_savedEnv.append({QByteArray(name), {qEnvironmentVariableIsSet(name), qgetenv(name)}});
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());
    }
}

void PulseServer::applyEnvironment()
{
    if (!m_dir.isValid())
        return;
    const QString root = m_dir.path();
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* sub : {"run", "state", "config", "cache"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    setEnvironment();
}

void PulseServer::kill()
{
    endProcess(m_recorder);
    endProcess(m_reader);
    if (m_server && m_server->state() != QProcess::NotRunning) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
    // With the pointer null, isRunning is false and the next start launches a new server in the
    // same folder, thus at the same address.
    m_server.reset();
}

void PulseServer::restoreEnvironment()
{
    for (const auto& [name, value] : m_savedEnv) {
        if (value.first)
            qputenv(name.constData(), value.second);
        else
            qunsetenv(name.constData());
    }
    // An empty list makes a second restore do nothing and lets the next setEnvironment save the
    // values afresh.
    m_savedEnv.clear();
}

bool PulseServer::start(QString* error)
{
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* sub : {"run", "state", "config", "cache"})
        QDir(root).mkpath(QString::fromLatin1(sub));

    m_server = std::make_unique<QProcess>();
    // A server on a session bus claims org.PulseAudio1, which the harness's own server (or another private
    // one) already holds, and then refuses to start: a private server gets a bus address that leads
    // nowhere, and no display through which D-Bus could find or launch a bus.
    QProcessEnvironment serverEnv = environment();
    serverEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(root));
    serverEnv.remove(QStringLiteral("DISPLAY"));
    m_server->setProcessEnvironment(serverEnv);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(root + QStringLiteral("/log"));
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disallow-exit"), QStringLiteral("--realtime=no"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1/native").arg(root),
                     QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=%1 rate=44100").arg(m_sink)});
    bool ready = m_server->waitForStarted(5000);
    QElapsedTimer timer;
    timer.start();
    // The state is checked before each pactl call, so a server that exits early ends the wait at
    // once instead of using up the 5 seconds.
    while (ready && timer.elapsed() < 5000) {
        if (m_server->state() != QProcess::Running) {
            ready = false;
            break;
        }
        if (!pactl({QStringLiteral("info")}).isEmpty())
            break;
        QThread::msleep(20);
    }
    // A timeout leaves the loop with ready still true, so the elapsed time is tested again. An
    // answer that comes only after 5000 ms counts as a failure too.
    if (!ready || timer.elapsed() >= 5000) {
        if (error) {
            QFile log(root + QStringLiteral("/log"));
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("PulseAudio did not start: ") + QString::fromLocal8Bit(log.readAll());
        }
        // Also puts back the variables that an earlier applyEnvironment changed.
        stop();
        return false;
    }
    pactl({QStringLiteral("set-default-sink"), m_sink});

    m_reader = std::make_unique<QProcess>();
    m_reader->setProcessEnvironment(environment());
    m_reader->setStandardOutputFile(QProcess::nullDevice());
    m_reader->setStandardErrorFile(QProcess::nullDevice());
    m_reader->start(QStringLiteral("parec"), {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), monitorName()});
    m_reader->waitForStarted(5000);
    // The null sink renders its first block of 2 seconds whatever its readers ask; the first samples on the
    // monitor show that it has passed and the sink runs in real time.
    const bool flowing = startRecording();
    // Ends only the trial recording; its file stays, so recorded() returns those samples until the
    // next startRecording removes them.
    endProcess(m_recorder);
    if (!flowing) {
        if (error)
            *error = QStringLiteral("the monitor of the null sink gives no samples");
        stop();
        return false;
    }
    setEnvironment();
    return true;
}

bool PulseServer::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}

void PulseServer::endProcess(std::unique_ptr<QProcess>& process)
{
    // Accepts a null pointer and leaves the pointer null. It waits for the process to exit, which
    // lets stopRecording read the file after the recorder's last write.
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    process.reset();
}

void PulseServer::stop()
{
    endProcess(m_recorder);
    endProcess(m_reader);
    endProcess(m_server);
    restoreEnvironment();
}

QByteArray PulseServer::pactl(const QStringList& arguments) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // A command that succeeds without printing gives a newline, so that an empty result always
    // means failure.
    return out.isEmpty() ? QByteArray("\n") : out;
}

bool PulseServer::startRecording()
{
    if (!isRunning())
        return false;
    endProcess(m_recorder);
    m_recordPath = m_dir.path() + QStringLiteral("/monitor.raw");
    // Old samples would satisfy the size check below before the new recorder had connected.
    QFile::remove(m_recordPath);
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setProcessEnvironment(environment());
    m_recorder->setStandardOutputFile(m_recordPath);
    m_recorder->setStandardErrorFile(QProcess::nullDevice());
    m_recorder->start(QStringLiteral("parec"),
                      {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                       QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10"), QStringLiteral("-d"),
                       monitorName()});
    if (!m_recorder->waitForStarted(5000))
        return false;
    // Wait until the recorder is connected: its first samples arrive.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000 && QFileInfo(m_recordPath).size() == 0)
        QThread::msleep(5);
    return QFileInfo(m_recordPath).size() > 0;
}

QByteArray PulseServer::recorded() const
{
    QFile file(m_recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray pcm = file.readAll();
    // The recorder may be in the middle of a frame, so an incomplete one is cut off: 10 bytes
    // become 8, which is two frames of 4 bytes.
    pcm.truncate(pcm.size() / 4 * 4);
    return pcm;
}

QByteArray PulseServer::stopRecording()
{
    endProcess(m_recorder);
    return recorded();
}

double PulseServer::rms(const QByteArray& pcm, std::int64_t from, std::int64_t count)
{
    const std::int64_t total = frames(pcm);
    // The start is clamped before the end is derived from it: with 1000 frames, from 900 and count
    // 200 measure frames 900 to 999, and from -50 with count 100 measures frames 0 to 99. A
    // negative count reaches to the end.
    from = std::clamp<std::int64_t>(from, 0, total);
    const std::int64_t end = count < 0 ? total : std::min(total, from + count);
    // An empty range counts as silence and avoids a division by zero below.
    if (end <= from)
        return 0.0;
    double sum = 0.0;
    for (std::int64_t i = from * 2; i < end * 2; ++i) {
        const double v = sampleAt(pcm, i);
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>((end - from) * 2));
}

std::int64_t PulseServer::firstLoudFrame(const QByteArray& pcm, double threshold, std::int64_t from)
{
    // Looks at both channels in turn and halves the sample index to get the frame: a hit at sample
    // 7 is frame 3. The comparison is strict, so digital silence is not found even with a
    // threshold of 0.
    for (std::int64_t i = std::max<std::int64_t>(from, 0) * 2; i < frames(pcm) * 2; ++i) {
        if (std::abs(sampleAt(pcm, i)) > threshold)
            return i / 2;
    }
    return -1;
}

std::int64_t PulseServer::lastLoudFrame(const QByteArray& pcm, double threshold)
{
    // Starts at the right sample of the last frame. For an empty buffer the index starts at -1, so
    // the loop is skipped.
    for (std::int64_t i = frames(pcm) * 2 - 1; i >= 0; --i) {
        if (std::abs(sampleAt(pcm, i)) > threshold)
            return i / 2;
    }
    return -1;
}

} // namespace lumora::test
