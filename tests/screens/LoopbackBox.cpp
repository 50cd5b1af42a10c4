/*
 * Plays the box's side of a session over one UDP socket: each datagram is decompressed, parsed as
 * JSON and answered with a compact JSON reply packed as a frame. start() has to succeed before
 * port() gives a port to send to. Texts set through setResult() are looked up when a command
 * arrives, so they can change between commands.
 */
#include "tests/screens/LoopbackBox.h"

#include "codec/FrameCodec.h"
#include "session/SessionProtocol.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>

bool LoopbackBox::start()
{
    connect(&socket, &QUdpSocket::readyRead, this, &LoopbackBox::onReadyRead);
    return socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
}

void LoopbackBox::onReadyRead()
{
    // Empties the queue, because Qt does not emit readyRead again for datagrams left unread.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const QByteArray data = datagram.data();
        const std::vector<std::uint8_t> text = decompressFrame(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                               static_cast<std::uint32_t>(data.size()), kDatagramHeaderSize);
        // The frame may carry a terminating zero: the JSON text ends before it.
        const auto* chars = reinterpret_cast<const char*>(text.data());
        const QJsonObject request = QJsonDocument::fromJson(QByteArray(chars, static_cast<int>(qstrnlen(chars, text.size())))).object();
        const QString command = request.value(QStringLiteral("cmd")).toString();
        QJsonObject reply{{QStringLiteral("query"), QStringLiteral("execResult")}};
        if (command == QLatin1String("connectTest")) {
            reply.insert(QStringLiteral("result"), QStringLiteral("[connectOk.]"));
        } else {
            // A missing id goes back as 0. Text that is no JSON object leaves the request empty
            // and ends up here too.
            reply.insert(QStringLiteral("cmd_id"), request.value(QStringLiteral("id")).toInt());
            reply.insert(QStringLiteral("result"), results.value(command, QStringLiteral("ok")));
        }
        const QByteArray answer = packDatagram(QJsonDocument(reply).toJson(QJsonDocument::Compact), 0, endpoints().headerBias);
        socket.writeDatagram(answer, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}
