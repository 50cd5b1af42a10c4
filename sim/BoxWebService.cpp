/*
 * Answers the web request that switches a box's debug agent on: install() registers one GET
 * handler, which checks the method, waits out the configured delay, then refuses or calls the
 * callback and confirms.
 */
#include "sim/BoxWebService.h"

#include "sim/HttpAnswers.h"
#include "sim/SandboxLog.h"

#include <httplib.h>

#include <chrono>
#include <thread>

BoxWebService::BoxWebService(QString number, int answerDelayMs, bool refuses, Activate onActivate)
    : boxNumber(std::move(number)), delayMs(answerDelayMs), refusing(refuses), activate(std::move(onActivate))
{
}

void BoxWebService::install(httplib::Server& server)
{
    // The handler captures this, so the object must outlive the server's use of the route.
    server.Get("/vod/remote_dbg.html", [this](const httplib::Request& request, httplib::Response& response) {
        if (queryValue(request, "method") != QLatin1String("active")) {
            response.status = 400;
            response.set_content("unsupported method\n", "text/plain; charset=utf-8");
            return;
        }
        // The wait comes before the refusal test, so refusals are late too, while a wrong method
        // is answered at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (refusing) {
            qCInfo(lcSimBox).noquote() << "box" << boxNumber << "web service: activation refused";
            response.status = 503;
            response.set_content("remote debug unavailable\n", "text/plain; charset=utf-8");
            return;
        }
        qCInfo(lcSimBox).noquote() << "box" << boxNumber << "web service: remote debugging switched on by"
                                   << peerAddress(request);
        activate();
        response.set_content("<html><body>remote debug active</body></html>\n", "text/html; charset=utf-8");
    });
}
