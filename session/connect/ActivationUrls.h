#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Longest URL text of an activation request; a longer one is cut after this many bytes.
constexpr int kActivationUrlMaxBytes = 126;

// "http://<address>:<stbHttpPort>/vod/remote_dbg.html?method=active", cut after 126 bytes.
[[nodiscard]] QByteArray boxActivationUrlText(const QString& address);

// "https://<cloudHost>:11443/kiosk/remote_command.html?method=set&account=<number>&cmd=activeRemoteDebug"
// with the number percent-encoded as a query value, cut after 126 bytes.
[[nodiscard]] QByteArray cloudActivationUrlText(const QByteArray& cloudHost, const QString& deviceNumber);

// Parses an activation URL text leniently.
[[nodiscard]] QUrl activationUrl(const QByteArray& text);
