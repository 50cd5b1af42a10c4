#include "session/connect/TargetResolver.h"

#include "http/HttpGet.h"
#include "session/connect/ActivationUrls.h"
#include "session/connect/RelayLookup.h"
#include "session/transport/DeviceSession.h"
#include "target/TargetPreparation.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QCoreApplication>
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
    const PreparedTarget prepared = prepareTarget(strAccountOrIp);
    if (!prepared.namesABox())
        return false;
    const QString& target = prepared.text;
    ++attempt;

    QUrl url;
    int timeoutMs = 0;
    if (prepared.isDirect()) {
        session.setPendingAddress(target);
        url = activationUrl(boxActivationUrlText(target));
        timeoutMs = waits.scaled(kBoxActivationTimeoutMs);
    } else {
        session.setPendingNumber(target);
        url = activationUrl(cloudActivationUrlText(cloudHost(), target));
        timeoutMs = waits.scaled(kCloudActivationTimeoutMs);
    }
    // The application's, not this resolver's: an activation on its way runs its course even when
    // the attempt is abandoned or the resolver goes, and the box is switched on all the same.
    HttpGet* activation = HttpGet::start(url, timeoutMs, QCoreApplication::instance());
    // The end of an activation request of an abandoned attempt schedules nothing.
    const int startedAfter = abandoned;
    connect(activation, &HttpGet::finished, this, [this, startedAfter](const HttpResult& answer) {
        if (startedAfter == abandoned)
            onActivationAnswer(answer);
    });
    return true;
}

void TargetResolver::abandon()
{
    ++attempt;
    ++abandoned;
}

void TargetResolver::onActivationAnswer(const HttpResult& answer)
{
    // Whatever the activation request said, the connection test decides.
    emit activationFinished(answer.ok);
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
