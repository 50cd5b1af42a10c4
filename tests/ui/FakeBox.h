#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUdpSocket>

// A box's debug agent on 127.0.0.1, on a free port: answers every connection test with
// "[connectOk.]" and every command with one result piece (the text set for it, or
// "ok: <command>"), back to the port the request came from.
class FakeBox : public QObject
{
    Q_OBJECT
public:
    // True when datagrams can be packed (the frame codec is built in).
    [[nodiscard]] static bool codecAvailable();

    // Binds a free port and points endpoints().boxDebugPort at it.
    [[nodiscard]] bool start();

    // The result text sent back for a command (after shortcut expansion).
    void setResult(const QString& command, const QString& result) { results.insert(command, result); }
    // Commands received, in order, after shortcut expansion.
    [[nodiscard]] const QStringList& commands() const { return commandsSeen; }
    [[nodiscard]] int connectTests() const { return connectTestCount; }

private:
    void onReadyRead();

    QUdpSocket socket;
    QHash<QString, QString> results;
    QStringList commandsSeen;
    int connectTestCount = 0;
};
