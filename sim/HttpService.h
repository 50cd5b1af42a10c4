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

    httplib::Server& server() { return *httpServer; }
    [[nodiscard]] quint16 port() const { return boundPort; }
    [[nodiscard]] const QString& name() const { return serviceName; }

    void start();
    void stop();

private:
    QString serviceName;
    std::unique_ptr<httplib::Server> httpServer;
    bool valid = false;
    quint16 boundPort = 0;
    std::thread listenerThread;
    std::atomic<bool> finished{true};
};
