#include "session/transport/DatagramHub.h"

#include "session/transport/HubLending.h"
#include "session/transport/HubSession.h"
#include "session/wire/SessionProtocol.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkDatagram>

#include <limits>
#include <map>

namespace {
constexpr qint64 kDropLineEveryMs = 1000;

// The first command id of a process: from the wall clock, so that the ids of a console started
// again are above those of the one before, whose box may still be sending; then counted up.
// Seconds since 1970 modulo 2^30 leave 2^30 ids before the signed 32-bit range ends.
qint32 firstCommandId()
{
    return qint32(QDateTime::currentSecsSinceEpoch() % (qint64(1) << 30)) + 1;
}

bool sameAddress(const QString& text, const QHostAddress& address)
{
    if (text.isEmpty())
        return false;
    const QHostAddress expected(text);
    return !expected.isNull() && expected.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
}

bool& lendingEnabled()
{
    static bool enabled = false;
    return enabled;
}

std::map<quint16, std::weak_ptr<DatagramHub>>& hubsByPort()
{
    static std::map<quint16, std::weak_ptr<DatagramHub>> hubs;
    return hubs;
}
} // namespace

DatagramHub::DatagramHub(QObject* parent) : QObject(parent), lastCommandId(firstCommandId() - 1)
{
    connect(&udpSocket, &QUdpSocket::readyRead, this, &DatagramHub::onRecvUdpData);
    relayHold.setSingleShot(true);
    connect(&relayHold, &QTimer::timeout, this, &DatagramHub::onRelayHoldExpired);
}

DatagramHub::~DatagramHub()
{
    // The runs' connections detach from a hub that is still whole.
    lending.reset();
}

std::shared_ptr<DatagramHub> DatagramHub::acquire(quint16 port)
{
    auto& hubs = hubsByPort();
    if (auto existing = hubs[port].lock())
        return existing;
    auto hub = std::make_shared<DatagramHub>();
    if (hub->bind(port) && lendingEnabled()) {
        hub->lending = std::make_unique<HubLending>(*hub);
        hub->lending->listen();
    }
    hubs[port] = hub;
    return hub;
}

void DatagramHub::lendPortsToLocalRuns()
{
    lendingEnabled() = true;
}

void DatagramHub::setLentRuns(int count)
{
    if (count == borrowers)
        return;
    borrowers = count;
    emit lentRunsChanged();
}

bool DatagramHub::bind(quint16 port)
{
    askedPort = port;
    if (udpSocket.bind(QHostAddress::AnyIPv4, port)) {
        bindFailure.clear();
        askForReceiveBuffer();
        dropCounter.follow(udpSocket.localPort(), udpSocket.socketDescriptor());
        return true;
    }
    bindFailure = QStringLiteral("UDP %1: %2").arg(port).arg(udpSocket.errorString());
    qCDebug(lcSession).noquote() << "Cannot bind the console's port," << bindFailure;
    return false;
}

void DatagramHub::askForReceiveBuffer()
{
    // Qt's default (the system's, about 200 KB on Linux) holds a fraction of a second of fast
    // output, and every connection's bursts meet here.
    udpSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    grantedReceiveBuffer = udpSocket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    if (grantedReceiveBuffer < kReceiveBufferBytes)
        qCDebug(lcSession).noquote() << QStringLiteral("UDP port %1: receive buffer %2 bytes granted of %3 asked "
                                                       "(Linux: net.core.rmem_max caps it)")
                                            .arg(udpSocket.localPort())
                                            .arg(grantedReceiveBuffer)
                                            .arg(kReceiveBufferBytes);
}

quint64 DatagramHub::checkDroppedDatagrams()
{
    const std::optional<quint64> total = dropCounter.read();
    if (!total || *total <= droppedTotal)
        return droppedTotal;
    qCDebug(lcSession).noquote() << QStringLiteral("UDP port %1: datagrams dropped by the system: %2 (total %3); "
                                                   "the receive buffer (%4 bytes) was full")
                                        .arg(udpSocket.localPort())
                                        .arg(*total - droppedTotal)
                                        .arg(*total)
                                        .arg(grantedReceiveBuffer);
    droppedTotal = *total;
    return droppedTotal;
}

void DatagramHub::setReceiveBudget(int maxDatagrams, qint64 maxMs)
{
    maxDatagramsPerTurn = maxDatagrams;
    maxTurnMs = maxMs;
}

void DatagramHub::attach(HubSession* session)
{
    if (!sessions.contains(session))
        sessions.append(session);
}

void DatagramHub::detach(HubSession* session)
{
    sessions.removeAll(session);
    releaseCommandIds(session);
    cancelRelayTest(session);
}

qint32 DatagramHub::issueCommandId(HubSession* session)
{
    if (lastCommandId == std::numeric_limits<qint32>::max())
        lastCommandId = 0; // after 2^31 commands in one process: start again above 0
    const qint32 id = ++lastCommandId;
    commandOwners.insert(id, session);
    return id;
}

void DatagramHub::releaseCommandIds(HubSession* session)
{
    for (auto it = commandOwners.begin(); it != commandOwners.end();) {
        if (it.value() == session)
            it = commandOwners.erase(it);
        else
            ++it;
    }
    for (auto it = leases.begin(); it != leases.end();) {
        if (it->owner == session)
            it = leases.erase(it);
        else
            ++it;
    }
}

qint32 DatagramHub::leaseCommandIds(HubSession* owner, qint32 count)
{
    if (lastCommandId > std::numeric_limits<qint32>::max() - count)
        lastCommandId = 0; // start again above 0, as single ids do
    const qint32 first = lastCommandId + 1;
    lastCommandId += count;
    leases.insert(first, Lease{lastCommandId, owner});
    return first;
}

HubSession* DatagramHub::ownerOf(qint32 id) const
{
    if (HubSession* owner = commandOwners.value(id, nullptr))
        return owner;
    auto it = leases.upperBound(id);
    if (it == leases.begin())
        return nullptr;
    --it;
    return id <= it->last ? it->owner : nullptr;
}

bool DatagramHub::send(HubSession* from, const QByteArray& datagram, const QString& address, quint16 port)
{
    Q_UNUSED(from)
    const QHostAddress target(address);
    if (target.isNull())
        return false; // nowhere to send to: the attempt ends in silence
    return udpSocket.writeDatagram(datagram, target, port) == datagram.size();
}

void DatagramHub::queueRelayTest(HubSession* session, const QByteArray& datagram, const QString& relayAddress)
{
    // A session with a test out (a new attempt while the last one's test is unanswered) queues
    // the new one behind it.
    for (RelayTest& queued : relayQueue) {
        if (queued.session == session) {
            queued.datagram = datagram; // the newer test replaces the one that has not left
            queued.address = relayAddress;
            return;
        }
    }
    relayQueue.append(RelayTest{session, datagram, relayAddress});
    pumpRelayQueue();
}

void DatagramHub::cancelRelayTest(HubSession* session)
{
    for (int i = relayQueue.size() - 1; i >= 0; --i) {
        if (relayQueue.at(i).session == session || !relayQueue.at(i).session)
            relayQueue.removeAt(i);
    }
    // An outstanding test stays outstanding until its hold ends: its answer may still come,
    // and it must not be taken for the next test's.
    if (outstanding.session == session)
        outstanding.session = nullptr;
}

void DatagramHub::pumpRelayQueue()
{
    if (relayHold.isActive() || relayQueue.isEmpty())
        return;
    while (!relayQueue.isEmpty()) {
        RelayTest next = relayQueue.takeFirst();
        if (!next.session)
            continue;
        outstanding = next;
        relayHold.start(relayHoldMs);
        send(next.session, next.datagram, next.address, endpoints().relayPort);
        next.session->relayTestSent();
        return;
    }
}

void DatagramHub::onRelayHoldExpired()
{
    outstanding = RelayTest();
    pumpRelayQueue();
}

bool DatagramHub::isRelaySender(const QHostAddress& sender, quint16 senderPort) const
{
    if (senderPort != endpoints().relayPort)
        return false;
    for (const HubSession* session : sessions) {
        for (const QString& address : session->relayAddresses()) {
            if (sameAddress(address, sender))
                return true;
        }
    }
    return sameAddress(outstanding.address, sender);
}

void DatagramHub::onRecvUdpData()
{
    // One notification takes at most so many datagrams, or so much time, before the event loop
    // turns again, so that peers sending faster than we decode cannot freeze the window. The
    // first datagram is always read: Qt's unbuffered UDP socket notifies again only after a
    // read, so a turn that read nothing would leave every connection deaf.
    QElapsedTimer turn;
    turn.start();
    for (int taken = 0; udpSocket.hasPendingDatagrams(); ++taken) {
        if (taken > 0 && (taken >= maxDatagramsPerTurn || turn.elapsed() >= maxTurnMs))
            break; // the rest comes with the next notification, after other events had their turn
        const QNetworkDatagram datagram = udpSocket.receiveDatagram();
        if (!datagram.isValid())
            break; // the socket reported an error; what is left arrives with the next notification
        receiveDatagram(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void DatagramHub::receiveDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort)
{
    const bool fromRelay = isRelaySender(sender, senderPort);
    // Decode only what some connection could take: a stranger's flood costs no decompression.
    bool known = fromRelay;
    for (int i = 0; !known && i < sessions.size(); ++i) {
        for (const QString& address : sessions.at(i)->directAddresses())
            known = known || sameAddress(address, sender);
    }
    if (!known) {
        dropUnrouted(sender.toString() + QLatin1Char(':') + QString::number(senderPort),
                     QStringLiteral("no connection for this sender"));
        return;
    }
    const IncomingMessage message = parseDatagram(datagram);
    if (message.kind == IncomingMessage::Dropped)
        return;
    if (fromRelay)
        routeFromRelay(message, sender);
    else
        routeDirect(message, sender);
}

void DatagramHub::routeFromRelay(const IncomingMessage& message, const QHostAddress& sender)
{
    if (message.kind == IncomingMessage::ConnectOk) {
        HubSession* session = outstanding.session;
        if (!session || !sameAddress(outstanding.address, sender)) {
            dropUnrouted(QStringLiteral("relay connectOk"), QStringLiteral("no relay test waits for it"));
            return;
        }
        outstanding = RelayTest();
        relayHold.stop();
        session->takeConnectOk();
        // The next test leaves from the event loop, after this answer's effects settled.
        QMetaObject::invokeMethod(this, &DatagramHub::pumpRelayQueue, Qt::QueuedConnection);
        return;
    }
    HubSession* owner = ownerOf(message.cmdId);
    bool throughThisRelay = false;
    if (owner) {
        for (const QString& address : owner->relayAddresses())
            throughThisRelay = throughThisRelay || sameAddress(address, sender);
    }
    if (!throughThisRelay) {
        dropUnrouted(QStringLiteral("id %1").arg(message.cmdId), QStringLiteral("no relay connection owns this id"));
        return;
    }
    owner->takePiece(message.result, message.cmdId);
}

void DatagramHub::routeDirect(const IncomingMessage& message, const QHostAddress& sender)
{
    QVector<HubSession*> matching;
    for (HubSession* session : qAsConst(sessions)) {
        for (const QString& address : session->directAddresses()) {
            if (sameAddress(address, sender)) {
                matching.append(session);
                break;
            }
        }
    }
    if (message.kind == IncomingMessage::ConnectOk) {
        // Every connection to this box hears it: an attempt takes it as its answer, a connected
        // one as the answer to its keep-alive test. (One box is open in one connection; a
        // reconnect of the same box is the same connection.)
        const QVector<HubSession*> copy = matching;
        for (HubSession* session : copy) {
            if (sessions.contains(session))
                session->takeConnectOk();
        }
        return;
    }
    for (HubSession* session : qAsConst(matching)) {
        qint32 id = message.cmdId;
        if (id == 0) {
            id = session->latestCommandId(); // a box that sends no id: its latest command's output
            if (id == 0)
                continue;
        } else if (ownerOf(id) != session) {
            continue;
        }
        session->takePiece(message.result, id);
        return;
    }
    dropUnrouted(QStringLiteral("id %1").arg(message.cmdId), QStringLiteral("no connection to this box owns this id"));
}

void DatagramHub::dropUnrouted(const QString& key, const QString& why)
{
    ++unrouted;
    // A box whose tab closed may keep streaming: one line per sender or id and second.
    const qint64 now = elapsedMs();
    auto it = lastDropLine.find(key);
    if (it != lastDropLine.end() && now - it.value() < kDropLineEveryMs)
        return;
    if (lastDropLine.size() > 1024) {
        for (auto old = lastDropLine.begin(); old != lastDropLine.end();)
            old = now - old.value() >= kDropLineEveryMs ? lastDropLine.erase(old) : std::next(old);
    }
    lastDropLine.insert(key, now);
    qCDebug(lcSession).noquote() << "Datagram dropped:" << key << "-" << why;
}
