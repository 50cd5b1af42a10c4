#include "cloud/LoginManager.h"

#include "http/HttpClient.h"
#include "util/TargetClassification.h"
#include "util/FlatJson.h"
#include "util/Endpoints.h"

#include <QJsonObject>
#include <QUrl>

CLoginManager::CLoginManager(QObject* parent) : QObject(parent) {}

void CLoginManager::setUserName(const QString& strUserName)
{
    if (strUserName == committedUser)
        return;
    committedUser = strUserName;
    emit userNameChanged();
}

void CLoginManager::setUserPassword(const QString& strPassword)
{
    if (strPassword == committedPassword)
        return;
    committedPassword = strPassword;
    emit userPasswordChanged();
}

QString CLoginManager::loginUrlText(const QString& strUser, const QString& strPassword, const QString& strTarget)
{
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QString kind = isDottedAddressTarget(strTarget) ? QStringLiteral("ip") : QStringLiteral("user_id");
    QString text = QStringLiteral("https://") + endpoints().consoleHost + QStringLiteral("/api/user/login?account=")
            + value(strUser) + QStringLiteral("&password=") + value(strPassword) + QLatin1Char('&') + kind
            + QLatin1Char('=') + value(strTarget) + QStringLiteral("&source=pc&tool_type=remoteDebug");
    if (text.size() > kUrlLimit) {
        text.truncate(kUrlLimit);
        // A cut escape would change the value's meaning: drop its remains.
        const int percent = text.lastIndexOf(QLatin1Char('%'));
        if (percent >= 0 && percent > text.size() - 3)
            text.truncate(percent);
    }
    return text;
}

bool CLoginManager::userLogin(QString strUser, QString strPassword, QString strCloudAccount)
{
    const bool showsStoredPassword = strPassword.size() == committedPassword.size()
            && strPassword == QString(committedPassword.size(), QLatin1Char('*'));
    const QString password = showsStoredPassword ? committedPassword : strPassword;

    loginTarget = strCloudAccount.trimmed();
    if (looksLikeMacAddress(loginTarget))
        loginTarget = macToAccount(loginTarget);
    pendingUser = strUser;
    pendingPassword = password;

    // The password travels in the query because the console's login service takes it there;
    // the request is HTTPS and the HTTP layer never logs a query.
    const QUrl url(loginUrlText(strUser, password, loginTarget), QUrl::StrictMode);
    QHttpClient* client = QHttpClient::createAutoDelete(0, nullptr);
    connect(client, &QHttpClient::downloadCompleted, this, &CLoginManager::onQueryCompleted);
    client->get(url, 0, 0, kLoginTimeoutMs);
    return true;
}

void CLoginManager::onQueryCompleted(bool bOk, QHttpClient* pHttpQuery)
{
    if (!bOk) {
        emit messageTip(tr("连接云服务器失败！"));
        return;
    }
    QByteArray body;
    if (pHttpQuery)
        pHttpQuery->peekAll(body);
    const QJsonObject answer = parseFlatJsonObject(body);
    const int code = answer.value(QLatin1String("code")).toInt(0);
    if (code == 0) {
        emit messageTip(answer.value(QLatin1String("msg")).toString());
        return;
    }
    if (pendingUser != committedUser) {
        committedUser = pendingUser;
        emit userNameChanged();
    }
    if (pendingPassword != committedPassword) {
        committedPassword = pendingPassword;
        emit userPasswordChanged();
    }
    emit loginSuccessChanged(loginTarget);
}
