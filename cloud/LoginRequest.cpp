#include "cloud/LoginRequest.h"

#include "cloud/LoginManager.h"
#include "http/HttpGet.h"
#include "target/TargetPreparation.h"
#include "util/FlatJson.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>

LoginRequest::LoginRequest(QString user, QString password, const QString& target, QObject* parent)
    : QObject(parent), loginUser(std::move(user)), loginPassword(std::move(password)), loginTarget(prepareTarget(target).text)
{
}

void LoginRequest::start(int timeoutMs)
{
    if (started)
        return;
    started = true;
    // The password travels in the query because the console's login service takes it there;
    // the request is HTTPS and the HTTP layer never logs a query.
    const QUrl url(CLoginManager::loginUrlText(loginUser, loginPassword, loginTarget), QUrl::StrictMode);
    // The application's, not this login's: a login dropped on its way still reaches the cloud,
    // and its answer goes to nobody.
    HttpGet* get = HttpGet::start(url, timeoutMs, QCoreApplication::instance());
    connect(get, &HttpGet::finished, this, &LoginRequest::onAnswer);
}

void LoginRequest::onAnswer(const HttpResult& answer)
{
    if (!answer.ok) {
        result = Outcome::CloudUnreachable;
        emit finished(this);
        return;
    }
    const QJsonObject fields = parseFlatJsonObject(answer.body);
    if (fields.value(QLatin1String("code")).toInt(0) == 0) {
        result = Outcome::Refused;
        refusal = fields.value(QLatin1String("msg")).toString();
    } else {
        result = Outcome::Accepted;
    }
    emit finished(this);
}
