#include "session/RelayLookup.h"

#include <QHostAddress>
#include <QHostInfo>

QString lookUpRelayAddress(const QString& hostName, const QString& fallbackAddress)
{
    // An address needs no lookup (QHostInfo would ask DNS for its name in reverse).
    const QHostAddress literal(hostName);
    if (!literal.isNull())
        return literal.protocol() == QAbstractSocket::IPv4Protocol ? literal.toString() : fallbackAddress;
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
    }
    return fallbackAddress;
}
