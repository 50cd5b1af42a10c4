#pragma once

#include "session/transport/DatagramHub.h"
#include "session/wire/HubLinkFrames.h"

#include <QHash>
#include <QList>
#include <QLocalSocket>

#include <memory>

// The hub of a command-line run while a console of the same user holds the port: every
// datagram leaves from the console's port and every answer comes back through it, over the
// console's local socket (HubLending). The console issues each connection a block of command
// ids, from which this side numbers its commands, and runs the relay tests in its one queue.
// When the console goes away, lost() is emitted: the connections hear nothing any more.
class BorrowedHub : public DatagramHub
{
    Q_OBJECT
public:
    // Connects to the console holding `port` and greets it (waits up to `timeoutMs`). Null, with
    // `why`, when no console of this user answers there.
    [[nodiscard]] static std::shared_ptr<BorrowedHub> connectTo(quint16 port, int timeoutMs, QString* why);

    explicit BorrowedHub(QObject* parent = nullptr);
    ~BorrowedHub() override;

    [[nodiscard]] bool isLinked() const { return link.state() == QLocalSocket::ConnectedState; }

    void attach(HubSession* session) override;
    void detach(HubSession* session) override;
    qint32 issueCommandId(HubSession* session) override;
    void releaseCommandIds(HubSession* session) override;
    bool send(HubSession* from, const QByteArray& datagram, const QString& address, quint16 port) override;
    void queueRelayTest(HubSession* session, const QByteArray& datagram, const QString& relayAddress) override;
    void cancelRelayTest(HubSession* session) override;

signals:
    // The console closed the link (it quit, or crashed).
    void lost();

private:
    struct Connection {
        HubSession* session = nullptr;
        qint32 firstId = 0; // the block; 0 until the console sent it
        qint32 count = 0;
        qint32 next = 0;    // the next id to issue, within the block
        qint32 validFrom = 0; // pieces of ids below this were given up
    };

    bool greet(quint16 port, int timeoutMs, QString* why);
    void write(const hublink::Frame& frame);
    // Reads what the console sent: id blocks are taken at once, the other frames kept in order
    // for dispatch(). False when the link broke.
    bool readFrames();
    void dispatch();
    void take(const hublink::Frame& frame);
    [[nodiscard]] quint32 keyOf(HubSession* session) const;
    [[nodiscard]] hublink::Frame frameFor(hublink::Kind kind, HubSession* session) const;

    QLocalSocket link;
    QByteArray buffer;
    QList<hublink::Frame> heldBack;
    QHash<quint32, Connection> connections;
    quint32 lastKey = 0;
    bool gone = false;
    bool waitingForIds = false;
};
