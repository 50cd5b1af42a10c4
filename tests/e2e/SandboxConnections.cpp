/*
 * Sets up a live sandbox with connections to it and takes both down again. start() launches the
 * process, passes on the ports it reports and binds the hub; it must succeed before create() or
 * open(), which give that hub to each new controller. The controllers stay in `opened` until
 * close() or the destructor. start() and waitConnected() leave their reason for failing in the
 * same string.
 */
#include "tests/e2e/SandboxConnections.h"

#include "sim/SandboxEndpoints.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QVariant>

#include <algorithm>

const QString SandboxConnections::kUser = QStringLiteral("demo");
const QString SandboxConnections::kPassword = QStringLiteral("demo123");

SandboxConnections::SandboxConnections(QStringList extraOptions, QString configFile)
    : options(std::move(extraOptions)),
      config(configFile.isEmpty() ? QStringLiteral(RD_HUB_SANDBOX_CONFIG) : std::move(configFile))
{
}

SandboxConnections::~SandboxConnections()
{
    opened.clear(); // connections before their hub and the sandbox
    datagrams.reset();
    process.reset();
}

bool SandboxConnections::start()
{
    // The header is passed as eight hex digits with leading zeros, 0x0badf00d.
    process = std::make_unique<SandboxProcess>(
        QStringLiteral(RD_SANDBOX_EXE),
        QStringList{QStringLiteral("--config"), config, QStringLiteral("--answer-header"),
                    QStringLiteral("0x%1").arg(kFixedAnswerHeader, 8, 16, QLatin1Char('0'))}
            + options);
    if (!process->start()) {
        failure = process->error();
        return false;
    }
    // The ports are known only once the sandbox is ready, and connections opened later depend on
    // them, so this step sits between the two.
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), process->ports());
    datagrams = std::make_shared<DatagramHub>();
    // Port 0 lets the system choose a free one. If binding fails, the sandbox keeps running until
    // this object is destroyed.
    if (!datagrams->bind(0)) {
        failure = datagrams->bindError();
        return false;
    }
    return true;
}

ConnectionController& SandboxConnections::create(SessionTiming timing)
{
    // Each controller has its own heap block, so references handed out earlier stay valid when the
    // vector grows.
    opened.push_back(std::make_unique<ConnectionController>(datagrams));
    opened.back()->setTiming(timing);
    return *opened.back();
}

ConnectionController& SandboxConnections::open(const QString& target, SessionTiming timing)
{
    ConnectionController& connection = create(timing);
    connection.connectTo(kUser, kPassword, target);
    return connection;
}

void SandboxConnections::close(ConnectionController& connection)
{
    // Found by address; a connection that is not in the list is ignored. After the erase the
    // caller's reference is dead.
    const auto found = std::find_if(opened.begin(), opened.end(), [&](const auto& c) { return c.get() == &connection; });
    if (found != opened.end())
        opened.erase(found);
}

bool SandboxConnections::waitConnected(const std::vector<ConnectionController*>& connections, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        bool all = true;
        for (ConnectionController* c : connections) {
            // One failure ends the wait at once, even while others are still connecting. An empty
            // list counts as connected.
            if (c->lastFailure() != ConnectionController::Failure::None) {
                failure = QStringLiteral("%1 failed: %2").arg(c->target(), QVariant::fromValue(c->lastFailure()).toString());
                return false;
            }
            all = all && c->state() == ConnectionController::State::Connected;
        }
        if (all)
            return true;
        if (deadline.hasExpired()) {
            failure = QStringLiteral("not connected within %1 ms").arg(timeoutMs);
            return false;
        }
        // The connections advance only while events run on this thread. The call returns early
        // when nothing is pending, so the short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}
