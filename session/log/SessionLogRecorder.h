#pragma once

#include "session/log/SessionLogWriter.h"

#include <QObject>
#include <QString>

class ConnectionController;

// Keeps the session log of one tab's connection (docs/session-logs.md): a log opens when the
// connection is made, in the folder the settings name then, and closes when it ends. A reconnect
// (F5) and a rebooted box's return keep the connection, and so the same log. Commands, pieces
// of output and the outcome of file transfers go to the log as the controller reports them;
// the transfer's own commands and its progress never do.
class SessionLogRecorder : public QObject
{
    Q_OBJECT
public:
    explicit SessionLogRecorder(ConnectionController& controller, QObject* parent = nullptr);

    [[nodiscard]] SessionLogWriter& writer() { return log; }
    // The folder the settings name now (empty where this process writes no logs).
    [[nodiscard]] static QString folder();

signals:
    // The log cannot be written: "无法写入会话日志：<path>（<reason>）", once per log.
    void failed(const QString& message);

private:
    void onConnectedChanged();
    void onRowAppended();

    ConnectionController& control;
    SessionLogWriter log;
};
