/*
 * Registers one fixed success reply for the sign-in route on a local test server, then rewrites
 * the shared endpoint record so that code reading it lands here.
 */
#include "tests/support/AcceptingLogin.h"

#include "util/Endpoints.h"

namespace rdtest {

AcceptingLogin::AcceptingLogin()
{
    server.server().Get("/api/user/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"code":1,"msg":"ok"})", "application/json");
    });
}

bool AcceptingLogin::start()
{
    if (!server.start())
        return false;
    // Only after a successful start, since use() reads the server's port.
    use();
    return true;
}

void AcceptingLogin::use() const
{
    endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    endpoints().trustedCaFile = pkiFile(QStringLiteral("ca.pem"));
}

} // namespace rdtest
