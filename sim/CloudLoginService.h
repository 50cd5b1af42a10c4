#pragma once

#include <QString>

class LoginGrants;
struct SandboxConfig;
namespace httplib {
class Server;
struct Request;
struct Response;
}

// The cloud console's login service: GET "/api/user/login" with "account", "password", "ip" or
// "user_id", "source=pc" and "tool_type=remoteDebug". Answers JSON {"code","msg"}: code 1 on
// success, code 0 with a Chinese message otherwise. A success names a box and allows its
// remote-command activation from the same client (LoginGrants).
class CloudLoginService {
public:
    CloudLoginService(const SandboxConfig& sandboxConfig, LoginGrants& loginGrants);

    // Registers the handler. The config and grants must outlive the server.
    void install(httplib::Server& server);

    // Texts of the answers.
    static QString okMessage();
    static QString badCredentialsMessage();
    static QString unknownBoxMessage();
    static QString badRequestMessage();

private:
    void handle(const httplib::Request& request, httplib::Response& response) const;

    const SandboxConfig& config;
    LoginGrants& grants;
};
