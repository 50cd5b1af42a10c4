#pragma once

#include "util/Endpoints.h"

#include <QString>

// Points the console's endpoints at rd-sandbox on loopback, whatever the build profile, so that
// a test or benchmark driving the real session never reaches past this machine.
inline void useSandboxEndpoints(const QString& trustedCaFile)
{
    Endpoints& e = endpoints();
    e.consoleHost = QStringLiteral("127.0.0.1:18443");
    e.cloudServerHost = QStringLiteral("localhost");
    e.relayHostName = QStringLiteral("localhost");
    e.relayFallbackAddress = QStringLiteral("127.0.0.1");
    e.trustedCaFile = trustedCaFile;
}
