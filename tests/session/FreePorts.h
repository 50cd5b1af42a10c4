#pragma once

#include "util/Endpoints.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>
#include <memory>
#include <vector>

// Points the session's ports at ports that are free on this machine right now, so that a
// console, rd-sandbox or another test run beside this one keeps its own. A UDP port for the box
// or the relay is free on every address in `peerAddresses` (the console sends to one port number
// whatever the peer's address).
inline quint16 freeUdpPortOn(const QStringList& addresses)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::vector<std::unique_ptr<QUdpSocket>> held;
        quint16 port = 0;
        bool all = true;
        for (const QString& address : addresses) {
            auto socket = std::make_unique<QUdpSocket>();
            if (!socket->bind(QHostAddress(address), port)) {
                all = false;
                break;
            }
            port = socket->localPort();
            held.push_back(std::move(socket));
        }
        if (all)
            return port;
    }
    return 0;
}

inline quint16 freeTcpPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

inline void useFreePorts(const QStringList& peerAddresses = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3"),
                                                             QStringLiteral("127.0.0.4")})
{
    Endpoints& e = endpoints();
    e.consoleUdpPort = freeUdpPortOn({QStringLiteral("0.0.0.0")});
    e.boxDebugPort = freeUdpPortOn(peerAddresses);
    e.relayPort = freeUdpPortOn(peerAddresses);
    e.boxWebPort = freeTcpPort();
    e.cloudCommandPort = freeTcpPort();
}
