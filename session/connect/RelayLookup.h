#pragma once

#include <QString>

#include <functional>

class QObject;

// Looks the relay host up and hands its first IPv4 address as text to `done`, or the fallback
// when the lookup fails or yields no IPv4 address (the session socket speaks IPv4 only).
// An IPv4 address is taken as it is and an empty name gives the fallback, both without a lookup
// and before the call returns; a name is looked up without blocking and `done` runs later on
// `context`'s thread, not at all once `context` is gone.
void lookUpRelayAddress(const QString& hostName, const QString& fallbackAddress, QObject* context,
                        std::function<void(const QString&)> done);
