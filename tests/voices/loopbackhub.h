#pragma once
// A model hub on loopback for the tests of the download of natural voices.
#include "voices/modeldownload.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace lumora::test {

/** How the hub on loopback answers. */
enum class Serve { Right, TreeMissing, ModelMissing, ModelCutShort, ModelChanged, DescriptionChanged };

/**
 * A model hub on 127.0.0.1 for one voice: the tree of its folder (sizes, the model's SHA-256 in its LFS entry and
 * the description's git blob id) and the two files, served as serve says.
 */
class LoopbackHub {
public:
    LoopbackHub(const DownloadableVoice& voice, Serve serve) : m_voice(voice), m_serve(serve)
    {
        m_model = QByteArray(300 * 1024, '\0');
        for (qsizetype i = 0; i < m_model.size(); ++i)
            m_model[i] = char((i * 7919) % 251);
        m_description = QByteArrayLiteral("{\"audio\": {\"sample_rate\": 22050}}");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_requests.erase(socket);
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl endpoint() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    const QByteArray& model() const { return m_model; }

private:
    QString base() const { return m_voice.folder + QLatin1Char('/') + m_voice.name; }

    QByteArray tree() const
    {
        const QByteArray blob = "blob " + QByteArray::number(m_description.size()) + '\0' + m_description;
        const QJsonArray entries{
            QJsonObject{{QStringLiteral("type"), QStringLiteral("directory")}, {QStringLiteral("path"), m_voice.folder + QStringLiteral("/sub")}},
            QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                        {QStringLiteral("path"), base() + QStringLiteral(".onnx")},
                        {QStringLiteral("size"), m_model.size()},
                        {QStringLiteral("oid"), QStringLiteral("0000")},
                        {QStringLiteral("lfs"), QJsonObject{{QStringLiteral("oid"), QString::fromLatin1(QCryptographicHash::hash(m_model, QCryptographicHash::Sha256).toHex())},
                                                            {QStringLiteral("size"), m_model.size()}}}},
            QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                        {QStringLiteral("path"), base() + QStringLiteral(".onnx.json")},
                        {QStringLiteral("size"), m_description.size()},
                        {QStringLiteral("oid"), QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha1).toHex())}},
            QJsonObject{{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("path"), m_voice.folder + QStringLiteral("/MODEL_CARD")}, {QStringLiteral("size"), 5}},
        };
        return QJsonDocument(entries).toJson();
    }

    void answer(QTcpSocket* socket)
    {
        // Requests one after another on a kept connection, each answered in turn.
        m_requests[socket] += socket->readAll();
        for (;;) {
            // Looked up again each time: an answer that breaks the connection off forgets the socket.
            const auto buffer = m_requests.find(socket);
            const qsizetype end = buffer == m_requests.end() ? -1 : buffer->second.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray request = buffer->second.left(end);
            buffer->second.remove(0, end + 4);
            respond(socket, request);
        }
    }

    void respond(QTcpSocket* socket, const QByteArray& request)
    {
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        const QString tree = QStringLiteral("/api/models/%1/tree/main/%2").arg(m_voice.repository, m_voice.folder);
        const QString files = QStringLiteral("/%1/resolve/main/%2").arg(m_voice.repository, base());
        if (path == tree && m_serve != Serve::TreeMissing)
            return reply(socket, "200 OK", this->tree());
        if (path == files + QStringLiteral(".onnx.json")) {
            QByteArray body = m_description;
            if (m_serve == Serve::DescriptionChanged)
                body[2] = 'A';
            return reply(socket, "200 OK", body);
        }
        if (path == files + QStringLiteral(".onnx") && m_serve != Serve::ModelMissing) {
            QByteArray body = m_model;
            if (m_serve == Serve::ModelChanged)
                body[body.size() / 2] = char(body[body.size() / 2] ^ 1);
            if (m_serve == Serve::ModelCutShort) {
                // The whole length announced, a third sent, then the connection broken off.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
                socket->write(body.left(body.size() / 3));
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            return reply(socket, "200 OK", body);
        }
        reply(socket, "404 Not Found", "Entry not found");
    }

    static void reply(QTcpSocket* socket, const char* status, const QByteArray& body)
    {
        socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body);
    }

    DownloadableVoice m_voice;
    Serve m_serve;
    QByteArray m_model;
    QByteArray m_description;
    std::map<QTcpSocket*, QByteArray> m_requests; // before the server: its sockets still use it as they go
    QTcpServer m_server;
};

} // namespace lumora::test
