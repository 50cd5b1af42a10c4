/*
 * Wraps the cpp-httplib request and response for the HTTP services, converting between its
 * std::string values and QString.
 */
#include "sim/HttpAnswers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

QString queryValue(const httplib::Request& request, const char* key, bool* present)
{
    // A missing key and an empty value both return an empty string; only the flag tells them
    // apart.
    const bool has = request.has_param(key);
    if (present)
        *present = has;
    return has ? QString::fromStdString(request.get_param_value(key)) : QString();
}

void answerCodeMsg(httplib::Response& response, int status, int code, const QString& msg)
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("msg"), msg);
    // The HTTP status and the JSON code are independent: a refusal can be status 200 with code 0.
    response.status = status;
    response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
        "application/json; charset=utf-8");
}

QString peerAddress(const httplib::Request& request)
{
    return QString::fromStdString(request.remote_addr);
}
