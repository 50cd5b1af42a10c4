/*
 * Fills an endpoint record from the configured constants and keeps one process-wide copy. Each
 * defaultEndpoints() call builds a fresh record, while endpoints() hands out the same mutable one.
 */
#include "util/Endpoints.h"

#include "util/EndpointDefaults.h"

Endpoints defaultEndpoints()
{
    using namespace endpoint_defaults;
    Endpoints e;
    e.organizationDomain = QString::fromUtf8(kOrganizationDomain);
    e.consoleHost = QString::fromUtf8(kConsoleHost);
    e.cloudServerHost = QString::fromUtf8(kCloudServerHost);
    e.cloudServerIntraIp = QString::fromUtf8(kCloudServerIntraIp);
    e.wechatServerHost = QString::fromUtf8(kWechatServerHost);
    e.wechatServerIntraIp = QString::fromUtf8(kWechatServerIntraIp);
    e.relayHostName = QString::fromUtf8(kRelayHost);
    e.relayFallbackAddress = QString::fromUtf8(kRelayFallbackAddress);
    e.headerBias = kHeaderBias;
    for (const char* prefix : kMacPrefixes)
        e.macPrefixes << QString::fromLatin1(prefix);
    e.trustedCaFile = QString::fromUtf8(kTrustedCaFile);
    return e;
}

Endpoints& endpoints()
{
    // Built on the first call only, so later changes to it persist.
    static Endpoints record = defaultEndpoints();
    return record;
}
