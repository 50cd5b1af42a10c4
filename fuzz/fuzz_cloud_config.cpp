// The text of config/cloudServers.conf, whatever a user or a broken disk put there.
// Invariants: every field stays NUL-terminated within its width and never holds a double quote;
// only the first 511 bytes and only the text before the first zero byte count; "redirected"
// says exactly whether the cloud host differs from the default.
#include "cloud/CloudServerConfig.h"

#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void requireField(const char* field, std::size_t width)
{
    const void* end = std::memchr(field, 0, width);
    require(end != nullptr);
    require(std::memchr(field, '"', static_cast<std::size_t>(static_cast<const char*>(end) - field)) == nullptr);
}

bool sameRecord(const CloudServerConfig& a, const CloudServerConfig& b)
{
    return std::strcmp(a.cloudHost(), b.cloudHost()) == 0 && std::strcmp(a.cloudIntraIp(), b.cloudIntraIp()) == 0
        && std::strcmp(a.wechatHost(), b.wechatHost()) == 0 && std::strcmp(a.wechatIntraIp(), b.wechatIntraIp()) == 0
        && std::strcmp(a.consoleHost(), b.consoleHost()) == 0
        && std::strcmp(a.consoleIntraIp(), b.consoleIntraIp()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const CloudServerConfig base = CloudServerConfig::defaults();
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    bool redirected = false;
    const CloudServerConfig record = CloudServerConfig::fromText(text, base, &redirected);

    requireField(record.cloudHost(), CloudServerConfig::kDomainSize);
    requireField(record.wechatHost(), CloudServerConfig::kDomainSize);
    requireField(record.consoleHost(), CloudServerConfig::kDomainSize);
    requireField(record.cloudIntraIp(), CloudServerConfig::kIpSize);
    requireField(record.wechatIntraIp(), CloudServerConfig::kIpSize);
    requireField(record.consoleIntraIp(), CloudServerConfig::kIpSize);
    require(redirected == (std::strcmp(record.cloudHost(), base.cloudHost()) != 0));

    const int zero = text.indexOf('\0');
    const QByteArray seen = text.left(std::min(zero < 0 ? text.size() : zero, int(CloudServerConfig::kReadLimit)));
    if (seen.size() != text.size())
        require(sameRecord(record, CloudServerConfig::fromText(seen, base)));
    return 0;
}
