// lumora-cli with natural voices: listed after espeak-ng's when the runtime and a model are there, removed with
// one message when the runtime is not, planned with the model's ids, exported, and downloaded from a model hub
// on loopback.
#include "clirunner.h"
#include "support/tempdatafolder.h"
#include "../speech/speechtestutil.h"
#include "../voices/loopbackhub.h"

#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "speech/onnxruntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

/** Sets an environment variable for the test and puts the former value back. */
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

/** lumora-cli run while this process's event loop goes on (a server of the test must answer it). */
CliResult runCliServing(const QStringList& args)
{
    QProcess p;
    p.start(cliPath(), args);
    CliResult r;
    if (!p.waitForStarted())
        return r;
    p.closeWriteChannel();
    for (int i = 0; i < 3000 && p.state() != QProcess::NotRunning; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        p.waitForFinished(10);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString testVoiceFolder()
{
    const QString folder = qEnvironmentVariable("LUMORA_TEST_MODELS", QStringLiteral(LUMORA_TEST_MODELS))
                           + QStringLiteral("/en_US-ljspeech-medium");
    return QFile::exists(folder + QStringLiteral("/en_US-ljspeech-medium.onnx")) ? folder : QString();
}

class CliNatural : public ::testing::Test {
protected:
    QString writeText(const QString& text)
    {
        const QString path = folder.path() + QStringLiteral("in.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    TempDataFolder folder;
};

TEST_F(CliNatural, WithoutTheRuntimeTheVoicesAreRemovedWithOneMessage)
{
    const QString voice = folder.path() + QStringLiteral("models/en_US-x-medium/en_US-x-medium");
    QDir().mkpath(QFileInfo(voice).path());
    QFile config(voice + QStringLiteral(".onnx.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"audio": {"sample_rate": 22050}, "language": {"code": "en_US"},
                    "phoneme_id_map": {"^": [1], "_": [0], "$": [2]}})");
    config.close();
    QFile model(voice + QStringLiteral(".onnx"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("model");
    model.close();

    const ScopedEnv none("LUMORA_ONNXRUNTIME", "none");
    const CliResult r = runCli({QStringLiteral("voices")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QString::fromUtf8(r.out).contains(QStringLiteral("Natural")));
    EXPECT_EQ(QString::fromUtf8(r.err).count(QStringLiteral("natural voices were removed")), 1) << r.err.toStdString();
    EXPECT_TRUE(r.lines().constFirst().startsWith(QStringLiteral("0\tLumora Mandarin Female")));
}

TEST_F(CliNatural, AVoiceFromTheModelFolderIsListedPlannedWithItsIdsAndExported)
{
    if (!lumora::speech::OnnxRuntime::shared())
        GTEST_SKIP() << "ONNX Runtime is not installed";
    const QString voices = testVoiceFolder();
    if (voices.isEmpty())
        GTEST_SKIP() << "the test voice is not there (scripts/neural-runtime.sh test fetches it)";
    // The folder the user chose, in the settings.
    SettingsFile settings(folder.settingsPath());
    ASSERT_TRUE(settings.write(keys::ModelFolder, QFileInfo(voices).path()));

    const CliResult list = runCli({QStringLiteral("voices")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QString last = list.lines().constLast();
    EXPECT_TRUE(last.endsWith(QStringLiteral("\tLumora Natural English (US) ljspeech\tLumora Natural English (US) ljspeech")))
        << qPrintable(last);
    const QString index = last.section(u'\t', 0, 0);

    const QString text = writeText(QStringLiteral("Gate 12 is now open."));
    const CliResult plan = runCli({QStringLiteral("plan"), QStringLiteral("--voice"), index, QStringLiteral("--phonemes"), text});
    ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
    const QJsonObject segment = QJsonDocument::fromJson(plan.lines().constFirst().toUtf8()).object();
    const QJsonObject run = segment.value(QStringLiteral("phonemes")).toArray().at(0).toObject();
    EXPECT_EQ(run.value(QStringLiteral("voice")).toString(), QStringLiteral("piper/en_US-ljspeech-medium"));
    const QJsonArray ids = run.value(QStringLiteral("ids")).toArray();
    ASSERT_GT(ids.size(), 20);
    EXPECT_EQ(ids.first().toInt(), 1); // "^"
    EXPECT_EQ(ids.last().toInt(), 2);  // "$"

    const QString wav = folder.path() + QStringLiteral("out.wav");
    const CliResult exported = runCli({QStringLiteral("export"), QStringLiteral("--voice"), index, text, wav});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const WavContents sound = readWav(wav);
    ASSERT_TRUE(sound.opened);
    EXPECT_GT(sound.seconds(), 0.8);
    EXPECT_GT(rms(sound.samples), 0.02);
}

TEST_F(CliNatural, DownloadFetchesTheVoiceWithItsChecksFromTheHubOfHfEndpoint)
{
    const DownloadableVoice& voice = *findDownloadableVoice(QStringLiteral("en_US-john-medium"));
    LoopbackHub hub(voice, Serve::Right);
    const ScopedEnv endpoint("HF_ENDPOINT", hub.endpoint().toString().toUtf8());
    const CliResult r = runCliServing({QStringLiteral("voices"), QStringLiteral("--download"), voice.name});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("licence MIT"))) << r.err.toStdString();
    QFile model(folder.path() + QStringLiteral("models/en_US-john-medium/en_US-john-medium.onnx"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    EXPECT_EQ(model.readAll(), hub.model());

    const CliResult missing = runCliServing({QStringLiteral("voices"), QStringLiteral("--download"), QStringLiteral("zh_CN-huayan-medium")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(missing.err).contains(QStringLiteral("HTTP 404"))) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("models/zh_CN-huayan-medium")));
    EXPECT_EQ(runCli({QStringLiteral("voices"), QStringLiteral("--download"), QStringLiteral("nobody")}).exitCode, 2);
}

} // namespace
