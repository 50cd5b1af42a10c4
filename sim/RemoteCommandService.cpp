/*
 * Answers the HTTP request that switches a box into remote debugging. After a configured delay,
 * handle() checks the command, the box, its willingness and the client's login grant in that
 * order, and the first failed check ends the request with its own answer. Only a request that
 * passes them all reaches the activation callback.
 */
#include "sim/RemoteCommandService.h"

#include "sim/HttpAnswers.h"
#include "sim/LoginGrants.h"
#include "sim/SandboxConfig.h"
#include "sim/SandboxLog.h"

#include <httplib.h>

#include <chrono>
#include <thread>

// The configuration and the grants are held by reference and must outlive this object and the
// server's handlers.
RemoteCommandService::RemoteCommandService(
    const SandboxConfig& sandboxConfig, const LoginGrants& loginGrants, ActivateBox activateBox)
    : config(sandboxConfig), grants(loginGrants), activate(std::move(activateBox))
{
}

void RemoteCommandService::install(httplib::Server& server)
{
    server.Get("/kiosk/remote_command.html", [this](const httplib::Request& request, httplib::Response& response) {
        // The delay blocks this worker thread and comes before the checks, so refusals are delayed
        // as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(config.activationDelayMs));
        handle(request, response);
    });
}

void RemoteCommandService::handle(const httplib::Request& request, httplib::Response& response) const
{
    const QString peer = peerAddress(request);
    const QString number = queryValue(request, "account");
    if (queryValue(request, "method") != QLatin1String("set")
        || queryValue(request, "cmd") != QLatin1String("activeRemoteDebug")) {
        qCInfo(lcSimCloud).noquote() << "remote command refused: unsupported method or command from" << peer;
        answerCodeMsg(response, 400, 0, QStringLiteral("不支持的命令"));
        return;
    }
    const BoxConfig* box = config.boxByNumber(number);
    if (!box) {
        // The number is client text here, so its length in the log is limited.
        qCInfo(lcSimCloud).noquote() << "remote command refused: unknown box" << number.left(64);
        answerCodeMsg(response, 404, 0, QStringLiteral("设备不存在"));
        return;
    }
    // This refusal goes out with HTTP status 200: only the code 0, against 1 on success, tells the
    // client that it failed.
    if (box->refusesActivation) {
        qCInfo(lcSimCloud).noquote() << "remote command refused: box" << box->number << "refuses activation";
        answerCodeMsg(response, 200, 0, QStringLiteral("设备离线"));
        return;
    }
    if (config.activationNeedsLogin && !grants.allows(peer, box->number)) {
        qCInfo(lcSimCloud).noquote() << "remote command refused: no recent login naming box" << box->number
                                     << "from" << peer;
        answerCodeMsg(response, 403, 0, QStringLiteral("请先登录"));
        return;
    }
    qCInfo(lcSimCloud).noquote() << "remote command: switching box" << box->number << "into remote debugging";
    activate(box->number);
    answerCodeMsg(response, 200, 1, QStringLiteral("ok"));
}
