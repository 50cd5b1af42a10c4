#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include <memory>

class DatagramHub;
class ForwardedSession;
class QLocalSocket;

namespace hublink {
struct Frame;
}

// The console lends its UDP port to command-line runs (rd-exec) of the same user: they cannot
// bind the port the boxes and the relay answer to while the console holds it. A run connects
// to a local socket in the user's runtime folder (portLendingSocketName); a peer of another user
// is turned away. Each of the run's connections becomes a ForwardedSession on the hub: the hub
// issues it a block of command ids, sends its datagrams from the port, queues its relay tests
// with the console's own, and routes back what comes for it. A run that goes away takes its
// connections with it; the console closing closes the runs' links.
class HubLending : public QObject
{
    Q_OBJECT
public:
    // The block of ids each connection of a run gets: far more commands than one box takes.
    static constexpr qint32 kIdsPerConnection = 65536;

    explicit HubLending(DatagramHub& hub, QObject* parent = nullptr);
    ~HubLending() override;

    // Starts listening for runs on the socket of the hub's port. False when it cannot (the
    // console then simply lends nothing).
    bool listen();
    [[nodiscard]] QString socketName() const { return server.fullServerName(); }

private:
    struct Run {
        QPointer<QLocalSocket> socket;
        QByteArray buffer;
        bool greeted = false;
        QHash<quint32, ForwardedSession*> sessions;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void handle(Run& run, const hublink::Frame& frame);
    void write(QLocalSocket* socket, const hublink::Frame& frame);
    void endRun(QLocalSocket* socket);
    void dropSession(Run& run, quint32 key);

    DatagramHub& hub;
    QLocalServer server;
    QHash<QLocalSocket*, Run> runs;
};
