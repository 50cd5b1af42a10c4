#pragma once

#include <QString>
#include <functional>

class LoginGrants;
struct SandboxConfig;
namespace httplib {
class Server;
struct Request;
struct Response;
}

// The cloud server's remote-command service:
// GET "/kiosk/remote_command.html?method=set&account=<device number>&cmd=activeRemoteDebug"
// switches that box's debug agent on. Unless configured open, the client must have signed in
// naming that box shortly before (LoginGrants), so a bare device number is not enough.
class RemoteCommandService {
public:
    // Called on a worker thread with the device number to switch on; must be thread-safe.
    using ActivateBox = std::function<void(const QString& number)>;

    RemoteCommandService(const SandboxConfig& sandboxConfig, const LoginGrants& loginGrants, ActivateBox activateBox);

    void install(httplib::Server& server);

private:
    void handle(const httplib::Request& request, httplib::Response& response) const;

    const SandboxConfig& config;
    const LoginGrants& grants;
    ActivateBox activate;
};
