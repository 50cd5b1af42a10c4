#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUdpSocket>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one fake UDP peer of the tests: a box's debug agent, the datagram relay, or a console-like
// peer that sends requests to rd-sandbox. It binds port 0 and keeps its sockets, holding one
// port number on every loopback address it is given (the console reaches every box on one port
// whatever its address). Every datagram is recorded with its text read as the console reads it
// (codec/FrameCodec.h: up to the first zero byte). Answers go to the address and port the
// latest datagram came from, never to a port taken from the endpoint record.
class FakeBox : public QObject
{
public:
    enum class Answering {
        Scripted,  // only what the test sends (answerConnectOk, answerPiece, answerRaw, bursts)
        Automatic, // "[connectOk.]" to every connection test, one piece to every command
    };
    struct Options {
        QStringList addresses{QStringLiteral("127.0.0.1")}; // loopback addresses sharing the port
        Answering answering = Answering::Scripted;
        // Answers leave from a second socket (port 0 on the same address), as a box may answer
        // from another port than the one it listens on.
        bool answerFromOtherPort = false;
        // The header of every answer; without it the header of the latest request is echoed
        // (as rd-sandbox's agents do), or the direct route's header before any request.
        std::optional<quint32> fixedHeader;
    };
    struct Peer {
        QHostAddress address;
        quint16 port = 0;
    };
    struct Received {
        qint64 atMs = 0;  // since start(), stamped when read from the socket (monotonic clock)
        QHostAddress at;  // the box's own address it arrived on
        Peer from;
        quint32 header = 0; // 0 when the datagram is shorter than a header
        QByteArray bytes;   // the datagram as it came
        bool decoded = false; // false: the frame's stream is corrupt
        QByteArray text;      // the message, up to the first zero byte of the decoded frame
        QJsonObject json;     // the message as an object (empty when not one)
        [[nodiscard]] bool isConnectTest() const;
    };
    // One datagram of a burst; `from` empty: the box's first address.
    struct Outgoing {
        QByteArray bytes;
        QHostAddress from;
    };
    // Called in the burst's thread for datagram `index` (0, 1, ...); it may wait there to pace
    // the burst. Nothing: the burst ends. It must not touch the box.
    using BurstSource = std::function<std::optional<Outgoing>(int index)>;

    FakeBox();
    explicit FakeBox(Options chosen);
    // A scripted box holding one port on each of `addresses`.
    explicit FakeBox(const QStringList& addresses);
    // A box on 127.0.0.1 that answers as given.
    explicit FakeBox(Answering answering);
    ~FakeBox() override;

    // Binds the port on every address; false when that failed after retries.
    [[nodiscard]] bool start();
    // The same, then points `portInRecord` (a port of endpoints()) at the box.
    [[nodiscard]] bool start(quint16& portInRecord);
    [[nodiscard]] quint16 port() const;
    // Milliseconds since start() on the clock that stamps Received::atMs.
    [[nodiscard]] qint64 elapsedMs() const { return clock.elapsed(); }

    [[nodiscard]] const QList<Received>& received() const { return datagrams; }
    // Received on one of the box's addresses (empty: on any).
    [[nodiscard]] QList<Received> receivedAt(const QString& address) const;
    // Connection tests received (keep-alives included), on one address or on any.
    [[nodiscard]] int connectTests(const QString& at = QString()) const;
    // Messages with a "cmd" other than a connection test, oldest first.
    [[nodiscard]] QList<Received> commands(const QString& at = QString()) const;
    // Their "cmd" texts, as sent (shortcuts already expanded by the console).
    [[nodiscard]] QStringList commandTexts() const;

    // Automatic answering: the result for a command; others get "ok: <command>".
    void setResult(const QString& command, const QString& result) { results.insert(command, result); }

    // Where scripted answers go from now on, in place of the latest sender.
    void answerTo(const Peer& peer) { fixedPeer = peer; }
    // The sender of the latest datagram (the console, for a box); empty before any.
    [[nodiscard]] Peer lastSender() const { return latestSender; }
    void answerConnectOk();
    void answerPiece(const QString& text, qint64 cmdId);
    // One message packed as a frame with the answer header.
    void answerMessage(const QJsonObject& message);
    // Bytes exactly as given.
    void answerRaw(const QByteArray& bytes);
    // The header the next answer carries.
    [[nodiscard]] quint32 answerHeader() const;

    // A request of the box's own, as a console sends it: `message` packed with the header of
    // `headerNumber` (plus endpoints().headerBias).
    void sendTo(const Peer& peer, const QByteArray& message, qint32 headerNumber);

    // Sends datagrams to the answer peer from a thread of its own, from port 0 sockets (on the
    // box's first address or the datagram's `from`), so that the test's event loop keeps turning
    // and the burst may outrun it. False when a burst still runs.
    bool startBurst(BurstSource next);
    [[nodiscard]] bool burstRunning() const { return burst && !burstDone; }
    // Datagrams the last burst sent; -1 when its sockets could not be bound.
    [[nodiscard]] int burstSent() const { return burstCount; }

private:
    struct Listener {
        std::unique_ptr<QUdpSocket> socket;
        std::unique_ptr<QUdpSocket> replySocket; // answerFromOtherPort only
    };
    void onReadyRead(Listener& listener);
    void answerAutomatically(const Received& request);
    [[nodiscard]] Peer answerPeer() const;
    QUdpSocket& answerSocket();
    void waitForBurst();

    Options options;
    std::vector<Listener> listeners;
    std::size_t latestListener = 0;
    Peer latestSender;
    std::optional<Peer> fixedPeer;
    std::optional<quint32> latestHeader;
    QList<Received> datagrams;
    QHash<QString, QString> results;
    QElapsedTimer clock;
    std::unique_ptr<QThread> burst;
    std::atomic<bool> burstDone{false};
    std::atomic<int> burstCount{0};
};
