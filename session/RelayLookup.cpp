#include "session/RelayLookup.h"

#include <QHostAddress>
#include <QHostInfo>

QString lookUpRelayAddress(const QString& hostName, const QString& fallbackAddress)
{
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
    }
    return fallbackAddress;
}
