#pragma once

#include "codec/FrameCodec.h"
#include "session/SessionProtocol.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

// A stand-in for the box's debug agent or the datagram relay on a loopback address (port 0: any
// free port): it decodes every datagram the console sends and answers with frames of its own
// to the console's port in the endpoint record.
class FakeUdpPeer : public QObject
{
    Q_OBJECT
public:
    struct Received {
        quint32 header = 0;
        QByteArray text;   // the decoded message
        QJsonObject json;  // the message as an object (empty when not one)
        quint16 fromPort = 0;
    };

    FakeUdpPeer(const QString& address, quint16 port)
    {
        ok = socket.bind(QHostAddress(address), port);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                const QByteArray bytes = d.data();
                Received r;
                r.fromPort = quint16(d.senderPort());
                if (bytes.size() >= 4)
                    r.header = qFromLittleEndian<quint32>(bytes.constData());
                const std::vector<std::uint8_t> text = decompressFrame(
                    reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::uint32_t(bytes.size()), 4);
                if (!text.empty())
                    r.text = QByteArray(reinterpret_cast<const char*>(text.data()), int(text.size()) - 1);
                r.json = QJsonDocument::fromJson(r.text).object();
                received << r;
            }
        });
    }

    // Connection tests received (keep-alives included).
    [[nodiscard]] int connectTests() const
    {
        int n = 0;
        for (const Received& r : received)
            n += r.json.value(QLatin1String("cmd")).toString() == QLatin1String("connectTest");
        return n;
    }
    // Command messages received, oldest first.
    [[nodiscard]] QList<Received> commands() const
    {
        QList<Received> out;
        for (const Received& r : received)
            if (r.json.value(QLatin1String("cmd")).toString() != QLatin1String("connectTest"))
                out << r;
        return out;
    }

    [[nodiscard]] quint16 port() const { return socket.localPort(); }

    // Sends raw bytes to the console's port.
    void sendRaw(const QByteArray& bytes) { socket.writeDatagram(bytes, QHostAddress::LocalHost, endpoints().consoleUdpPort); }
    // Sends one message packed as a frame.
    void sendMessage(const QJsonObject& message)
    {
        sendRaw(packDatagram(QJsonDocument(message).toJson(QJsonDocument::Compact), 0, endpoints().headerBias));
    }
    void answerConnectOk()
    {
        sendMessage({{QStringLiteral("query"), QStringLiteral("execResult")}, {QStringLiteral("result"), QStringLiteral("[connectOk.]")}});
    }
    void answerPiece(const QString& text, qint64 cmdId)
    {
        sendMessage({{QStringLiteral("query"), QStringLiteral("execResult")},
                     {QStringLiteral("result"), text},
                     {QStringLiteral("cmd_id"), cmdId}});
    }

    bool ok = false;
    QUdpSocket socket;
    QList<Received> received;
};
