#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// One HTTP or HTTPS listener (cpp-httplib) with its own thread. Bind first (on the main thread,
// so start-up can fail cleanly), register handlers on server(), then start(); stop() ends the
// thread. Handlers run on the listener's worker threads.
class HttpService {
public:
    // Plain HTTP when certFile is empty, HTTPS with that certificate and key otherwise.
    HttpService(QString name, const QString& certFile = QString(), const QString& keyFile = QString());
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds the listening socket; port 0 takes any free port. Returns false with a reason.
    [[nodiscard]] bool bind(const QString& address, quint16 port, QString* error);

    httplib::Server& server() { return *server_; }
    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] const QString& name() const { return name_; }

    void start();
    void stop();

private:
    QString name_;
    std::unique_ptr<httplib::Server> server_;
    bool valid_ = false;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> finished_{true};
};
