#include "tests/support/TestHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>

#include <chrono>

namespace rdtest {

QString pkiFile(const QString& name)
{
    const QString binary = qEnvironmentVariable("RD_BINARY_DIR");
    return binary + QStringLiteral("/sandbox-pki/") + name;
}

HttpTestServer::HttpTestServer(Cert cert)
{
    if (cert == Cert::None) {
        m_server = std::make_unique<httplib::Server>();
    } else {
        const char* stem = cert == Cert::Trusted ? "server" : cert == Cert::WrongHost ? "wronghost" : "rogue";
        const QByteArray pem = pkiFile(QString::fromLatin1(stem) + QStringLiteral(".pem")).toLocal8Bit();
        const QByteArray key = pkiFile(QString::fromLatin1(stem) + QStringLiteral(".key")).toLocal8Bit();
        m_server = std::make_unique<httplib::SSLServer>(pem.constData(), key.constData());
        m_tls = true;
    }
    // One request per connection: stop() then never waits for an idle keep-alive connection.
    m_server->set_keep_alive_max_count(1);
    m_server->set_keep_alive_timeout(1);
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        SeenRequest seen;
        seen.method = QString::fromStdString(req.method);
        seen.path = QString::fromStdString(req.path);
        seen.target = QByteArray::fromStdString(req.target);
        for (const auto& p : req.params)
            seen.params.insert(QString::fromStdString(p.first), QString::fromStdString(p.second));
        for (const auto& h : req.headers)
            seen.headers.insert(QString::fromStdString(h.first).toLower(), QString::fromStdString(h.second));
        seen.body = QByteArray::fromStdString(req.body);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(seen);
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
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    m_port = static_cast<quint16>(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return m_server->is_running();
}

void HttpTestServer::stop()
{
    m_stopping = true;
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString HttpTestServer::url(const QString& pathAndQuery) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(pathAndQuery);
}

QList<SeenRequest> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int HttpTestServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

bool HttpTestServer::waitOrStop(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (m_stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !m_stopping;
}

RawTcpServer::RawTcpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &RawTcpServer::onNewConnection);
}

RawTcpServer::~RawTcpServer() = default;

bool RawTcpServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 RawTcpServer::port() const
{
    return m_server->serverPort();
}

QString RawTcpServer::url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery);
}

void RawTcpServer::setResponse(const QByteArray& response, bool closeAfter)
{
    m_response = response;
    m_closeAfter = closeAfter;
}

void RawTcpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void RawTcpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& pending = m_pending[socket];
    pending += socket->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    m_heads.append(pending.left(end));
    pending.clear();
    if (m_response.isEmpty())
        return; // silent
    socket->write(m_response);
    socket->flush();
    if (m_closeAfter)
        socket->disconnectFromHost();
}

} // namespace rdtest
