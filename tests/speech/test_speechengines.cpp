#include "recordingsink.h"

#include "speech/espeakengine.h"
#include "speech/speechdengine.h"
#include "speech/speechengines.h"
#include "support/pulseserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <thread>

using namespace lumora;
using namespace lumora::speech;
using lumora::test::RecordingSink;
using namespace std::chrono_literals;

namespace {

/** Sets SPEECHD_ADDRESS for the test and puts the former value back. */
class ScopedAddress {
public:
    explicit ScopedAddress(const QString& address) : m_old(qgetenv("SPEECHD_ADDRESS")), m_had(qEnvironmentVariableIsSet("SPEECHD_ADDRESS"))
    {
        qputenv("SPEECHD_ADDRESS", address.toUtf8());
    }
    ~ScopedAddress()
    {
        if (m_had)
            qputenv("SPEECHD_ADDRESS", m_old);
        else
            qunsetenv("SPEECHD_ADDRESS");
    }

private:
    QByteArray m_old;
    bool m_had;
};

TEST(SpeechdMapping, RateAndVolumeOnTheServersScale)
{
    const std::pair<int, int> rates[] = {{0, 0}, {5, 50}, {-5, -50}, {10, 100}, {15, 100}, {-10, -100}, {-30, -100}};
    for (auto [rate, server] : rates)
        EXPECT_EQ(SpeechdEngine::serverRate(rate), server) << rate;
    const std::pair<int, int> volumes[] = {{0, -100}, {50, 0}, {100, 100}, {75, 50}, {130, 100}};
    for (auto [volume, server] : volumes)
        EXPECT_EQ(SpeechdEngine::serverVolume(volume), server) << volume;
}

TEST(SpeechEngines, WithoutAServerOnlyTheEspeakVoicesAreListedAndNothingWaits)
{
    QTemporaryDir dir;
    const ScopedAddress address(QStringLiteral("unix_socket:") + dir.filePath(QStringLiteral("missing/speechd.sock")));
    QString error;
    EXPECT_EQ(SpeechdEngine::connect(1500, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("missing/speechd.sock"))) << qPrintable(error);

    RecordingSink sink;
    const auto engine = createSpeechEngine(&sink, true);
    const QList<VoiceInfo> voices = engine->voices();
    ASSERT_EQ(voices.size(), espeakVoices().size());
    for (const VoiceInfo& voice : voices)
        EXPECT_EQ(voice.backend, QStringLiteral("espeak-ng")) << qPrintable(voice.description);
    EXPECT_TRUE(engine->speakPurge(QStringLiteral("你好")));
    EXPECT_GT(sink.frameCount(), 0u);
}

TEST(SpeechEngines, AServerThatNeverAnswersIsGivenUp)
{
    // A socket that accepts connections and never says a word.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speechd.sock"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof(name.sun_path));
    std::copy(encoded.begin(), encoded.end(), name.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&name), sizeof(name)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const ScopedAddress address(QStringLiteral("unix_socket:") + path);
    QString error;
    auto attempt = std::async(std::launch::async, [&] { return SpeechdEngine::connect(300, &error); });
    ASSERT_EQ(attempt.wait_for(20s), std::future_status::ready) << "the connection attempt must give up";
    EXPECT_EQ(attempt.get(), nullptr);
    EXPECT_FALSE(error.isEmpty());
    ::close(listener);
}

// libspeechd parses the voice list with a strstr from the start of the reply for every line; under
// AddressSanitizer each strstr also measures the whole reply, and listing espeak-ng's 13,000 voice
// variants takes minutes instead of 1.5 s.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSlowVoiceListing = true;
#else
constexpr bool kSlowVoiceListing = false;
#endif

/** A private speech-dispatcher server, with a private PulseAudio server to speak into (or none). */
class PrivateSpeechServer {
public:
    ~PrivateSpeechServer() { stop(); }

    /** Whether the programs the server needs are there (else the test is skipped). */
    static bool installed()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty();
    }

    /** Starts the servers; false with the reason in error. */
    bool start(bool withSound, QString* error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString root = m_dir.path();
        for (const char* sub : {"config", "cache", "log"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // The sound server is the tests' own: it answers before the speech server starts, and it stays off the
        // session bus, where another one already holds the name a second server would claim and then stop.
        if (withSound) {
            m_pulse = std::make_unique<test::PulseServer>(QStringLiteral("speech"));
            if (!m_pulse->start(error))
                return false;
        }
        // Set by the sound server while it lives: where its clients find it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        if (!withSound)
            env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + root + QStringLiteral("/none"));
        m_socket = root + QStringLiteral("/speechd.sock");
        m_server.setProcessEnvironment(env);
        m_server.start(QStringLiteral("speech-dispatcher"),
                       {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-S"), m_socket,
                        QStringLiteral("-L"), root + QStringLiteral("/log")});
        // It lists its modules' voices before it opens the socket: seconds on a loaded machine.
        for (int i = 0; i < 1200 && !QFileInfo::exists(m_socket) && m_server.state() != QProcess::NotRunning; ++i)
            std::this_thread::sleep_for(25ms);
        if (!QFileInfo::exists(m_socket)) {
            *error = QStringLiteral("speech-dispatcher did not open its socket within 30 s");
            return false;
        }
        return true;
    }

    QString address() const { return QStringLiteral("unix_socket:") + m_socket; }

    void stop()
    {
        // The speech server first (it ends its synthesizer modules), then the sound server, each by its own id.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(1000)) {
                m_server.kill();
                m_server.waitForFinished(1000);
            }
        }
        m_pulse.reset();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<test::PulseServer> m_pulse;
    QProcess m_server;
    QString m_socket;
};

int firstServerVoice(const QList<VoiceInfo>& voices, const QString& description)
{
    for (int i = 0; i < voices.size(); ++i) {
        if (voices[i].backend == QStringLiteral("speech-dispatcher") && voices[i].description.endsWith(description))
            return i;
    }
    return -1;
}

TEST(SpeechEngines, ServerVoicesFollowTheEspeakOnesAndSpeakThroughTheServer)
{
    if (kSlowVoiceListing)
        GTEST_SKIP() << "listing the server's voices takes minutes under AddressSanitizer";
    if (!PrivateSpeechServer::installed())
        GTEST_SKIP() << "speech-dispatcher or PulseAudio is not installed";
    PrivateSpeechServer server;
    QString error;
    ASSERT_TRUE(server.start(true, &error)) << qPrintable(error);
    const ScopedAddress address(server.address());
    RecordingSink sink;
    // As createSpeechEngine puts it together, with time to list the voices on a slow (sanitizer) build.
    auto speechd = SpeechdEngine::connect(1500, &error, 60000);
    ASSERT_NE(speechd, nullptr) << qPrintable(error);
    // The server starts its synthesizer module at the first speak; on a loaded machine that takes longer than
    // the five seconds a desktop gets.
    speechd->setStartTimeout(30000);
    const auto engine = combineSpeechEngines(std::make_unique<EspeakEngine>(&sink), std::move(speechd));
    const QList<VoiceInfo> voices = engine->voices();
    const int espeakCount = static_cast<int>(espeakVoices().size());
    ASSERT_GT(voices.size(), espeakCount) << "the server's voices are listed";
    for (int i = 0; i < voices.size(); ++i) {
        const bool fromServer = i >= espeakCount;
        EXPECT_EQ(voices[i].backend, fromServer ? QStringLiteral("speech-dispatcher") : QStringLiteral("espeak-ng"));
        if (fromServer) {
            EXPECT_TRUE(voices[i].description.startsWith(QStringLiteral("speech-dispatcher ")))
                << qPrintable(voices[i].description);
        }
        EXPECT_FALSE(voices[i].description.contains(QLatin1Char('+'))) << "no variants: " << qPrintable(voices[i].description);
    }
    const int english = firstServerVoice(voices, QStringLiteral("English (America)"));
    ASSERT_GE(english, espeakCount);
    EXPECT_EQ(voices[english].language, QStringLiteral("en-US"));

    ASSERT_TRUE(engine->selectVoice(english));
    engine->setRate(5);
    // What follows waits for the server's speech; without it each step would wait its timeout in turn.
    ASSERT_TRUE(engine->speakPurge(QStringLiteral("hello"))) << qPrintable(engine->lastError());
    EXPECT_EQ(sink.frameCount(), 0u) << "the server plays its own sound";

    // Markup reaches the server as markup, malformed markup as text; both are spoken to the end.
    EXPECT_TRUE(engine->speakPurge(QStringLiteral("<speak>one <break time=\"100ms\"/> two</speak>"), SpeakOptions{true}));
    EXPECT_TRUE(engine->speakPurge(QStringLiteral("<b>three"), SpeakOptions{true}));

    engine->speakAsync(QStringLiteral("one"));
    engine->speakAsync(QStringLiteral("two"));
    engine->waitUntilDone();

    // A purge from another thread releases a speak that waits for the server.
    auto waiting = std::async(std::launch::async, [&] {
        return engine->speakPurge(QStringLiteral("This is a long sentence that takes the server several seconds to "
                                                 "speak, far longer than the test waits before it purges it."));
    });
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(engine->speakPurge(QString()));
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());

    // File output needs sound back, which the server does not give.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.wav"));
    EXPECT_FALSE(engine->speakToFile(QStringLiteral("hello"), AudioFormat::fromIndex(24), file, {}, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("speech-dispatcher"))) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(file));

    // Back on an espeak-ng voice, speech and files go through Lumora again.
    ASSERT_TRUE(engine->selectVoice(0));
    EXPECT_TRUE(engine->speakPurge(QStringLiteral("你好")));
    EXPECT_GT(sink.frameCount(), 0u);
    EXPECT_TRUE(engine->speakToFile(QStringLiteral("你好"), AudioFormat::fromIndex(24), file));
    engine->reset();
    EXPECT_EQ(engine->currentVoice(), 0);
}

TEST(SpeechEngines, AServerWithoutSoundOutputDoesNotHoldASpeakForever)
{
    if (kSlowVoiceListing)
        GTEST_SKIP() << "listing the server's voices takes minutes under AddressSanitizer";
    if (!PrivateSpeechServer::installed())
        GTEST_SKIP() << "speech-dispatcher is not installed";
    PrivateSpeechServer server;
    QString error;
    ASSERT_TRUE(server.start(false, &error)) << qPrintable(error);
    const ScopedAddress address(server.address());
    const auto engine = SpeechdEngine::connect(3000, &error, 60000);
    ASSERT_NE(engine, nullptr) << qPrintable(error);
    engine->setStartTimeout(500);
    // Run on a thread of its own, so that a hang fails the test instead of holding it.
    auto spoken = std::make_shared<std::promise<bool>>();
    std::thread([e = engine.get(), spoken] { spoken->set_value(e->speakPurge(QStringLiteral("a"))); }).detach();
    auto result = spoken->get_future();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready) << "a server that does not speak must not hold the speak";
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(engine->lastError().isEmpty());
    engine->speakAsync(QStringLiteral("a"));
    engine->waitUntilDone(); // returns: gives up the same way
}

} // namespace
