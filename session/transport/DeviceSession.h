#pragma once

#include "session/transport/HubSession.h"
#include "session/transport/SessionTiming.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class DatagramHub;

// Who the session talks to: the connected box or relay, and the one a connection attempt tests.
struct SessionTargets {
    QString connectedNumber;  // device number of the connected box; empty on the direct route
    QString connectedAddress; // address of the connected box or relay; empty: not connected
    QString pendingAddress;   // address a connection attempt tests
    QString pendingNumber;    // device number a connection attempt tests
};

// The datagram session with one box's debug agent, directly or through the datagram relay:
// connection tests, commands, result pieces, keep-alive tests and the silence watch. Datagrams
// leave and arrive through the process's DatagramHub (the console's one port), which routes to
// this session what its box or the relay sent for it. No GUI: a connection controller drives it.
class DeviceSession : public QObject, public HubSession
{
    Q_OBJECT
public:
    explicit DeviceSession(std::shared_ptr<DatagramHub> datagramHub, QObject* parent = nullptr);
    ~DeviceSession() override;

    [[nodiscard]] DatagramHub& hub() const { return *datagrams; }

    [[nodiscard]] bool isConnected() const { return !targets.connectedAddress.isEmpty(); }
    // True while the connected box has left a keep-alive test or a command unanswered past the
    // silence threshold of its route; false again with its next answer.
    [[nodiscard]] bool isSilent() const { return silent; }
    // Milliseconds since the connected box (or the relay for it) last answered; -1 before any answer.
    [[nodiscard]] qint64 msSinceLastAnswer() const;

    // A new connection attempt to a box that is still recorded as connected (reconnecting, or
    // waiting for it after a reboot): the connection stays recorded, so isConnected() stays
    // true, but keep-alive and silence watch stop until the attempt's test is answered, which
    // makes the tested peer the connected one. endReattach() resumes the old connection as it was.
    void beginReattach();
    void endReattach();
    [[nodiscard]] bool isReattaching() const { return reattaching; }
    // Drops the pending attempt (its test, if sent, is no longer waited for).
    void dropPendingAttempt();
    // The connected device number, or the box's address on the direct route.
    [[nodiscard]] QString connectObject() const;
    [[nodiscard]] const SessionTargets& targetState() const { return targets; }

    // A connection attempt sets the value of its own form and leaves the other as it was.
    void setPendingAddress(const QString& address) { targets.pendingAddress = address; }
    void setPendingNumber(const QString& number) { targets.pendingNumber = number; }

    // Sends a command (already trimmed, shortcuts unexpanded) to the connected box and starts
    // the wait for its output; nothing is sent while not connected. Restarts the keep-alive
    // count. Returns the command id the output will carry (issued by the hub, owned by this
    // session until it disconnects).
    qint32 sendCommand(const QString& command);
    // The id of the latest command sent; 0 before any.
    [[nodiscard]] qint32 latestCommandId() const override { return latestId; }

    // Sends `command` exactly as it is for a tool of the console (a file transfer): no
    // shortcut expansion, no row, and the response timer of the user's commands is left alone.
    // Its pieces arrive as toolPieceReceived() until the id is forgotten. Returns 0 while not
    // connected (nothing is sent).
    qint32 sendToolCommand(const QString& command);
    // Pieces for `id` that come later are dropped (they never join the user's rows).
    void forgetToolCommand(qint32 id)
    {
        if (toolIds.contains(id))
            forgottenToolIds.insert(id);
    }

    void setTiming(SessionTiming value);
    [[nodiscard]] SessionTiming timing() const { return waits; }

    // --- What the hub routes here ---
    // Addresses this session hears from: the relay's while its pending or connected pair is on
    // the relay route, the box's own on the direct route.
    [[nodiscard]] QStringList relayAddresses() const override;
    [[nodiscard]] QStringList directAddresses() const override;
    void takeConnectOk() override;
    void takePiece(const QString& text, qint32 cmdId) override;
    // The relay test queued for this session has left the console.
    void relayTestSent() override;

    // Diagnostics and tests.
    struct TimerState {
        int timeoutCount = 0;
        int idleTicks = 0;
        bool responseTimerActive = false;
        int responseTimerInterval = 0;
        bool keepAliveTimerActive = false;
    };
    [[nodiscard]] TimerState timerState() const;

signals:
    void messageTip(QString strText);
    void isConnectedChanged();
    void connectObjectChanged();
    // A piece of a command's output, in arrival order.
    void resultReceived(QString strText, qint32 cmdId);
    // A piece of the output of a command sent with sendToolCommand().
    void toolPieceReceived(QString strText, qint32 cmdId);
    // The pending attempt's connection test stayed unanswered past its threshold.
    void attemptUnanswered();
    void silentChanged();

public slots:
    // Sends the connection test of the pending attempt and starts the wait for its answer (on
    // the relay route, once the hub's queue lets the test leave).
    void onConnectTest();
    void onUdpTimeout();
    void onKeepActive();
    // Forgets the connection and any pending attempt; the box is not told.
    void disconnectHost();

private:
    void sendConnectTest(const QString& address, bool relay, qint32 number, bool attemptTest);
    // The datagram of `message`, or empty (and a debug line) when it cannot be packed.
    QByteArray packed(const QByteArray& message, qint32 number) const;
    void sendDatagram(const QByteArray& message, const QString& address, quint16 port, qint32 number);
    [[nodiscard]] int connectedSilenceThreshold() const;
    void setSilent(bool value);
    void noteAnswer();

    std::shared_ptr<DatagramHub> datagrams;
    QTimer responseTimer;
    QTimer keepAliveTimer;
    QTimer keepAliveWatch; // a keep-alive test unanswered when it expires: the box is silent
    int timeoutCount = 0;
    int idleTicks = 0;
    SessionTargets targets;
    bool reattaching = false;
    bool silent = false;
    bool relayTestIsAttempt = false; // what the queued relay test is for
    qint64 lastAnswerMs = -1;
    qint32 latestId = 0;
    QSet<qint32> toolIds;          // every tool command of this connection
    QSet<qint32> forgottenToolIds; // those whose pieces are no longer wanted
    int ticksSinceDropCheck = 0;
    SessionTiming waits;
};
