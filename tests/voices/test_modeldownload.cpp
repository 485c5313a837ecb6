// The download of a natural voice against a model hub on loopback: the files checked, nothing half left.
#include "loopbackhub.h"

#include "voices/modeldownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace lumora;
using lumora::test::LoopbackHub;
using lumora::test::Serve;

namespace {

/** Every file and folder under root, relative, sorted. */
QStringList contents(const QString& root)
{
    QStringList result;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        result.append(QDir(root).relativeFilePath(it.next()));
    result.sort();
    return result;
}

const DownloadableVoice kVoice{QStringLiteral("zh_CN-test-medium"), QStringLiteral("rhasspy/piper-voices"),
                               QStringLiteral("zh/zh_CN/test/medium"), QStringLiteral("国语"), QStringLiteral("MIT"), 0, false};

TEST(ModelDownload, TheModelIsCheckedAndMovedIntoItsFolderWhole)
{
    LoopbackHub hub(kVoice, Serve::Right);
    QTemporaryDir models;
    ModelDownload download(kVoice, models.path());
    download.setEndpoint(hub.endpoint());
    qint64 listed = -1, last = 0;
    QObject::connect(&download, &ModelDownload::listed, [&](qint64 total) { listed = total; });
    QObject::connect(&download, &ModelDownload::progress, [&](qint64 received, qint64 total) {
        EXPECT_GE(received, last);
        EXPECT_EQ(total, listed);
        last = received;
    });
    ASSERT_EQ(download.run(), DownloadResult::Done) << qPrintable(download.message());
    EXPECT_EQ(listed, hub.model().size() + 33);
    EXPECT_EQ(last, listed);
    EXPECT_EQ(contents(models.path()),
              (QStringList{QStringLiteral("zh_CN-test-medium"), QStringLiteral("zh_CN-test-medium/zh_CN-test-medium.onnx"),
                           QStringLiteral("zh_CN-test-medium/zh_CN-test-medium.onnx.json")}));
    QFile model(download.destination() + QStringLiteral("/zh_CN-test-medium.onnx"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    EXPECT_EQ(model.readAll(), hub.model());
}

TEST(ModelDownload, AFailureSaysWhyAndLeavesNoHalfModel)
{
    const struct {
        const char* name;
        Serve serve;
        bool network;   // false: the hub's address has nobody listening
        qint64 free;    // the space the disk has, -1: as it is
        DownloadResult result;
        const char* says;
    } rows[] = {
        {"not_on_the_hub", Serve::TreeMissing, true, -1, DownloadResult::NotOnHub, "HTTP 404"},
        {"model_file_missing", Serve::ModelMissing, true, -1, DownloadResult::NotOnHub, "HTTP 404"},
        {"connection_broken_off", Serve::ModelCutShort, true, -1, DownloadResult::Damaged, "incomplete"},
        {"model_changed", Serve::ModelChanged, true, -1, DownloadResult::Damaged, "checksum"},
        {"description_changed", Serve::DescriptionChanged, true, -1, DownloadResult::Damaged, "checksum"},
        {"no_network", Serve::Right, false, -1, DownloadResult::NetworkError, "could not be downloaded"},
        {"disk_full", Serve::Right, true, 1000, DownloadResult::NoSpace, "free"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir models;
        // An earlier copy of the voice, which a failed download must leave as it was.
        QDir().mkpath(models.filePath(kVoice.name));
        QFile earlier(models.filePath(kVoice.name + QStringLiteral("/") + kVoice.name + QStringLiteral(".onnx")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        const QStringList before = contents(models.path());

        LoopbackHub hub(kVoice, row.serve);
        ModelDownload download(kVoice, models.path());
        if (row.network) {
            download.setEndpoint(hub.endpoint());
        } else {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            const quint16 port = closed.serverPort();
            closed.close();
            download.setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        }
        if (row.free >= 0)
            download.setFreeSpace([&](const QString&) { return row.free; });
        EXPECT_EQ(download.run(), row.result) << qPrintable(download.message());
        EXPECT_TRUE(download.message().contains(QString::fromLatin1(row.says))) << qPrintable(download.message());
        EXPECT_EQ(contents(models.path()), before);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), QByteArrayLiteral("earlier"));
        earlier.close();
    }
}

TEST(ModelDownload, TheHubsListGivesSizesAndChecksums)
{
    const QList<HubFile> files = hubFiles(QByteArrayLiteral(
        R"([{"type":"file","oid":"cac2","size":133,"lfs":{"oid":"6F52A7","size":63531379},"path":"a.onnx"},)"
        R"({"type":"file","oid":"73EC","size":4972,"path":"a.onnx.json"},{"type":"directory","path":"x"}])"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].size, 63531379); // the stored file's size, not the pointer's
    EXPECT_EQ(files[0].sha256, QStringLiteral("6f52a7"));
    EXPECT_TRUE(files[0].gitOid.isEmpty());
    EXPECT_EQ(files[1].gitOid, QStringLiteral("73ec"));
    EXPECT_TRUE(hubFiles("not json").isEmpty());

    // The default voice is the Mandarin one, and names are found without regard to case.
    EXPECT_TRUE(downloadableVoices().constFirst().isDefault);
    EXPECT_TRUE(downloadableVoices().constFirst().name.startsWith(QStringLiteral("zh_CN")));
    EXPECT_EQ(findDownloadableVoice(QStringLiteral("EN_US-LJSPEECH-MEDIUM"))->folder, QStringLiteral("en/en_US/ljspeech/medium"));
    EXPECT_EQ(findDownloadableVoice(QStringLiteral("nobody")), nullptr);
}

} // namespace
