#include "session/connect/TargetResolver.h"

#include "http/HttpClient.h"
#include "session/connect/ActivationUrls.h"
#include "session/connect/RelayLookup.h"
#include "session/transport/DeviceSession.h"
#include "target/TargetClassification.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QPointer>
#include <QTimer>

namespace {
constexpr int kBoxActivationTimeoutMs = 2500;
constexpr int kCloudActivationTimeoutMs = 5000;
constexpr int kShortTestDelayMs = 450;
constexpr int kLongTestDelayMs = 850;

std::function<QByteArray()>& cloudHostSource()
{
    static std::function<QByteArray()> source;
    return source;
}
} // namespace

TargetResolver::TargetResolver(DeviceSession& deviceSession, QObject* parent) : QObject(parent), session(deviceSession)
{
}

void TargetResolver::setCloudHostSource(std::function<QByteArray()> source)
{
    cloudHostSource() = std::move(source);
}

QByteArray TargetResolver::cloudHost()
{
    const auto& source = cloudHostSource();
    return source ? source() : endpoints().cloudServerHost.toUtf8();
}

bool TargetResolver::connectHost(const QString& strAccountOrIp)
{
    QString target = strAccountOrIp.trimmed();
    if (looksLikeMacAddress(target))
        target = macToAccount(target);
    if (target.isEmpty())
        return false;
    ++attempt;

    QHttpClient* http = QHttpClient::createAutoDelete(0, nullptr);
    // The end of an activation request of an abandoned attempt schedules nothing.
    const int startedAfter = abandoned;
    connect(http, &QHttpClient::downloadCompleted, this, [this, startedAfter](bool bOk, QHttpClient* pHttp) {
        if (startedAfter == abandoned)
            onHttpQuery(bOk, pHttp);
    });
    if (isDottedAddressTarget(target)) {
        session.setPendingAddress(target);
        http->get(activationUrl(boxActivationUrlText(target)), 0, 0, waits.scaled(kBoxActivationTimeoutMs));
    } else {
        session.setPendingNumber(target);
        http->get(activationUrl(cloudActivationUrlText(cloudHost(), target)), 0, 0,
                  waits.scaled(kCloudActivationTimeoutMs));
    }
    return true;
}

void TargetResolver::abandon()
{
    ++attempt;
    ++abandoned;
}

void TargetResolver::onHttpQuery(bool bOk, QHttpClient*)
{
    // Whatever the activation request said, the connection test decides.
    emit activationFinished(bOk);
    const SessionTargets& targets = session.targetState();
    if (!targets.pendingAddress.isEmpty()) {
        scheduleConnectTest(targets.pendingNumber.isEmpty() ? kShortTestDelayMs : kLongTestDelayMs);
        return;
    }
    if (targets.pendingNumber.isEmpty()) {
        scheduleConnectTest(kShortTestDelayMs);
        return;
    }
    // The delay starts once the relay's address is known, so a test never goes to an
    // unresolved address; the answer of a lookup overtaken by a new attempt or a disconnect
    // is dropped.
    const int lookupAttempt = attempt;
    const QPointer<TargetResolver> self(this);
    lookUpRelayAddress(endpoints().relayHostName, endpoints().relayFallbackAddress, this,
                       [this, self, lookupAttempt](const QString& address) {
                           if (!self)
                               return;
                           if (lookupAttempt != attempt) {
                               qCDebug(lcSession) << "Relay lookup of an ended attempt dropped";
                               return;
                           }
                           session.setPendingAddress(address);
                           scheduleConnectTest(kLongTestDelayMs);
                       });
}

void TargetResolver::scheduleConnectTest(int delayMs)
{
    const int scheduledAfter = abandoned;
    QTimer::singleShot(waits.scaled(delayMs), this, [this, scheduledAfter] {
        if (scheduledAfter == abandoned)
            session.onConnectTest();
    });
}
