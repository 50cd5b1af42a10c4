#pragma once

#include "util/Endpoints.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QUdpSocket>

// Points every peer of the console at loopback ports that this process holds and where nothing
// answers, and lets the console's session take any free UDP port. A test that fakes no peer then
// never reaches the fixed ports, where a sandbox or console running on this machine may listen,
// and never waits on another test. Datagrams to the UDP port are dropped unread; the TCP port is
// bound without listening, so a request to it is refused at once. Tests that fake a peer write
// its port over the one set here. The sockets live as long as the application object.
[[nodiscard]] inline bool isolateEndpoints()
{
    auto* silentUdp = new QUdpSocket(QCoreApplication::instance());
    auto* refusingTcp = new QTcpSocket(QCoreApplication::instance());
    if (!silentUdp->bind(QHostAddress(QHostAddress::LocalHost), 0) || !refusingTcp->bind(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    Endpoints& e = endpoints();
    e.consoleUdpPort = 0;
    e.boxDebugPort = silentUdp->localPort();
    e.relayPort = silentUdp->localPort();
    e.boxWebPort = refusingTcp->localPort();
    e.cloudCommandPort = refusingTcp->localPort();
    e.consoleHost = QStringLiteral("127.0.0.1:%1").arg(refusingTcp->localPort());
    e.cloudServerHost = QStringLiteral("127.0.0.1");
    e.relayHostName = QStringLiteral("localhost");
    e.relayFallbackAddress = QStringLiteral("127.0.0.1");
    return true;
}
