#pragma once

#include "sim/SandboxPorts.h"
#include "util/Endpoints.h"

#include <QString>

// Points the console's endpoints at rd-sandbox on loopback, whatever the build profile, so that
// a test or benchmark driving the real session never reaches past this machine. The ports are
// those of the sandbox's ready line (the fixed ones by default). The console's own UDP port
// becomes 0, any free one, so that it runs beside a console on this machine; the caller writes
// back the port its session took where a fake peer needs it.
inline void useSandboxEndpoints(const QString& trustedCaFile, const SandboxPorts& ports = SandboxPorts())
{
    Endpoints& e = endpoints();
    e.consoleHost = QStringLiteral("127.0.0.1:%1").arg(ports.login);
    e.cloudServerHost = QStringLiteral("localhost");
    e.relayHostName = QStringLiteral("localhost");
    e.relayFallbackAddress = QStringLiteral("127.0.0.1");
    e.trustedCaFile = trustedCaFile;
    e.cloudCommandPort = ports.command;
    e.relayPort = ports.relay;
    e.boxDebugPort = ports.agent;
    e.boxWebPort = ports.web;
    e.consoleUdpPort = 0;
}
