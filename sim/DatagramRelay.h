#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

// The cloud datagram relay: consoles send to its one public port with the box's device number
// in the 4-byte header; it forwards each datagram unchanged to that box's agent and the box's
// answers back. Every (console address, port, device number) gets its own upstream socket, so
// a box's answers reach only the console that is talking to it, and only datagrams that come
// from that box's agent are passed back. Idle sessions are dropped.
class DatagramRelay : public QObject {
    Q_OBJECT
public:
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };
    // The agent endpoint of the box with that device number, if the relay serves it.
    using BoxLookup = std::function<std::optional<Endpoint>(qint32 number)>;

    DatagramRelay(quint32 bias, BoxLookup findBox, int idleLimitSeconds, QObject* parent = nullptr);

    [[nodiscard]] bool bind(const QString& address, quint16 port, QString* error);
    [[nodiscard]] quint16 port() const { return socket.localPort(); }
    [[nodiscard]] size_t sessionCount() const { return sessions.size(); }
    // Every datagram passed back to a console carries this header in place of the box's
    // (none: passed back unchanged).
    void setAnswerHeader(std::optional<quint32> header) { answerHeader = header; }

private slots:
    void onConsoleDatagrams();
    void sweep();

private:
    struct Session {
        QHostAddress console;
        quint16 consolePort = 0;
        qint32 number = 0;
        Endpoint box;
        std::unique_ptr<QUdpSocket> upstream;
        QElapsedTimer lastUsed;
    };
    using Key = std::tuple<QString, quint16, qint32>;

    Session* sessionFor(const QHostAddress& console, quint16 consolePort, qint32 number, const Endpoint& box);
    void onBoxDatagrams(Session* session);

    static constexpr size_t kMaxSessions = 256;

    quint32 headerBias;
    BoxLookup lookup;
    int idleSeconds;
    std::optional<quint32> answerHeader;
    QUdpSocket socket;
    QTimer sweepTimer;
    std::map<Key, std::unique_ptr<Session>> sessions;
};
