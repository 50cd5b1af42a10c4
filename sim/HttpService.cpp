#include "sim/HttpService.h"

#include "sim/SandboxLog.h"

#include <httplib.h>

#include <chrono>

HttpService::HttpService(QString name, const QString& certFile, const QString& keyFile)
    : name_(std::move(name))
{
    if (certFile.isEmpty()) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        const QByteArray cert = certFile.toLocal8Bit();
        const QByteArray key = keyFile.toLocal8Bit();
        server_ = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    }
    valid_ = server_->is_valid();
    // A handful of workers is plenty on loopback; short time-outs keep stop() prompt.
    server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_keep_alive_timeout(1);
    server_->set_payload_max_length(64 * 1024);
}

HttpService::~HttpService()
{
    stop();
}

bool HttpService::bind(const QString& address, quint16 port, QString* error)
{
    if (!valid_) {
        *error = QStringLiteral("%1: the certificate or key could not be loaded").arg(name_);
        return false;
    }
    const std::string host = address.toStdString();
    if (port == 0) {
        const int chosen = server_->bind_to_any_port(host);
        if (chosen <= 0) {
            *error = QStringLiteral("%1: cannot bind %2 on any port").arg(name_, address);
            return false;
        }
        port_ = static_cast<quint16>(chosen);
        return true;
    }
    if (!server_->bind_to_port(host, port)) {
        *error = QStringLiteral("%1: cannot bind %2:%3 (in use?)").arg(name_, address).arg(port);
        return false;
    }
    port_ = port;
    return true;
}

void HttpService::start()
{
    if (thread_.joinable())
        return;
    finished_ = false;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        finished_ = true;
    });
}

void HttpService::stop()
{
    if (!thread_.joinable())
        return;
    // The listener may not have started its loop yet, and a stop before that start is lost:
    // repeat it until the thread has really left.
    while (!finished_) {
        if (server_->is_running())
            server_->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread_.join();
}
