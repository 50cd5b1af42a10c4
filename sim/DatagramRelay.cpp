#include "sim/DatagramRelay.h"

#include "sim/DatagramWire.h"
#include "sim/SandboxLog.h"

#include <QNetworkDatagram>

DatagramRelay::DatagramRelay(quint32 headerBias, BoxLookup lookup, int idleSeconds, QObject* parent)
    : QObject(parent), headerBias_(headerBias), lookup_(std::move(lookup)), idleSeconds_(idleSeconds)
{
    connect(&socket_, &QUdpSocket::readyRead, this, &DatagramRelay::onConsoleDatagrams);
    sweepTimer_.setInterval(qMin(idleSeconds_, 30) * 1000);
    connect(&sweepTimer_, &QTimer::timeout, this, &DatagramRelay::sweep);
    sweepTimer_.start();
}

bool DatagramRelay::bind(const QString& address, quint16 port, QString* error)
{
    if (!socket_.bind(QHostAddress(address), port, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("relay: cannot bind UDP %1:%2: %3").arg(address).arg(port).arg(socket_.errorString());
        return false;
    }
    return true;
}

void DatagramRelay::onConsoleDatagrams()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        const QByteArray data = datagram.data();
        if (!datagram.isValid() || data.size() < wire::kHeaderBytes)
            continue;
        const qint32 number = wire::numberFromHeader(wire::readHeader(data), headerBias_);
        const std::optional<Endpoint> box = lookup_(number);
        if (!box) {
            qCInfo(lcSimRelay).noquote() << QStringLiteral("relay: no box with device number %1; datagram from %2 dropped")
                                                .arg(number)
                                                .arg(datagram.senderAddress().toString());
            continue;
        }
        Session* session = sessionFor(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()), number, *box);
        if (!session)
            continue;
        session->lastUsed.restart();
        session->upstream->writeDatagram(data, session->box.address, session->box.port);
        qCDebug(lcSimRelay).noquote() << "relay:" << data.size() << "bytes" << session->console.toString()
                                      << session->consolePort << "->" << number;
    }
}

DatagramRelay::Session* DatagramRelay::sessionFor(const QHostAddress& console, quint16 consolePort, qint32 number,
    const Endpoint& box)
{
    const Key key{console.toString(), consolePort, number};
    const auto found = sessions_.find(key);
    if (found != sessions_.end())
        return found->second.get();

    if (sessions_.size() >= kMaxSessions) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->second->lastUsed.elapsed() > oldest->second->lastUsed.elapsed())
                oldest = it;
        }
        sessions_.erase(oldest);
    }

    auto session = std::make_unique<Session>();
    session->console = console;
    session->consolePort = consolePort;
    session->number = number;
    session->box = box;
    session->upstream = std::make_unique<QUdpSocket>();
    // Upstream sockets stay on loopback, beside the boxes.
    if (!session->upstream->bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress)) {
        qCWarning(lcSimRelay).noquote() << "relay: cannot open an upstream socket:" << session->upstream->errorString();
        return nullptr;
    }
    session->lastUsed.start();
    Session* raw = session.get();
    connect(raw->upstream.get(), &QUdpSocket::readyRead, this, [this, raw] { onBoxDatagrams(raw); });
    sessions_.emplace(key, std::move(session));
    qCInfo(lcSimRelay).noquote() << "relay: new session" << console.toString() << consolePort << "<->" << number;
    return raw;
}

void DatagramRelay::onBoxDatagrams(Session* session)
{
    while (session->upstream->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = session->upstream->receiveDatagram();
        if (!datagram.isValid())
            continue;
        // Only the box this session talks to may answer through it.
        if (datagram.senderAddress() != session->box.address
            || static_cast<quint16>(datagram.senderPort()) != session->box.port) {
            qCInfo(lcSimRelay).noquote() << QStringLiteral("relay: datagram from %1 port %2 is not from box %3; dropped")
                                                .arg(datagram.senderAddress().toString())
                                                .arg(datagram.senderPort())
                                                .arg(session->number);
            continue;
        }
        session->lastUsed.restart();
        socket_.writeDatagram(datagram.data(), session->console, session->consolePort);
    }
}

void DatagramRelay::sweep()
{
    const qint64 limit = static_cast<qint64>(idleSeconds_) * 1000;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second->lastUsed.elapsed() > limit) {
            qCInfo(lcSimRelay).noquote() << "relay: session" << it->second->console.toString()
                                         << it->second->consolePort << "<->" << it->second->number << "expired";
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}
