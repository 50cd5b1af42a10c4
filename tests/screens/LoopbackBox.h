#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUdpSocket>

// A box's debug agent on 127.0.0.1, on any free port: answers every connection test with
// "[connectOk.]" and every command with one result piece (the text set for it, or "ok").
class LoopbackBox : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool start();
    [[nodiscard]] quint16 port() const { return socket.localPort(); }

    // The result text sent back for a command.
    void setResult(const QString& command, const QString& result) { results.insert(command, result); }

private:
    void onReadyRead();

    QUdpSocket socket;
    QHash<QString, QString> results;
};
