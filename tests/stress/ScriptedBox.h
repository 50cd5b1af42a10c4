/*
 * Binds a UDP socket, decodes each datagram that arrives into a JSON object and keeps it in a
 * list, which the query methods filter by "cmd"; the answer methods send JSON back through the
 * same socket. Datagrams are taken in only while the event loop runs.
 */
#pragma once

#include "codec/FrameCodec.h"
#include "session/SessionProtocol.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

// A box's debug agent on 127.0.0.1, on a free port, that answers only when the test says so:
// the stress tests decide when each piece of output goes out. start() points
// endpoints().boxDebugPort at it; answers go to the console's port, endpoints().consoleUdpPort.
class ScriptedBox : public QObject
{
public:
    [[nodiscard]] bool start()
    {
        if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        // Port 0 lets the system choose, so the number is known only after the bind.
        endpoints().boxDebugPort = socket.localPort();
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead may stand for several datagrams, so all waiting ones are drained here.
            while (socket.hasPendingDatagrams()) {
                const QByteArray bytes = socket.receiveDatagram().data();
                const std::vector<std::uint8_t> text = decompressFrame(
                    reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::uint32_t(bytes.size()), 4);
                const auto* chars = reinterpret_cast<const char*>(text.data());
                // The text ends at its first NUL or at its full size. Text that is not a JSON
                // object is stored as an empty object, which commands() then includes.
                received << QJsonDocument::fromJson(QByteArray(chars, int(qstrnlen(chars, uint(text.size()))))).object();
            }
        });
        return true;
    }

    [[nodiscard]] int connectTests() const
    {
        int n = 0;
        for (const QJsonObject& message : received)
            n += message.value(QLatin1String("cmd")).toString() == QLatin1String("connectTest");
        return n;
    }
    // Command messages received, oldest first.
    [[nodiscard]] QList<QJsonObject> commands() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& message : received)
            if (message.value(QLatin1String("cmd")).toString() != QLatin1String("connectTest"))
                out << message;
        return out;
    }

    void answerConnectOk()
    {
        send({{QStringLiteral("query"), QStringLiteral("execResult")}, {QStringLiteral("result"), QStringLiteral("[connectOk.]")}});
    }
    void answerPiece(const QString& text, qint64 cmdId)
    {
        send({{QStringLiteral("query"), QStringLiteral("execResult")},
              {QStringLiteral("result"), text},
              {QStringLiteral("cmd_id"), cmdId}});
    }

private:
    void send(const QJsonObject& message)
    {
        // Port and bias are read at each send, so consoleUdpPort must be set before an answer goes
        // out.
        socket.writeDatagram(packDatagram(QJsonDocument(message).toJson(QJsonDocument::Compact), 0, endpoints().headerBias),
            QHostAddress::LocalHost, endpoints().consoleUdpPort);
    }

    QUdpSocket socket;
    // Never cleared: counts cover the object's whole life.
    QList<QJsonObject> received;
};
