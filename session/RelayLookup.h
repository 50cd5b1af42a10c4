#pragma once

#include <QString>

// Looks the relay host up (blocking) and returns its first IPv4 address as text; the fallback
// when the lookup fails or finds no IPv4 address. The session socket speaks IPv4 only.
[[nodiscard]] QString lookUpRelayAddress(const QString& hostName, const QString& fallbackAddress);
