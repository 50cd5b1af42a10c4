#pragma once

#include "session/transport/SessionTiming.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class DeviceSession;
struct HttpResult;

// Turns the target the user named (device number, IPv4 address or MAC address) into a connection
// attempt of a device session: switches the box's remote-debug agent on (at the box for an
// address, through the cloud for a device number), looks the relay up when the route needs it,
// then, after a short delay, has the session send its connection test.
class TargetResolver : public QObject
{
    Q_OBJECT
public:
    explicit TargetResolver(DeviceSession& deviceSession, QObject* parent = nullptr);

    // Starts an attempt; an empty target (or an all-zero MAC address) starts nothing and gives false.
    bool connectHost(const QString& strAccountOrIp);
    // The attempt is over (disconnected or cancelled): a relay lookup still running is dropped
    // when it finishes, and a connection test not sent yet is not sent.
    void abandon();

    void setTiming(SessionTiming value) { waits = value; }

    // Where the cloud server's host name comes from (the cloud server record, which may be
    // redirected by its configuration file). Process-wide; by default the endpoint record's
    // cloud server host.
    static void setCloudHostSource(std::function<QByteArray()> source);
    [[nodiscard]] static QByteArray cloudHost();

signals:
    // The activation request has ended; `ok` says whether it succeeded (the connection test
    // decides all the same).
    void activationFinished(bool ok);

private:
    // The activation request has ended: resolve the relay if needed, then schedule the test.
    void onActivationAnswer(const HttpResult& answer);
    void scheduleConnectTest(int delayMs);

    DeviceSession& session;
    SessionTiming waits;
    int attempt = 0;   // a relay lookup of an earlier attempt is dropped
    int abandoned = 0; // a test scheduled before the last abandon() is dropped
};
