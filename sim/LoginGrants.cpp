#include "sim/LoginGrants.h"

void LoginGrants::grant(const QString& peer, const QString& number)
{
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (expiries_.size() >= kMaxGrants) {
        for (auto it = expiries_.begin(); it != expiries_.end();)
            it = it->second <= now ? expiries_.erase(it) : std::next(it);
        if (expiries_.size() >= kMaxGrants)
            expiries_.erase(expiries_.begin()); // bounded memory whatever the clients do
    }
    expiries_[{peer, number}] = now + lifetime_;
}

bool LoginGrants::allows(const QString& peer, const QString& number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = expiries_.find({peer, number});
    return it != expiries_.end() && it->second > Clock::now();
}
