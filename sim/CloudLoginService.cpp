/*
 * Serves the console login by taking one request through checks in a fixed order: its shape, the
 * credentials, then the target box. The first check that fails logs a reason and answers HTTP 200
 * with code 0; passing them all records a grant for the client address and answers code 1.
 * Handlers run on the server's worker threads, possibly several at once, so handle() is const and
 * keeps the state of a request in locals.
 */
#include "sim/CloudLoginService.h"

#include "sim/HttpAnswers.h"
#include "sim/LoginGrants.h"
#include "sim/PasswordHash.h"
#include "sim/SandboxConfig.h"
#include "sim/SandboxLog.h"

#include <httplib.h>

#include <chrono>
#include <thread>

CloudLoginService::CloudLoginService(const SandboxConfig& sandboxConfig, LoginGrants& loginGrants)
    : config(sandboxConfig), grants(loginGrants)
{
}

QString CloudLoginService::okMessage() { return QStringLiteral("登录成功"); }
QString CloudLoginService::badCredentialsMessage() { return QStringLiteral("用户名或密码错误"); }
QString CloudLoginService::unknownBoxMessage() { return QStringLiteral("设备不存在"); }
QString CloudLoginService::badRequestMessage() { return QStringLiteral("请求参数错误"); }

void CloudLoginService::install(httplib::Server& server)
{
    // The handler captures this, so the service object, like its config and grants, has to live as
    // long as the server can call it.
    server.Get("/api/user/login", [this](const httplib::Request& request, httplib::Response& response) {
        // A slow cloud: the request waits on its own worker thread of the HTTP server.
        std::this_thread::sleep_for(std::chrono::milliseconds(config.loginDelayMs));
        handle(request, response);
    });
}

void CloudLoginService::handle(const httplib::Request& request, httplib::Response& response) const
{
    // The flags record presence, not content: hasIp == hasNumber below refuses a request that
    // names both targets or neither, while an account given with an empty value still goes on to
    // the credential check.
    bool hasUser = false, hasPassword = false, hasIp = false, hasNumber = false;
    const QString user = queryValue(request, "account", &hasUser);
    const QByteArray password = queryValue(request, "password", &hasPassword).toUtf8();
    const QString ip = queryValue(request, "ip", &hasIp);
    const QString number = queryValue(request, "user_id", &hasNumber);
    const QString peer = peerAddress(request);

    // Only the exact request of the console is served; the log names the user and the target,
    // never the password or the query.
    if (!hasUser || !hasPassword || hasIp == hasNumber || queryValue(request, "source") != QLatin1String("pc")
        || queryValue(request, "tool_type") != QLatin1String("remoteDebug")) {
        qCInfo(lcSimCloud).noquote() << "login refused: malformed request from" << peer;
        answerCodeMsg(response, 200, 0, badRequestMessage());
        return;
    }

    // An unknown account still goes through verifyPasswordDummy; the comma operator discards its
    // result and yields false, so both cases end in the same refusal.
    const AccountConfig* account = config.account(user);
    const bool passwordOk = account ? verifyPassword(password, account->passwordHash)
                                    : (verifyPasswordDummy(password), false);
    if (!passwordOk) {
        // The name is unverified client text here, so the log takes at most 64 characters of it.
        qCInfo(lcSimCloud).noquote() << "login refused: wrong user name or password for" << user.left(64);
        answerCodeMsg(response, 200, 0, badCredentialsMessage());
        return;
    }

    const BoxConfig* box = hasIp ? config.boxByAddress(ip) : config.boxByNumber(number);
    const QString target = hasIp ? QStringLiteral("ip ") + ip.left(64) : QStringLiteral("user_id ") + number.left(64);
    if (!box) {
        qCInfo(lcSimCloud).noquote() << "login refused: user" << user << "named an unknown box," << target;
        answerCodeMsg(response, 200, 0, unknownBoxMessage());
        return;
    }

    // The grant holds the number of the box even when the request named an IP, and it is recorded
    // before the answer is set, so a client that acts on code 1 finds it in place.
    grants.grant(peer, box->number);
    qCInfo(lcSimCloud).noquote() << "login ok: user" << user << target << "-> box" << box->number << box->name;
    answerCodeMsg(response, 200, 1, okMessage());
}
