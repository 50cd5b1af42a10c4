#pragma once

#include <QString>
#include <functional>

namespace httplib {
class Server;
}

// A box's own web service, reached on the direct route:
// GET "/vod/remote_dbg.html?method=active" switches that box's debug agent on.
class BoxWebService {
public:
    // Called on a worker thread; must be thread-safe.
    using Activate = std::function<void()>;

    // `refuses`: every activation is answered 503 and nothing is switched on.
    BoxWebService(QString number, int answerDelayMs, bool refuses, Activate onActivate);

    void install(httplib::Server& server);

private:
    QString boxNumber;
    int delayMs = 0; // answers this much later (a slow box)
    bool refusing = false;
    Activate activate;
};
