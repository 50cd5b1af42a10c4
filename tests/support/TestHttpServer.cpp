/*
 * Runs two loopback servers that tests point clients at, and records what the clients sent.
 * HttpTestServer hands the serving to cpp-httplib: start() binds, then a thread listens, a hook
 * logs each request before routing, and stop() ends the waits and joins. Its log is filled on the
 * server's threads and read from the test's, so both sides take the mutex. RawTcpServer has no
 * thread or lock: Qt signals drive it, so it moves only while its thread's event loop runs.
 */
#include "tests/support/TestHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>

#include <chrono>

namespace rdtest {

QString pkiFile(const QString& name)
{
    // CTest names the build tree; a benchmark or fuzz target started by hand finds the
    // certificates where its own tree made them.
    const QString binary = qEnvironmentVariable("RD_BINARY_DIR");
    if (binary.isEmpty())
        return QStringLiteral(RD_TEST_PKI_DIR "/") + name;
    return binary + QStringLiteral("/sandbox-pki/") + name;
}

HttpTestServer::HttpTestServer(Cert cert)
{
    if (cert == Cert::None) {
        httpServer = std::make_unique<httplib::Server>();
    } else {
        // Certificate and key share a stem: WrongHost loads wronghost.pem and wronghost.key. If
        // they cannot be loaded the server is not valid, and start() returns false.
        const char* stem = cert == Cert::Trusted ? "server" : cert == Cert::WrongHost ? "wronghost" : "rogue";
        const QByteArray pem = pkiFile(QString::fromLatin1(stem) + QStringLiteral(".pem")).toLocal8Bit();
        const QByteArray key = pkiFile(QString::fromLatin1(stem) + QStringLiteral(".key")).toLocal8Bit();
        httpServer = std::make_unique<httplib::SSLServer>(pem.constData(), key.constData());
        tls = true;
    }
    // One request per connection: stop() then never waits for an idle keep-alive connection.
    httpServer->set_keep_alive_max_count(1);
    httpServer->set_keep_alive_timeout(1);
    httpServer->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        SeenRequest seen;
        seen.method = QString::fromStdString(req.method);
        seen.path = QString::fromStdString(req.path);
        seen.target = QByteArray::fromStdString(req.target);
        for (const auto& p : req.params)
            seen.params.insert(QString::fromStdString(p.first), QString::fromStdString(p.second));
        for (const auto& h : req.headers)
            seen.headers.insert(QString::fromStdString(h.first).toLower(), QString::fromStdString(h.second));
        seen.body = QByteArray::fromStdString(req.body);
        // The record is built before the lock is taken, so requests handled at the same time wait
        // only for the append.
        std::lock_guard<std::mutex> lock(mutex);
        seenRequests.append(seen);
        // Unhandled lets httplib go on to the handlers the test registered; Handled would end the
        // request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

bool HttpTestServer::start()
{
    if (!isValid())
        return false;
    // Binding happens before the thread starts, so boundPort is set, and url() usable, before any
    // request can come in.
    const int port = httpServer->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    boundPort = static_cast<quint16>(port);
    serveThread = std::thread([this] { httpServer->listen_after_bind(); });
    // Waits until the thread is really listening, at most 500 rounds of 2 ms, about one second.
    for (int i = 0; i < 500 && !httpServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return httpServer->is_running();
}

void HttpTestServer::stop()
{
    // Set before the join: a handler inside waitOrStop() sees it within about 5 ms and returns,
    // where join() would otherwise wait out its full delay. It is never reset. After the join the
    // thread is no longer joinable, so a second call does nothing more.
    stopping = true;
    if (serveThread.joinable()) {
        httpServer->stop();
        serveThread.join();
    }
}

QString HttpTestServer::url(const QString& pathAndQuery) const
{
    // pathAndQuery goes in last because arg() replaces place markers in the whole string: the
    // "%20" of "/a%20b" would be taken for one by a later arg().
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(boundPort)
        .arg(pathAndQuery);
}

QList<SeenRequest> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return seenRequests;
}

int HttpTestServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return seenRequests.size();
}

bool HttpTestServer::waitOrStop(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping;
}

RawTcpServer::RawTcpServer(QObject* parent) : QObject(parent), tcpServer(new QTcpServer(this))
{
    connect(tcpServer, &QTcpServer::newConnection, this, &RawTcpServer::onNewConnection);
}

RawTcpServer::~RawTcpServer() = default;

bool RawTcpServer::start()
{
    return tcpServer->listen(QHostAddress::LocalHost, 0);
}

quint16 RawTcpServer::port() const
{
    return tcpServer->serverPort();
}

QString RawTcpServer::url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery);
}

void RawTcpServer::setResponse(const QByteArray& reply, bool thenClose)
{
    response = reply;
    closeAfter = thenClose;
}

void RawTcpServer::onNewConnection()
{
    while (QTcpSocket* socket = tcpServer->nextPendingConnection()) {
        ++connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The entry goes before the socket does, so no later socket at the same address
            // inherits its bytes. deleteLater() is needed because the socket is still emitting
            // this signal.
            pendingHeads.remove(socket);
            socket->deleteLater();
        });
    }
}

void RawTcpServer::onReadyRead(QTcpSocket* socket)
{
    // A head may arrive in pieces, so each socket collects its own bytes until the blank line is
    // there.
    QByteArray& pending = pendingHeads[socket];
    pending += socket->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // The stored head leaves out the blank line; whatever followed it in the buffer is dropped by
    // the clear().
    heads.append(pending.left(end));
    pending.clear();
    if (response.isEmpty())
        return; // silent
    socket->write(response);
    socket->flush();
    // disconnectFromHost() closes only after the bytes still waiting have been written, so the
    // reply is not cut off.
    if (closeAfter)
        socket->disconnectFromHost();
}

} // namespace rdtest
