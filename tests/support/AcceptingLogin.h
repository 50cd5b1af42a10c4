#pragma once

#include "tests/support/TestHttpServer.h"

namespace rdtest {

// The cloud console's login on loopback, saying yes to every sign-in: for tests, benchmarks and
// fuzz targets that need a connected box and are not about the login. start() points
// endpoints() at it (and at the test CA that signs its certificate).
class AcceptingLogin
{
public:
    AcceptingLogin();
    // Binds a free port, serves and points endpoints() at itself; false when that fails.
    [[nodiscard]] bool start();
    // Points endpoints() at this login again (after a test reset the record).
    void use() const;
    [[nodiscard]] int requestCount() const { return server.requestCount(); }

private:
    HttpTestServer server{HttpTestServer::Cert::Trusted};
};

} // namespace rdtest
