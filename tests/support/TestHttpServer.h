#pragma once

// Loopback HTTP(S) servers for tests: a cpp-httplib server with a request log, and a raw TCP
// server for peers that stay silent, stall or answer with hand-written bytes.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

class QTcpServer;
class QTcpSocket;

namespace rdtest {

// Path of a file made by scripts/make-pki.sh in the build tree ($RD_BINARY_DIR/sandbox-pki).
QString pkiFile(const QString& name);

// One request as the server saw it.
struct SeenRequest {
    QString method;
    QString path;                     // without the query
    QByteArray target;                // the request target as sent: path and raw query
    QMap<QString, QString> params;    // decoded query parameters (last value wins)
    QMap<QString, QString> headers;   // header names in lower case
    QByteArray body;
};

// A cpp-httplib server on 127.0.0.1, any free port, served from its own threads. Register
// handlers on server() before start(). Handlers that wait should use waitOrStop(). Every
// response closes its connection, so stopping is quick.
class HttpTestServer
{
public:
    enum class Cert {
        None,      // plain HTTP
        Trusted,   // server.pem: loopback names, signed by the sandbox CA
        WrongHost, // wronghost.pem: signed by the sandbox CA for another host name
        Rogue,     // rogue.pem: loopback names, signed by a CA nobody trusts
    };

    explicit HttpTestServer(Cert cert = Cert::None);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& server() { return *httpServer; }
    bool isValid() const { return httpServer && httpServer->is_valid(); }

    // Binds 127.0.0.1:0 and starts serving; false when that fails.
    bool start();
    // Stops serving and joins the thread; waiting handlers return early. Idempotent.
    void stop();

    quint16 port() const { return boundPort; }
    // "http[s]://127.0.0.1:<port>" followed by pathAndQuery.
    QString url(const QString& pathAndQuery = QString()) const;

    QList<SeenRequest> requests() const;
    int requestCount() const;

    // Sleeps up to ms milliseconds; false (early) when the server is stopping.
    bool waitOrStop(int ms) const;

private:
    std::unique_ptr<httplib::Server> httpServer;
    bool tls = false;
    quint16 boundPort = 0;
    std::thread serveThread;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    QList<SeenRequest> seenRequests;
};

// A raw TCP server on 127.0.0.1 driven by the event loop of the thread that made it. For each
// connection it reads the request head (up to the blank line), then sends `response` and
// either closes the connection or keeps it open, silent. With an empty response it never
// answers.
class RawTcpServer : public QObject
{
    Q_OBJECT
public:
    explicit RawTcpServer(QObject* parent = nullptr);
    ~RawTcpServer() override;

    bool start();
    quint16 port() const;
    QString url(const QString& pathAndQuery = QString()) const;

    void setResponse(const QByteArray& reply, bool thenClose);
    int connectionCount() const { return connections; }
    QList<QByteArray> requestHeads() const { return heads; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer* tcpServer = nullptr;
    QByteArray response;
    bool closeAfter = false;
    int connections = 0;
    QList<QByteArray> heads;
    QMap<QTcpSocket*, QByteArray> pendingHeads;
};

} // namespace rdtest
