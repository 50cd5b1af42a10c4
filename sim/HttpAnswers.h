#pragma once

#include <QString>
#include <string>

namespace httplib {
struct Request;
struct Response;
}

// Small helpers shared by the sandbox's HTTP services.

// The first value of a query parameter as UTF-8 text; `present` tells whether the key was given.
[[nodiscard]] QString queryValue(const httplib::Request& request, const char* key, bool* present = nullptr);

// Sets a JSON answer {"code":code,"msg":msg} with the given HTTP status.
void answerCodeMsg(httplib::Response& response, int status, int code, const QString& msg);

// The client's IP address as text.
[[nodiscard]] QString peerAddress(const httplib::Request& request);
