/*
 * Keeps one expiry time per pair of client address and device number under a single mutex, so that
 * grant() and allows() may run on different worker threads.
 */
#include "sim/LoginGrants.h"

void LoginGrants::grant(const QString& peer, const QString& number)
{
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    // Expired entries may linger until the map is full, because allows() compares times itself.
    if (expiries.size() >= kMaxGrants) {
        for (auto it = expiries.begin(); it != expiries.end();)
            it = it->second <= now ? expiries.erase(it) : std::next(it);
        if (expiries.size() >= kMaxGrants)
            expiries.erase(expiries.begin()); // bounded memory whatever the clients do
    }
    expiries[{peer, number}] = now + lifetime;
}

bool LoginGrants::allows(const QString& peer, const QString& number) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = expiries.find({peer, number});
    return it != expiries.end() && it->second > Clock::now();
}
