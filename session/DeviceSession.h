#pragma once

#include "session/SessionTiming.h"
#include "util/UdpDropCounter.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

class QHostAddress;

// Who the session talks to: the connected box or relay, and the one a connection attempt tests.
struct SessionTargets {
    QString connectedNumber;  // device number of the connected box; empty on the direct route
    QString connectedAddress; // address of the connected box or relay; empty: not connected
    QString pendingAddress;   // address a connection attempt tests
    QString pendingNumber;    // device number a connection attempt tests
};

// The datagram session with a box's debug agent, directly or through the datagram relay: the
// console's UDP socket, connection tests, commands, result pieces, keep-alive tests and the
// silence watch. No GUI: the list model, a command-line front end or a test drives it.
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSession(QObject* parent = nullptr);

    // Binds the session's UDP port (0: any free port). On failure the reason is kept in
    // bindError() and a debug line says so; the session then hears nothing.
    bool bind(quint16 port);
    [[nodiscard]] QString bindError() const { return bindFailure; }
    [[nodiscard]] quint16 localPort() const { return udpSocket.localPort(); }
    // The receive buffer the system granted after bind (kReceiveBufferBytes asked; Linux
    // doubles what it grants, to leave room for its own bookkeeping, and reports the doubled
    // value); 0 before bind.
    [[nodiscard]] int receiveBufferBytes() const { return grantedReceiveBuffer; }

    // Reads how many datagrams the system dropped on the session's port because the receive
    // buffer was full, and writes a debug line when that number grew since the last check. The
    // keep-alive tick calls it every few seconds while connected. Returns the total since bind;
    // 0 where it cannot be read (other systems).
    quint64 checkDroppedDatagrams();
    [[nodiscard]] quint64 droppedDatagrams() const { return droppedTotal; }

    // What bind() asks for: a burst of several megabytes waits in the kernel while the event
    // loop is busy elsewhere.
    static constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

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
    // count. Returns the command id the output will carry.
    qint32 sendCommand(const QString& command);

    // Takes one datagram that reached the session's port from `sender`: anything not sent by the
    // peer under test or the connected peer is dropped, the rest is decoded and applied.
    void receiveDatagram(const QByteArray& datagram, const QHostAddress& sender);

    // How much one socket notification may take before the event loop turns again. At least
    // one datagram is always read: the socket notifies again only after a read.
    void setReceiveBudget(int maxDatagrams, qint64 maxMs);
    void setTiming(SessionTiming value);
    [[nodiscard]] SessionTiming timing() const { return waits; }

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
    // The pending attempt's connection test stayed unanswered past its threshold.
    void attemptUnanswered();
    void silentChanged();

public slots:
    void onRecvUdpData();
    // Sends the connection test of the pending attempt and starts the wait for its answer.
    void onConnectTest();
    void onUdpTimeout();
    void onKeepActive();
    // Forgets the connection and any pending attempt; the box is not told.
    void disconnectHost();

private:
    void askForReceiveBuffer();
    void sendConnectTest(const QString& address, quint16 port, qint32 number);
    void sendDatagram(const QByteArray& message, const QString& address, quint16 port, qint32 number);
    [[nodiscard]] bool isExpectedSender(const QHostAddress& sender) const;
    [[nodiscard]] int connectedSilenceThreshold() const;
    void setSilent(bool value);
    void noteAnswer();

    QUdpSocket udpSocket;
    QTimer responseTimer;
    QTimer keepAliveTimer;
    QTimer keepAliveWatch; // a keep-alive test unanswered when it expires: the box is silent
    int timeoutCount = 0;
    int idleTicks = 0;
    SessionTargets targets;
    bool reattaching = false;
    bool silent = false;
    qint64 lastAnswerMs = -1;
    QString bindFailure;
    int grantedReceiveBuffer = 0;
    UdpDropCounter dropCounter;
    quint64 droppedTotal = 0;
    int ticksSinceDropCheck = 0;
    SessionTiming waits;
    int maxDatagramsPerTurn = 64;
    qint64 maxTurnMs = 20;
};
