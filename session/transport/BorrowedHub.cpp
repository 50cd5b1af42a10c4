#include "session/transport/BorrowedHub.h"

#include "session/transport/HubSession.h"
#include "util/LogCategories.h"
#include "util/PeerCredentials.h"

#include <QElapsedTimer>

namespace {
// How long a command may wait for its connection's id block, which the console sends at once
// on attach, long before the first command (a login and the connection test come first).
constexpr int kIdBlockWaitMs = 5000;
} // namespace

BorrowedHub::BorrowedHub(QObject* parent) : DatagramHub(parent)
{
    connect(&link, &QLocalSocket::disconnected, this, [this] {
        if (!gone) {
            gone = true;
            qCDebug(lcSession).noquote() << "The console that lent its port closed the link";
            emit lost();
        }
    });
}

BorrowedHub::~BorrowedHub()
{
    link.disconnect(this);
    link.abort();
}

std::shared_ptr<BorrowedHub> BorrowedHub::connectTo(quint16 port, int timeoutMs, QString* why)
{
    auto hub = std::make_shared<BorrowedHub>();
    if (!hub->greet(port, timeoutMs, why))
        return nullptr;
    return hub;
}

bool BorrowedHub::greet(quint16 port, int timeoutMs, QString* why)
{
    QElapsedTimer clock;
    clock.start();
    link.connectToServer(portLendingSocketName(port));
    if (!link.waitForConnected(timeoutMs)) {
        *why = link.errorString();
        return false;
    }
    // The console's end must be ours too: another user's process listening under this name would
    // otherwise hear every command.
    if (!peerIsSameUser(link.socketDescriptor())) {
        *why = QStringLiteral("the socket is not the same user's");
        link.abort();
        return false;
    }
    hublink::Frame hello;
    hello.kind = hublink::Kind::Hello;
    hello.version = hublink::kVersion;
    write(hello);
    while (clock.elapsed() < timeoutMs && link.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed())))) {
        buffer += link.readAll();
        bool broken = false;
        const std::optional<hublink::Frame> frame = hublink::takeFrame(buffer, &broken);
        if (broken || (frame && (frame->kind != hublink::Kind::Welcome || frame->version != hublink::kVersion))) {
            *why = QStringLiteral("the console answered in another way");
            link.abort();
            return false;
        }
        if (frame) {
            setWantedPort(frame->port);
            // From now on what comes is read as it comes. While a command waits for its id
            // block, waitForReadyRead() emits readyRead from inside the connection's own call:
            // what came is then only read, and dispatched afterwards.
            connect(&link, &QLocalSocket::readyRead, this, [this] {
                if (readFrames() && !waitingForIds)
                    dispatch();
            });
            if (!buffer.isEmpty() || link.bytesAvailable() > 0)
                QMetaObject::invokeMethod(this, [this] {
                    if (readFrames())
                        dispatch();
                }, Qt::QueuedConnection);
            return true;
        }
    }
    *why = QStringLiteral("the console did not answer");
    link.abort();
    return false;
}

void BorrowedHub::write(const hublink::Frame& frame)
{
    if (isLinked())
        link.write(hublink::encode(frame));
}

quint32 BorrowedHub::keyOf(HubSession* session) const
{
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        if (it->session == session)
            return it.key();
    }
    return 0;
}

hublink::Frame BorrowedHub::frameFor(hublink::Kind kind, HubSession* session) const
{
    hublink::Frame f;
    f.kind = kind;
    f.key = keyOf(session);
    f.direct = session->directAddresses();
    f.relay = session->relayAddresses();
    f.id = session->latestCommandId();
    return f;
}

void BorrowedHub::attach(HubSession* session)
{
    if (keyOf(session) != 0)
        return;
    const quint32 key = ++lastKey;
    connections.insert(key, Connection{session});
    hublink::Frame f;
    f.kind = hublink::Kind::Attach;
    f.key = key;
    write(f);
}

void BorrowedHub::detach(HubSession* session)
{
    const quint32 key = keyOf(session);
    if (key == 0)
        return;
    connections.remove(key);
    for (int i = heldBack.size() - 1; i >= 0; --i) {
        if (heldBack.at(i).key == key)
            heldBack.removeAt(i);
    }
    hublink::Frame f;
    f.kind = hublink::Kind::Detach;
    f.key = key;
    write(f);
}

qint32 BorrowedHub::issueCommandId(HubSession* session)
{
    const quint32 key = keyOf(session);
    if (key == 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    waitingForIds = true;
    while (connections.value(key).firstId == 0 && isLinked() && clock.elapsed() < kIdBlockWaitMs) {
        if (!link.waitForReadyRead(int(kIdBlockWaitMs - clock.elapsed())))
            break;
        readFrames();
    }
    waitingForIds = false;
    if (!heldBack.isEmpty())
        QMetaObject::invokeMethod(this, &BorrowedHub::dispatch, Qt::QueuedConnection);
    Connection& c = connections[key];
    if (c.firstId == 0)
        return 0; // no console: the command goes nowhere and the box's silence says so
    // Within the block, round again after its end: the ids stay this connection's alone.
    if (c.next - c.firstId >= c.count)
        c.next = c.firstId;
    return c.next++;
}

void BorrowedHub::releaseCommandIds(HubSession* session)
{
    const quint32 key = keyOf(session);
    if (key != 0)
        connections[key].validFrom = connections[key].next;
}

bool BorrowedHub::send(HubSession* from, const QByteArray& datagram, const QString& address, quint16 port)
{
    if (!isLinked() || keyOf(from) == 0)
        return false;
    hublink::Frame f = frameFor(hublink::Kind::Send, from);
    f.address = address;
    f.port = port;
    f.datagram = datagram;
    write(f);
    return true;
}

void BorrowedHub::queueRelayTest(HubSession* session, const QByteArray& datagram, const QString& relayAddress)
{
    if (keyOf(session) == 0)
        return;
    hublink::Frame f = frameFor(hublink::Kind::QueueRelayTest, session);
    f.address = relayAddress;
    f.datagram = datagram;
    write(f);
}

void BorrowedHub::cancelRelayTest(HubSession* session)
{
    const quint32 key = keyOf(session);
    if (key == 0)
        return;
    hublink::Frame f;
    f.kind = hublink::Kind::CancelRelayTest;
    f.key = key;
    write(f);
}

bool BorrowedHub::readFrames()
{
    buffer += link.readAll();
    for (;;) {
        bool broken = false;
        std::optional<hublink::Frame> frame = hublink::takeFrame(buffer, &broken);
        if (broken) {
            qCDebug(lcSession).noquote() << "The console sent what the port link does not take; the link is closed";
            link.abort();
            return false;
        }
        if (!frame)
            return true;
        if (frame->kind == hublink::Kind::IdBlock) {
            auto it = connections.find(frame->key);
            if (it != connections.end() && it->firstId == 0 && frame->count > 0) {
                it->firstId = frame->firstId;
                it->count = frame->count;
                it->next = frame->firstId;
                it->validFrom = frame->firstId;
            }
            continue;
        }
        heldBack.append(*frame); // every other frame waits for dispatch(), in order
    }
}

void BorrowedHub::dispatch()
{
    while (!heldBack.isEmpty())
        take(heldBack.takeFirst());
}

void BorrowedHub::take(const hublink::Frame& frame)
{
    auto it = connections.find(frame.key);
    if (it == connections.end())
        return; // a connection that has gone: its late answers are dropped
    HubSession* session = it->session;
    switch (frame.kind) {
    case hublink::Kind::ConnectOk:
        session->takeConnectOk();
        return;
    case hublink::Kind::RelayTestSent:
        session->relayTestSent();
        return;
    case hublink::Kind::Piece: {
        qint32 id = frame.id;
        if (id == 0)
            id = session->latestCommandId();
        // Ids given up at a disconnect, and ids that are not this connection's, are dropped.
        const bool ours = id >= it->validFrom && id < it->next;
        if (id != 0 && ours)
            session->takePiece(frame.text, id);
        return;
    }
    default:
        return;
    }
}
