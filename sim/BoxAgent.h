#pragma once

#include "sim/BoxCommands.h"
#include "sim/DatagramFaults.h"
#include "sim/SandboxConfig.h"
#include "sim/StreamSender.h"

#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <deque>

// The debug agent of one simulated box: a UDP socket that answers connection tests with
// "[connectOk.]" and runs "exec" commands with BoxCommands, once remote debugging has been
// switched on. Answers go only to the address and port the request came from, with the header
// the request carried (or the sandbox's fixed answer header). Lives on the main thread; activate() may be queued from other threads.
class BoxAgent : public QObject {
    Q_OBJECT
public:
    BoxAgent(const BoxConfig& box, const SandboxConfig& shared, QObject* parent = nullptr);

    // Binds the agent's socket (port 0: any free port). Returns false with a reason.
    [[nodiscard]] bool bind(const QString& address, quint16 port, QString* error);

    [[nodiscard]] QHostAddress address() const { return socket.localAddress(); }
    [[nodiscard]] quint16 port() const { return socket.localPort(); }
    [[nodiscard]] const BoxConfig& box() const { return boxConfig; }
    [[nodiscard]] bool isActive() const { return active; }

public slots:
    // Switches remote debugging on (ignored while the box reboots). `by` names the requester for the log.
    void activate(const QString& by);

private slots:
    void onReadyRead();
    void drainQueue();
    void bootCompleted();

private:
    // One answer on its way out: "[connectOk.]" or the rest of a command's output.
    struct Job {
        QHostAddress to;
        quint16 port = 0;
        quint32 header = 0;
        bool connectOk = false;
        qint64 cmdId = 0;
        QByteArray remaining; // UTF-8 text still to send
        bool rebootAfter = false;
        int silenceAfter = 0; // seconds of silence once this job is sent
    };

    void handleDatagram(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    // A request that came through the simulated network faults.
    void takeRequest(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    void later(int delayMs, const Job& job);
    void startStream(const Job& job, const StreamRequest& request);
    void enqueue(const Job& job);
    void send(const QByteArray& datagram, const Job& job);
    // Puts a datagram on the wire; `copy`: the second of a duplicated one.
    void transmit(const QByteArray& datagram, const Job& job, bool copy);
    [[nodiscard]] static QString answerKind(const Job& job);
    void goOffline();

    static constexpr size_t kMaxQueuedJobs = 256;

    BoxConfig boxConfig;
    int rebootSeconds;
    int pieceBytes;
    std::optional<quint32> answerHeader;
    QUdpSocket socket;
    BoxCommands commands;
    QRandomGenerator random;   // the box's faults draw from it, seeded for repeatable runs
    DatagramFaults incoming;
    DatagramFaults outgoing;
    std::deque<Job> queue;
    QTimer drainTimer;
    QTimer bootTimer;
    QTimer muteTimer;   // runs while the box keeps silent on request ("silence")
    StreamSender streamSender; // the output of "stream", paced apart from the answer queue
    bool active = false;
    bool offline = false;
    int commandPiecesSent = 0; // towards hangAfterPieces
    bool hung = false;         // hangAfterPieces reached: nothing is answered any more
    quint64 rebootEpoch = 0; // bumped by a reboot; answers scheduled before it are dropped
};
