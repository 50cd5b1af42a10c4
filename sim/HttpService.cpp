#include "sim/HttpService.h"

#include "sim/SandboxLog.h"

#include <httplib.h>

#include <chrono>

HttpService::HttpService(QString name, const QString& certFile, const QString& keyFile)
    : serviceName(std::move(name))
{
    if (certFile.isEmpty()) {
        httpServer = std::make_unique<httplib::Server>();
    } else {
        const QByteArray cert = certFile.toLocal8Bit();
        const QByteArray key = keyFile.toLocal8Bit();
        httpServer = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    }
    valid = httpServer->is_valid();
    // A handful of workers is plenty on loopback; short time-outs keep stop() prompt.
    httpServer->new_task_queue = [] { return new httplib::ThreadPool(4); };
    httpServer->set_read_timeout(5, 0);
    httpServer->set_write_timeout(5, 0);
    httpServer->set_keep_alive_timeout(1);
    httpServer->set_payload_max_length(64 * 1024);
}

HttpService::~HttpService()
{
    // cpp-httplib closes its listening socket only when its loop ends: a service that was bound
    // but never started runs the loop for a moment, so that its port is free again.
    if (boundPort != 0)
        start();
    stop();
}

bool HttpService::bind(const QString& address, quint16 port, QString* error)
{
    if (!valid) {
        *error = QStringLiteral("%1: the certificate or key could not be loaded").arg(serviceName);
        return false;
    }
    const std::string host = address.toStdString();
    if (port == 0) {
        const int chosen = httpServer->bind_to_any_port(host);
        if (chosen <= 0) {
            *error = QStringLiteral("%1: cannot bind %2 on any port").arg(serviceName, address);
            return false;
        }
        boundPort = static_cast<quint16>(chosen);
        return true;
    }
    if (!httpServer->bind_to_port(host, port)) {
        *error = QStringLiteral("%1: cannot bind %2:%3 (in use?)").arg(serviceName, address).arg(port);
        return false;
    }
    boundPort = port;
    return true;
}

void HttpService::start()
{
    if (listenerThread.joinable())
        return;
    finished = false;
    listenerThread = std::thread([this] {
        httpServer->listen_after_bind();
        finished = true;
    });
}

void HttpService::stop()
{
    if (!listenerThread.joinable())
        return;
    // The listener may not have started its loop yet, and a stop before that start is lost:
    // repeat it until the thread has really left.
    while (!finished) {
        if (httpServer->is_running())
            httpServer->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    listenerThread.join();
}
