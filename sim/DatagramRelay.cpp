/*
 * Relays UDP between consoles and box agents through a table of sessions. A console datagram
 * yields a device number from its header, the lookup turns that into an agent endpoint, and
 * sessionFor() finds or opens the session whose upstream socket carries it on. Answers arrive on
 * that upstream socket and leave through the public one, so the console sees them come from the
 * port it wrote to. Traffic in either direction refreshes a session; sweep() ends idle ones, and a
 * full table gives up its least recently used one.
 */
#include "sim/DatagramRelay.h"

#include "sim/DatagramWire.h"
#include "sim/SandboxLog.h"

#include <QNetworkDatagram>
#include <QtEndian>

DatagramRelay::DatagramRelay(quint32 bias, BoxLookup findBox, int idleLimitSeconds, QObject* parent)
    : QObject(parent), headerBias(bias), lookup(std::move(findBox)), idleSeconds(idleLimitSeconds)
{
    connect(&socket, &QUdpSocket::readyRead, this, &DatagramRelay::onConsoleDatagrams);
    // A limit of 10 s is swept every 10 s, one of 300 s every 30 s, so an idle session can outlast
    // its limit by about one interval.
    sweepTimer.setInterval(qMin(idleSeconds, 30) * 1000);
    connect(&sweepTimer, &QTimer::timeout, this, &DatagramRelay::sweep);
    sweepTimer.start();
}

bool DatagramRelay::bind(const QString& address, quint16 port, QString* error)
{
    if (!socket.bind(QHostAddress(address), port, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("relay: cannot bind UDP %1:%2: %3").arg(address).arg(port).arg(socket.errorString());
        return false;
    }
    return true;
}

void DatagramRelay::onConsoleDatagrams()
{
    // Reads until the queue is empty, because QUdpSocket may not signal again while datagrams are
    // left unread.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const QByteArray data = datagram.data();
        // Fewer than four bytes cannot carry a device number; a bare header is still forwarded.
        if (!datagram.isValid() || data.size() < wire::kHeaderBytes)
            continue;
        const qint32 number = wire::numberFromHeader(wire::readHeader(data), headerBias);
        // The lookup comes before sessionFor(), so an unknown number takes up no session and
        // evicts none.
        const std::optional<Endpoint> box = lookup(number);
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
        // The endpoint stored in the session is used, so a changed lookup result takes effect only
        // once a new session is opened.
        session->upstream->writeDatagram(data, session->box.address, session->box.port);
        qCDebug(lcSimRelay).noquote() << "relay:" << data.size() << "bytes" << session->console.toString()
                                      << session->consolePort << "->" << number;
    }
}

DatagramRelay::Session* DatagramRelay::sessionFor(const QHostAddress& console, quint16 consolePort, qint32 number,
    const Endpoint& box)
{
    // The number is part of the key: one console port talking to two boxes has two sessions and
    // two upstream sockets.
    const Key key{console.toString(), consolePort, number};
    const auto found = sessions.find(key);
    if (found != sessions.end())
        return found->second.get();

    // At 256 sessions the one idle the longest is erased to make room, found by a linear scan.
    // Erasing it destroys its upstream socket, so late answers to that console are lost.
    if (sessions.size() >= kMaxSessions) {
        auto oldest = sessions.begin();
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            if (it->second->lastUsed.elapsed() > oldest->second->lastUsed.elapsed())
                oldest = it;
        }
        sessions.erase(oldest);
    }

    auto session = std::make_unique<Session>();
    session->console = console;
    session->consolePort = consolePort;
    session->number = number;
    session->box = box;
    // The socket has no QObject parent; the session alone owns it, and its connection ends with
    // it.
    session->upstream = std::make_unique<QUdpSocket>();
    // Upstream sockets stay on loopback, beside the boxes.
    if (!session->upstream->bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress)) {
        qCWarning(lcSimRelay).noquote() << "relay: cannot open an upstream socket:" << session->upstream->errorString();
        // Nothing has been stored yet, so this datagram is dropped and the next one tries again.
        return nullptr;
    }
    // The clock has to run before the session enters the table, since eviction and sweep() compare
    // its elapsed time.
    session->lastUsed.start();
    // The session lives on the heap, so this pointer stays valid when the unique_ptr moves into
    // the map. The lambda can keep it because the socket that triggers the lambda belongs to the
    // same session.
    Session* raw = session.get();
    connect(raw->upstream.get(), &QUdpSocket::readyRead, this, [this, raw] { onBoxDatagrams(raw); });
    sessions.emplace(key, std::move(session));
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
        // Answers count as use too, so a box that sends long output to a silent console keeps its
        // session.
        session->lastUsed.restart();
        QByteArray data = datagram.data();
        // Overwrites the first four bytes in place and leaves the length as it was; an answer too
        // short for a header goes back unchanged.
        if (answerHeader && data.size() >= wire::kHeaderBytes)
            qToLittleEndian<quint32>(*answerHeader, data.data());
        socket.writeDatagram(data, session->console, session->consolePort);
    }
}

void DatagramRelay::sweep()
{
    // Widened before the multiplication, so a large limit in seconds does not overflow int.
    const qint64 limit = static_cast<qint64>(idleSeconds) * 1000;
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it->second->lastUsed.elapsed() > limit) {
            qCInfo(lcSimRelay).noquote() << "relay: session" << it->second->console.toString()
                                         << it->second->consolePort << "<->" << it->second->number << "expired";
            // erase() returns the next element, which is why the loop advances only in the other
            // branch.
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}
