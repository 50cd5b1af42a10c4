// Turning the target the user named into a connection attempt, and switching the box's
// remote-debug service on before the first connection test.
#include "session/ListModelCmdResult.h"

#include "cloud/CloudServerConfig.h"
#include "http/HttpClient.h"
#include "session/ActivationUrls.h"
#include "session/MacToAccount.h"
#include "session/RelayLookup.h"
#include "util/Endpoints.h"

namespace {
constexpr int kBoxActivationTimeoutMs = 2500;
constexpr int kCloudActivationTimeoutMs = 5000;
// Both delays run from the end of the activation request to the connection test; the longer one
// applies as soon as a device number is pending.
constexpr int kShortTestDelayMs = 450;
constexpr int kLongTestDelayMs = 850;
} // namespace

void CListModelCmdResult::connectHost(QString strAccountOrIp)
{
    QString target = strAccountOrIp.trimmed();
    if (looksLikeMacAddress(target))
        target = macToAccount(target);
    // Tested after the MAC conversion, so a MAC address that yields no number stops here just as a
    // blank line does.
    if (target.isEmpty())
        return;

    QHttpClient* http = QHttpClient::createAutoDelete(0, nullptr);
    connect(http, &QHttpClient::downloadCompleted, this, &CListModelCmdResult::onHttpQuery);
    if (isDottedAddressTarget(target)) {
        pendingAddress = target;
        http->get(activationUrl(boxActivationUrlText(target)), 0, 0, kBoxActivationTimeoutMs);
    } else {
        // Only the number is recorded here; onHttpQuery() sees the empty address and fills in the
        // relay's.
        pendingNumber = target;
        http->get(activationUrl(cloudActivationUrlText(QByteArray(cloudHostName()), target)), 0, 0,
                  kCloudActivationTimeoutMs);
    }
}

void CListModelCmdResult::onHttpQuery(bool, QHttpClient*)
{
    // Whatever the activation request said, the connection test decides.
    int delayMs = kShortTestDelayMs;
    if (!pendingAddress.isEmpty()) {
        if (!pendingNumber.isEmpty())
            delayMs = kLongTestDelayMs;
    } else if (!pendingNumber.isEmpty()) {
        // The lookup blocks this thread until it succeeds or fails, so the delay below counts from
        // its end.
        pendingAddress = lookUpRelayAddress(endpoints().relayHostName, endpoints().relayFallbackAddress);
        delayMs = kLongTestDelayMs;
    }
    // With `this` as the timer's context, the test is not called on a list that has been destroyed
    // meanwhile.
    QTimer::singleShot(delayMs, this, &CListModelCmdResult::onConnectTest);
}
