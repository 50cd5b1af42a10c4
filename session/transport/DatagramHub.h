#pragma once

#include "util/UdpDropCounter.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUdpSocket>
#include <QVector>

#include <memory>

class HubLending;
class HubSession;
struct IncomingMessage;

// The console's one UDP socket, shared by every connection of the process: boxes and the
// relay answer only to the console's port, so no connection opens a socket of its own.
//
// Routing of what arrives:
// - from the relay (the address of a relay-route connection, on the relay port): result pieces
//   go to the connection that owns their "cmd_id"; "[connectOk.]" carries no id, so relay
//   connection tests go through one queue with at most one test outstanding in the process;
// - from any other sender: the direct-route connection whose box has that address (a box need
//   not answer from its debug port); a piece with no id (0) goes to its latest command.
// Never by the answer's header: boxes and relays need not echo the request's.
// A datagram that matches no connection is dropped, with at most one debug line per sender or
// id and second.
//
// Command ids are issued here: unique in the process, strictly increasing, never 0 (0 means
// "cmd_id missing"), owned by one connection until it disconnects or ends; pieces for an id
// nobody owns are dropped.
class DatagramHub : public QObject
{
    Q_OBJECT
public:
    explicit DatagramHub(QObject* parent = nullptr);
    ~DatagramHub() override;
    DatagramHub(const DatagramHub&) = delete;
    DatagramHub& operator=(const DatagramHub&) = delete;

    // The hub of this process for `port` (0: any free port), bound when first asked for and
    // closed when its last user lets go. Every connection of a console shares it.
    [[nodiscard]] static std::shared_ptr<DatagramHub> acquire(quint16 port);

    // Binds the console's port (0: any free port). On failure the reason is kept in
    // bindError() and a debug line says so; the hub then hears nothing.
    bool bind(quint16 port);
    [[nodiscard]] QString bindError() const { return bindFailure; }
    [[nodiscard]] quint16 localPort() const { return udpSocket.localPort(); }
    // The port asked for when bound (the console's fixed one, or 0).
    [[nodiscard]] quint16 wantedPort() const { return askedPort; }
    // The receive buffer the system granted after bind (kReceiveBufferBytes asked; Linux
    // doubles what it grants, to leave room for its own bookkeeping, and reports the doubled
    // value); 0 before bind.
    [[nodiscard]] int receiveBufferBytes() const { return grantedReceiveBuffer; }
    static constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

    // Reads how many datagrams the system dropped on the port because the receive buffer was
    // full and writes a debug line when that number grew. Returns the total since bind; 0 where
    // it cannot be read (other systems).
    quint64 checkDroppedDatagrams();
    [[nodiscard]] quint64 droppedDatagrams() const { return droppedTotal; }
    // Datagrams that reached the port but matched no connection (unknown sender or id, a late
    // relay answer): counted for diagnostics and tests.
    [[nodiscard]] quint64 unroutedDatagrams() const { return unrouted; }

    // How much one socket notification may take before the event loop turns again. At least
    // one datagram is always read: the socket notifies again only after a read.
    void setReceiveBudget(int maxDatagrams, qint64 maxMs);
    // How long the relay queue waits for the answer to its outstanding test. An answer later
    // than that is dropped, never given to the next test.
    void setRelayTestHold(int ms) { relayHoldMs = ms; }
    [[nodiscard]] int relayTestHold() const { return relayHoldMs; }
    static constexpr int kRelayTestHoldMs = 1500;

    // --- For the connections (DeviceSession, ForwardedSession) ---
    // A hub that borrows another process's port (BorrowedHub) does these over its link.
    virtual void attach(HubSession* session);
    virtual void detach(HubSession* session);
    // A new command id owned by `session`.
    virtual qint32 issueCommandId(HubSession* session);
    // The session's ids are given up (it disconnected): their late pieces are dropped.
    virtual void releaseCommandIds(HubSession* session);
    // Sends one datagram of `from` from the console's port; false when it cannot go (bad address).
    virtual bool send(HubSession* from, const QByteArray& datagram, const QString& address, quint16 port);
    // Queues a connection test through the relay; the session hears relayTestSent() when it
    // actually leaves. A session has at most one test in the queue.
    virtual void queueRelayTest(HubSession* session, const QByteArray& datagram, const QString& relayAddress);
    // Drops the session's queued or outstanding relay test (the attempt ended).
    virtual void cancelRelayTest(HubSession* session);

    // A block of `count` ids owned by `owner`, which issues them itself (a connection of a
    // command-line run that borrows this port); the hub's own ids go on after the block.
    // Released with the owner's other ids. Returns the first id.
    qint32 leaseCommandIds(HubSession* owner, qint32 count);

    // --- Lending the port to command-line runs of the same user (the console does) ---
    // From now on, every hub this process binds lends its port over a local socket that only
    // the same user can open (HubLending).
    static void lendPortsToLocalRuns();
    // How many command-line runs borrow this hub's port now.
    [[nodiscard]] int lentRuns() const { return borrowers; }

    // Takes one datagram that reached the port from `sender` (the socket does this; tests and
    // the fuzzer call it directly).
    void receiveDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);

signals:
    void lentRunsChanged();

public slots:
    void onRecvUdpData();

protected:
    // HubLending: a run came or went.
    friend class HubLending;
    void setLentRuns(int count);
    // BorrowedHub: the port of the console it borrows.
    void setWantedPort(quint16 port) { askedPort = port; }

private:
    struct RelayTest {
        HubSession* session = nullptr; // cleared when it detaches or cancels
        QByteArray datagram;
        QString address;
    };

    void askForReceiveBuffer();
    void pumpRelayQueue();
    void onRelayHoldExpired();
    [[nodiscard]] bool isRelaySender(const QHostAddress& sender, quint16 senderPort) const;
    void routeFromRelay(const IncomingMessage& message, const QHostAddress& sender);
    void routeDirect(const IncomingMessage& message, const QHostAddress& sender);
    void dropUnrouted(const QString& key, const QString& why);

    QUdpSocket udpSocket;
    quint16 askedPort = 0;
    QString bindFailure;
    int grantedReceiveBuffer = 0;
    UdpDropCounter dropCounter;
    quint64 droppedTotal = 0;
    quint64 unrouted = 0;
    int maxDatagramsPerTurn = 64;
    qint64 maxTurnMs = 20;

    [[nodiscard]] HubSession* ownerOf(qint32 id) const;

    QVector<HubSession*> sessions;
    QHash<qint32, HubSession*> commandOwners;
    struct Lease {
        qint32 last = 0;
        HubSession* owner = nullptr;
    };
    QMap<qint32, Lease> leases; // by first id
    qint32 lastCommandId = 0;
    std::unique_ptr<HubLending> lending;
    int borrowers = 0;

    QList<RelayTest> relayQueue;
    RelayTest outstanding; // session null: no relay test outstanding
    QTimer relayHold;
    int relayHoldMs = kRelayTestHoldMs;

    QHash<QString, qint64> lastDropLine; // sender or id -> when its last debug line was written
};
