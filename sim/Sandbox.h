#pragma once

#include "sim/SandboxConfig.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class BoxAgent;
class CloudLoginService;
class DatagramRelay;
class HttpService;
class LoginGrants;
class RemoteCommandService;
class BoxWebService;

// All peers of the console on loopback: the cloud's login and remote-command services, the
// datagram relay, and the boxes with their agents and web services. start() binds every
// listener or fails as a whole; stop() closes them all.
class Sandbox : public QObject {
    Q_OBJECT
public:
    explicit Sandbox(SandboxConfig config, QObject* parent = nullptr);
    ~Sandbox() override;

    // Binds everything. On failure returns false with a reason and leaves nothing listening.
    [[nodiscard]] bool start(QString* error);
    void stop();

    // Lines that tell where everything listens, one per box, then the "ready" line.
    [[nodiscard]] QStringList summary() const;

private:
    void activateByNumber(const QString& number, const QString& by);

    SandboxConfig config_;
    std::unique_ptr<LoginGrants> grants_;
    std::vector<std::unique_ptr<BoxAgent>> agents_;
    std::unique_ptr<DatagramRelay> relay_;
    std::unique_ptr<CloudLoginService> login_;
    std::unique_ptr<RemoteCommandService> command_;
    std::vector<std::unique_ptr<BoxWebService>> webServices_;
    std::vector<std::unique_ptr<HttpService>> http_; // login, remote command, then one per direct box
};
