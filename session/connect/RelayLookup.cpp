/*
 * Reduces a host name to one IPv4 text by trying a literal address, then an empty name, then DNS,
 * with `done` called once on whichever path ends it.
 */
#include "session/connect/RelayLookup.h"

#include <QHostAddress>
#include <QHostInfo>

void lookUpRelayAddress(const QString& hostName, const QString& fallbackAddress, QObject* context,
                        std::function<void(const QString&)> done)
{
    // An address needs no lookup (QHostInfo would ask DNS for its name in reverse).
    const QHostAddress literal(hostName);
    if (!literal.isNull()) {
        // An IPv6 literal such as "::1" gives the fallback here, without a lookup.
        done(literal.protocol() == QAbstractSocket::IPv4Protocol ? literal.toString() : fallbackAddress);
        return;
    }
    if (hostName.isEmpty()) {
        done(fallbackAddress);
        return;
    }
    // Captured by copy, since this call has returned when the answer arrives.
    QHostInfo::lookupHost(hostName, context, [fallbackAddress, done](const QHostInfo& info) {
        if (info.error() == QHostInfo::NoError) {
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    done(address.toString());
                    // Without this return, `done` would run again for further IPv4 addresses and
                    // the fallback.
                    return;
                }
            }
        }
        done(fallbackAddress);
    });
}
