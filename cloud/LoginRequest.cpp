#include "cloud/LoginRequest.h"

#include "cloud/LoginManager.h"
#include "http/HttpClient.h"
#include "target/TargetClassification.h"
#include "util/FlatJson.h"

#include <QJsonObject>
#include <QUrl>

LoginRequest::LoginRequest(QString user, QString password, const QString& target, QObject* parent)
    : QObject(parent), loginUser(std::move(user)), loginPassword(std::move(password)), loginTarget(prepareTarget(target))
{
}

QString LoginRequest::prepareTarget(const QString& target)
{
    QString prepared = target.trimmed();
    if (looksLikeMacAddress(prepared))
        prepared = macToAccount(prepared);
    return prepared;
}

void LoginRequest::start(int timeoutMs)
{
    if (started)
        return;
    started = true;
    // The password travels in the query because the console's login service takes it there;
    // the request is HTTPS and the HTTP layer never logs a query.
    const QUrl url(CLoginManager::loginUrlText(loginUser, loginPassword, loginTarget), QUrl::StrictMode);
    QHttpClient* client = QHttpClient::createAutoDelete(0, nullptr);
    connect(client, &QHttpClient::downloadCompleted, this, &LoginRequest::onQueryCompleted);
    client->get(url, 0, 0, timeoutMs);
}

void LoginRequest::onQueryCompleted(bool bOk, QHttpClient* pHttpQuery)
{
    if (!bOk) {
        result = Outcome::CloudUnreachable;
        emit finished(this);
        return;
    }
    QByteArray body;
    if (pHttpQuery)
        pHttpQuery->peekAll(body);
    const QJsonObject answer = parseFlatJsonObject(body);
    if (answer.value(QLatin1String("code")).toInt(0) == 0) {
        result = Outcome::Refused;
        refusal = answer.value(QLatin1String("msg")).toString();
    } else {
        result = Outcome::Accepted;
    }
    emit finished(this);
}
