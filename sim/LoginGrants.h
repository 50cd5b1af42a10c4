#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

// Which box a client may switch into remote debugging: a successful console login naming a
// device number allows the remote-command activation of that box from the same client address
// for a while. Shared by the HTTPS worker threads; every call is thread-safe.
class LoginGrants {
public:
    explicit LoginGrants(std::chrono::seconds grantLifetime) : lifetime(grantLifetime) {}

    // Records a successful login of `peer` (client IP text) for the device number.
    void grant(const QString& peer, const QString& number);

    // True when a live grant covers the peer and the device number.
    [[nodiscard]] bool allows(const QString& peer, const QString& number) const;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxGrants = 4096;

    std::chrono::seconds lifetime;
    mutable std::mutex mutex;
    std::map<std::pair<QString, QString>, Clock::time_point> expiries;
};
