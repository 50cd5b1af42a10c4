#pragma once

#include <QByteArray>
#include <QString>

// The process-wide record of the cloud endpoints: for the cloud server, the wechat server and
// the cloud console a host name and an intranet IPv4 address, each in a fixed-width,
// NUL-terminated field. It starts from built-in defaults (util/Endpoints.h) and the optional
// file "config/cloudServers.conf" (relative to the working directory) redirects them. Built
// once on first use, read-only afterwards.
class CloudServerConfig
{
public:
    static constexpr int kDomainSize = 64; // at most 63 characters
    static constexpr int kIpSize = 16;     // at most 15 characters
    static constexpr int kReadLimit = 511; // bytes of the file ever looked at

    // The record holding the configured defaults.
    [[nodiscard]] static CloudServerConfig defaults();

    // A record built from the text of a configuration file over the given defaults. Only the
    // first 511 bytes count and the text ends at the first zero byte. `redirected` tells
    // whether the cloud server's host name now differs from the default.
    [[nodiscard]] static CloudServerConfig fromText(const QByteArray& contents, const CloudServerConfig& base,
                                                    bool* redirected = nullptr);

    // As fromText, with the file at `path`; no file, a file that cannot be opened and an empty
    // file give the defaults. Writes "Cloud Server Redirected." when the cloud host changed.
    [[nodiscard]] static CloudServerConfig fromFile(const QString& path, const CloudServerConfig& base);

    // The relative path of the configuration file, with the platform's separator.
    [[nodiscard]] static QString filePath();

    const char* cloudHost() const { return cloudServerDomain; }
    const char* cloudIntraIp() const { return cloudServerIntraIp; }
    const char* wechatHost() const { return wechatServerDomain; }
    const char* wechatIntraIp() const { return wechatServerIntraIp; }
    const char* consoleHost() const { return consoleServerDomain; }
    const char* consoleIntraIp() const { return consoleServerIntraIp; }

private:
    char cloudServerDomain[kDomainSize] = {};
    char cloudServerIntraIp[kIpSize] = {};
    char wechatServerDomain[kDomainSize] = {};
    char wechatServerIntraIp[kIpSize] = {};
    char consoleServerDomain[kDomainSize] = {};
    char consoleServerIntraIp[kIpSize] = {};
};

// The record, built on the first call (thread-safe; concurrent first callers wait for one
// build) from the defaults and the configuration file; it lives until the process ends.
[[nodiscard]] const CloudServerConfig& cloudServerConfig();

// The cloud server's host name (cloudServerDomain of the record), NUL-terminated.
[[nodiscard]] const char* cloudHostName();
