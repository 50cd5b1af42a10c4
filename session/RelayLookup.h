#pragma once

#include <QString>

// Looks the relay host up (blocking) and returns its first IPv4 address as text; an IPv4 address
// is taken as it is, without a lookup. The fallback when the lookup fails or yields no IPv4
// address: the session socket speaks IPv4 only.
[[nodiscard]] QString lookUpRelayAddress(const QString& hostName, const QString& fallbackAddress);
