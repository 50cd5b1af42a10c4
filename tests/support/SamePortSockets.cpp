/*
 * Binds one UDP socket per address to a shared port number, keeping every socket bound so far open
 * until all addresses succeed or the attempt is dropped.
 */
#include "tests/support/SamePortSockets.h"

#include <QHostAddress>

std::vector<std::unique_ptr<QUdpSocket>> bindSamePortOnEach(const QStringList& addresses, quint16 firstTry)
{
    constexpr int kAttempts = 50;
    for (int attempt = 0; attempt < kAttempts && !addresses.isEmpty(); ++attempt) {
        std::vector<std::unique_ptr<QUdpSocket>> held;
        quint16 port = attempt == 0 ? firstTry : 0;
        for (const QString& address : addresses) {
            auto socket = std::make_unique<QUdpSocket>();
            if (!socket->bind(QHostAddress(address), port))
                break;
            // From here on the port is a real number, so the next addresses must get this same
            // one. If one fails, `held` closes its sockets as the attempt ends.
            port = socket->localPort();
            held.push_back(std::move(socket));
        }
        if (held.size() == std::size_t(addresses.size()))
            return held;
    }
    return {};
}
