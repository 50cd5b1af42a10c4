/*
 * Plays the box's side of the exchange for UI tests over a loopback UDP socket. start() binds it
 * and publishes the port through endpoints(), so it must run before the console sends. Each
 * datagram is then unpacked to JSON, counted or recorded, and answered to its sender from the same
 * socket, all on the event loop.
 */
#include "tests/ui/FakeBox.h"

#include "codec/FrameCodec.h"
#include "session/SessionProtocol.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>

namespace {

QByteArray answer(const QJsonObject& object)
{
    return packDatagram(QJsonDocument(object).toJson(QJsonDocument::Compact), 0, endpoints().headerBias);
}

} // namespace

bool FakeBox::codecAvailable()
{
    // Packs a small sample reply; an empty result means that no frame can be made.
    return !answer(QJsonObject{{QStringLiteral("query"), QStringLiteral("execResult")}}).isEmpty();
}

bool FakeBox::start()
{
    connect(&socket, &QUdpSocket::readyRead, this, &FakeBox::onReadyRead);
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    // The shared record changes only after a successful bind, so a failure leaves the old port in
    // place.
    endpoints().boxDebugPort = socket.localPort();
    return true;
}

void FakeBox::onReadyRead()
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const QByteArray data = datagram.data();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
        const std::vector<std::uint8_t> text = decompressFrame(bytes, static_cast<std::uint32_t>(data.size()), 4);
        // The text ends at the first zero byte, or at the buffer's end if there is none, since
        // bytes after a zero would spoil the JSON.
        const QByteArray json(reinterpret_cast<const char*>(text.data()),
                              static_cast<int>(qstrnlen(reinterpret_cast<const char*>(text.data()), text.size())));
        const QJsonObject request = QJsonDocument::fromJson(json).object();
        const QString command = request.value(QStringLiteral("cmd")).toString();
        QJsonObject reply{{QStringLiteral("query"), QStringLiteral("execResult")}};
        if (command == QLatin1String("connectTest")) {
            ++connectTestCount;
            reply.insert(QStringLiteral("result"), QStringLiteral("[connectOk.]"));
        } else {
            commandsSeen << command;
            // The request's id returns as cmd_id, which lets the console match a result to its
            // command.
            reply.insert(QStringLiteral("cmd_id"), request.value(QStringLiteral("id")).toInt());
            reply.insert(QStringLiteral("result"), results.value(command, QStringLiteral("ok: ") + command));
        }
        socket.writeDatagram(answer(reply), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}
