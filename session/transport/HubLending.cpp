/*
 * Lets command-line runs of the same user send and receive through the console's port over a local
 * socket. A run has to open with a Hello of the same version; its later frames become calls on the
 * hub, made through one ForwardedSession per connection key. Answers go back the other way: the
 * hub hands them to the session, whose sink writes a frame to the run's socket. Ending a run
 * detaches and deletes its sessions.
 */
#include "session/transport/HubLending.h"

#include "session/transport/DatagramHub.h"
#include "session/transport/ForwardedSession.h"
#include "session/wire/HubLinkFrames.h"
#include "util/LogCategories.h"
#include "util/PeerCredentials.h"

#include <QLocalSocket>

HubLending::HubLending(DatagramHub& datagramHub, QObject* parent) : QObject(parent), hub(datagramHub)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, &HubLending::onNewConnection);
}

HubLending::~HubLending()
{
    // endRun() erases from runs, so the loop walks a copy of the keys.
    const QList<QLocalSocket*> sockets = runs.keys();
    for (QLocalSocket* socket : sockets)
        endRun(socket);
}

// The hub must be bound first, because the socket's name is made from its local port.
bool HubLending::listen()
{
    const QString name = portLendingSocketName(hub.localPort());
    // This process holds the port: a socket left under its name is a dead console's.
    QLocalServer::removeServer(name);
    if (!server.listen(name)) {
        qCDebug(lcSession).noquote() << "Cannot lend the console's port to command-line runs:" << server.errorString();
        return false;
    }
    return true;
}

void HubLending::onNewConnection()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            qCDebug(lcSession).noquote() << "A local peer of another user was turned away from the console's port";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        runs.insert(socket, Run{socket, {}, false, {}});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { endRun(socket); });
    }
}

void HubLending::onReadyRead(QLocalSocket* socket)
{
    auto it = runs.find(socket);
    if (it == runs.end())
        return;
    // A read may end inside a frame or bring several, so bytes gather per run and the loop goes on
    // until no whole frame is left.
    it->buffer += socket->readAll();
    for (;;) {
        bool broken = false;
        const std::optional<hublink::Frame> frame = hublink::takeFrame(it->buffer, &broken);
        if (broken || (frame && !it->greeted && frame->kind != hublink::Kind::Hello)) {
            qCDebug(lcSession).noquote() << "A command-line run sent what the console's port link does not take; it is closed";
            endRun(socket);
            return;
        }
        if (!frame)
            return;
        handle(*it, *frame);
        it = runs.find(socket); // handling may have ended the run
        if (it == runs.end())
            return;
    }
}

void HubLending::handle(Run& run, const hublink::Frame& frame)
{
    using hublink::Kind;
    QLocalSocket* socket = run.socket.data();
    ForwardedSession* session = run.sessions.value(frame.key, nullptr);
    switch (frame.kind) {
    case Kind::Hello: {
        if (frame.version != hublink::kVersion) {
            // This erases the run, so the reference `run` must not be used afterwards.
            endRun(socket);
            return;
        }
        run.greeted = true;
        hublink::Frame welcome;
        welcome.kind = Kind::Welcome;
        welcome.version = hublink::kVersion;
        welcome.port = hub.localPort();
        write(socket, welcome);
        hub.setLentRuns(runs.size());
        return;
    }
    case Kind::Attach: {
        // A repeated key is ignored: a second insert would overwrite the pointer to a session the
        // hub still holds.
        if (session)
            return;
        auto* added = new ForwardedSession(frame.key, [this, socket](const hublink::Frame& f) { write(socket, f); });
        run.sessions.insert(frame.key, added);
        hub.attach(added);
        hublink::Frame block;
        block.kind = Kind::IdBlock;
        block.key = frame.key;
        // The run numbers its own commands from this block without asking again. With firstId 41
        // and count 10 it would own 41 to 50, and the hub would go on at 51.
        block.firstId = hub.leaseCommandIds(added, kIdsPerConnection);
        block.count = kIdsPerConnection;
        write(socket, block);
        return;
    }
    case Kind::Detach:
        dropSession(run, frame.key);
        return;
    case Kind::Send:
        if (session) {
            // Update before sending, so that the answer finds this session by its new addresses
            // and a piece without an id gets the run's latest command.
            session->update(frame.direct, frame.relay, frame.id);
            hub.send(session, frame.datagram, frame.address, frame.port);
        }
        return;
    case Kind::QueueRelayTest:
        if (session) {
            session->update(frame.direct, frame.relay, frame.id);
            hub.queueRelayTest(session, frame.datagram, frame.address);
        }
        return;
    case Kind::CancelRelayTest:
        if (session)
            hub.cancelRelayTest(session);
        return;
    default:
        return; // the console's own kinds are not taken from a run
    }
}

void HubLending::write(QLocalSocket* socket, const hublink::Frame& frame)
{
    if (socket && socket->state() == QLocalSocket::ConnectedState)
        socket->write(hublink::encode(frame));
}

void HubLending::dropSession(Run& run, quint32 key)
{
    ForwardedSession* session = run.sessions.take(key);
    if (!session)
        return;
    // The hub keeps a plain pointer to the session, so detach has to come before delete.
    hub.detach(session);
    delete session;
}

void HubLending::endRun(QLocalSocket* socket)
{
    auto it = runs.find(socket);
    if (it == runs.end())
        return;
    const QList<quint32> keys = it->sessions.keys();
    for (quint32 key : keys)
        dropSession(*it, key);
    runs.erase(it);
    // Cutting the signals first keeps abort() from calling endRun() again through disconnected.
    // Deletion is deferred because this may be running inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    hub.setLentRuns(runs.size());
}
