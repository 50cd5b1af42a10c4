#pragma once

#include "session/connect/ConnectionController.h"
#include "session/transport/DatagramHub.h"
#include "tests/e2e/SandboxProcess.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The console's connections against a real rd-sandbox: the sandbox on free ports with the boxes
// of a configuration file and every answer under one fixed header (so nothing may route by
// the header), the endpoint record pointed at it, one hub on a free port, and as many
// connection controllers on that hub as a test opens. Each connection signs in as the demo
// technician and connects its target as a tab does.
class SandboxConnections
{
public:
    static constexpr quint32 kFixedAnswerHeader = 0x0BADF00D;

    // The boxes of tests/e2e/hub-sandbox.json.
    struct Boxes {
        static inline const QString homeDirect = QStringLiteral("127.0.0.1"); // shares the relay's address
        static inline const QString directA = QStringLiteral("127.0.0.2");
        static inline const QString directB = QStringLiteral("127.0.0.3");
        static inline const QString relayA = QStringLiteral("300000033");
        static inline const QString relayB = QStringLiteral("300000034");
        static inline const QString relayLate = QStringLiteral("300000035"); // answers 1.6 s late
        static inline const QString relayQuiet = QStringLiteral("300000036"); // never answers
    };

    // rd-sandbox of the build tree with `configFile` (tests/e2e/hub-sandbox.json when empty),
    // given these options too.
    explicit SandboxConnections(QStringList extraOptions = {}, QString configFile = QString());
    ~SandboxConnections();

    // Starts the sandbox, points the endpoints at it and binds the hub; false with error().
    [[nodiscard]] bool start();
    [[nodiscard]] const QString& error() const { return failure; }
    [[nodiscard]] DatagramHub& hub() { return *datagrams; }

    // A new connection on the hub that signs in and connects `target` (connectTo).
    ConnectionController& open(const QString& target, SessionTiming timing = SessionTiming{});
    // A new connection that starts nothing yet.
    ConnectionController& create(SessionTiming timing = SessionTiming{});
    // Destroys the connection as a closed tab does.
    void close(ConnectionController& connection);

    // Runs the event loop until every given connection is connected, or one of them failed.
    // False (with error()) when one failed or the wait ran out.
    bool waitConnected(const std::vector<ConnectionController*>& connections, int timeoutMs = 30000);

    static const QString kUser;
    static const QString kPassword;

private:
    QStringList options;
    QString config;
    QString failure;
    std::unique_ptr<SandboxProcess> process;
    std::shared_ptr<DatagramHub> datagrams;
    std::vector<std::unique_ptr<ConnectionController>> opened;
};
