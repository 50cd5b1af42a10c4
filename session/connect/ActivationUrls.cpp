/*
 * Builds the activation URLs as UTF-8 bytes, so that the length limit counts bytes rather than
 * characters, and turns them into a QUrl in a separate step.
 */
#include "session/connect/ActivationUrls.h"

#include "util/Endpoints.h"
#include "util/Ports.h"

namespace {
QByteArray cut(QByteArray text)
{
    if (text.size() > kActivationUrlMaxBytes)
        text.truncate(kActivationUrlMaxBytes);
    return text;
}
} // namespace

QByteArray boxActivationUrlText(const QString& address)
{
    return cut("http://" + address.toUtf8() + ':' + QByteArray::number(endpoints().boxWebPort)
               + "/vod/remote_dbg.html?method=active");
}

QByteArray cloudActivationUrlText(const QByteArray& cloudHost, const QString& deviceNumber)
{
    // Encoding keeps a "&" in the number from starting another parameter: "a&b" is sent as
    // "a%26b".
    return cut("https://" + cloudHost + ':' + QByteArray::number(endpoints().cloudCommandPort)
               + "/kiosk/remote_command.html?method=set&account=" + QUrl::toPercentEncoding(deviceNumber)
               + "&cmd=activeRemoteDebug");
}

QUrl activationUrl(const QByteArray& text)
{
    return QUrl(QString::fromUtf8(text), QUrl::TolerantMode);
}
