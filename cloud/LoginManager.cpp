/*
 * Keeps one remembered user and password, which the setters and commitLogin() replace and
 * passwordFor() falls back on. loginUrlText() is static and builds its URL from its arguments
 * alone, so it neither reads nor changes what is remembered.
 */
#include "cloud/LoginManager.h"

#include "target/TargetPreparation.h"
#include "util/Endpoints.h"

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
    // Encoding turns "&" into %26 and "=" into %3D, so a password holding them cannot end its own
    // query value.
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QString kind = prepareTarget(strTarget).isDirect() ? QStringLiteral("ip") : QStringLiteral("user_id");
    QString text = QStringLiteral("https://") + endpoints().consoleHost + QStringLiteral("/api/user/login?account=")
            + value(strUser) + QStringLiteral("&password=") + value(strPassword) + QLatin1Char('&') + kind
            + QLatin1Char('=') + value(strTarget) + QStringLiteral("&source=pc&tool_type=remoteDebug");
    if (text.size() > kUrlLimit) {
        text.truncate(kUrlLimit);
        // A cut escape would change the value's meaning: drop its remains.
        const int percent = text.lastIndexOf(QLatin1Char('%'));
        // In 254 characters a "%" at index 252 or 253 has lost a digit and goes; at 251 its escape
        // is whole and stays.
        if (percent >= 0 && percent > text.size() - 3)
            text.truncate(percent);
    }
    return text;
}

QString CLoginManager::passwordFor(const QString& strPassword) const
{
    // The length must match too: with eight characters stored, seven asterisks count as a typed
    // password.
    const bool showsStoredPassword = strPassword.size() == committedPassword.size()
            && strPassword == QString(committedPassword.size(), QLatin1Char('*'));
    return showsStoredPassword ? committedPassword : strPassword;
}

void CLoginManager::commitLogin(const QString& strUser, const QString& strPassword)
{
    if (strUser != committedUser) {
        committedUser = strUser;
        // Directly connected slots run here, before a new password is stored.
        emit userNameChanged();
    }
    if (strPassword != committedPassword) {
        committedPassword = strPassword;
        emit userPasswordChanged();
    }
}
