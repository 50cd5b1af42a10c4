#pragma once

#include "sim/SandboxConfig.h"
#include "sim/SandboxPorts.h"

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
    explicit Sandbox(SandboxConfig sandboxConfig, QObject* parent = nullptr);
    ~Sandbox() override;

    // Binds everything. On failure returns false with a reason and leaves nothing listening.
    [[nodiscard]] bool start(QString* error);
    void stop();

    // Where everything listens once started (free ports resolved to the numbers taken).
    [[nodiscard]] const SandboxPorts& ports() const { return boundPorts; }
    // Lines that tell where everything listens, one per box, then the "ready" line.
    [[nodiscard]] QStringList summary() const;

private:
    [[nodiscard]] bool bindAgents(QString* error);
    [[nodiscard]] bool bindWebServices(QString* error);
    void activateByNumber(const QString& number, const QString& by);

    SandboxConfig config;
    SandboxPorts boundPorts;
    std::unique_ptr<LoginGrants> grants;
    std::vector<std::unique_ptr<BoxAgent>> agents;
    std::unique_ptr<DatagramRelay> relay;
    std::unique_ptr<CloudLoginService> login;
    std::unique_ptr<RemoteCommandService> command;
    std::unique_ptr<HttpService> loginHttp;
    std::unique_ptr<HttpService> commandHttp;
    std::vector<std::unique_ptr<BoxWebService>> webServices;
    std::vector<std::unique_ptr<HttpService>> webHttp; // one per direct box, in box order
};
