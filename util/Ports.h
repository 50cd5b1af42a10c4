#pragma once

#include <QtGlobal>

// The well-known ports of the console and its peers. The runtime record (util/Endpoints.h)
// starts from these; tests and the sandbox's test instances replace them with free ports.

// UDP: the console's own port, the box's debug agent and the datagram relay.
constexpr quint16 kConsoleUdpPort = 19248;
constexpr quint16 kBoxDebugPort = 19247;
constexpr quint16 kRelayPort = 19246;
// HTTPS port of the cloud server's remote-command service.
constexpr quint16 kCloudCommandPort = 11443;

// TCP port of the box's own web service (remote-debug activation).
[[nodiscard]] constexpr int stbHttpPort() { return 12080; }
