#pragma once

#include "util/Ports.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The cloud endpoints and shared constants the console talks to, in one runtime record.
// Initialised from the values chosen at configure time (util/EndpointDefaults.h.in);
// tests point it at loopback in-process before the first request. Read on the GUI thread.
struct Endpoints {
    QString organizationDomain;   // domain of the application identity
    QString consoleHost;          // host[:port] of the cloud console login URL
    QString cloudServerHost;      // default cloud server host (remote-command service)
    QString cloudServerIntraIp;   // default intranet address of the cloud server
    QString wechatServerHost;     // default host of the "wechatServer" section
    QString wechatServerIntraIp;  // default intranet address of the wechat and console servers
    QString relayHostName;        // datagram relay, looked up for device-number targets
    QString relayFallbackAddress; // IPv4 taken when the relay lookup fails
    std::uint32_t headerBias = 0; // added to the device number in the datagram header
    QStringList macPrefixes;      // the nine MAC prefixes, in table order
    QString trustedCaFile;        // extra CA (PEM) trusted for HTTPS; empty: system CAs only
    // Ports of the datagram session and the activation requests. The console binds
    // consoleUdpPort when its session is created (0: any free port, for tests).
    quint16 consoleUdpPort = kConsoleUdpPort;
    quint16 boxDebugPort = kBoxDebugPort;
    quint16 relayPort = kRelayPort;
    quint16 boxWebPort = stbHttpPort();
    quint16 cloudCommandPort = kCloudCommandPort;
    // How long the console waits for a box to come back after "reboot" before it disconnects.
    int rebootWaitMs = 180000;
};

// The process-wide record; mutable so that tests can redirect it.
Endpoints& endpoints();

// The configured defaults, untouched by later changes to endpoints().
[[nodiscard]] Endpoints defaultEndpoints();
