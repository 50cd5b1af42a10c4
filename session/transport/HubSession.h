#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the datagram hub routes to: a connection of this process (DeviceSession), or one of a
// command-line run that borrows the console's port (ForwardedSession).
class HubSession
{
public:
    virtual ~HubSession() = default;

    // Addresses this connection hears from: the relay's while its pending or connected pair is
    // on the relay route, the box's own on the direct route.
    [[nodiscard]] virtual QStringList relayAddresses() const = 0;
    [[nodiscard]] virtual QStringList directAddresses() const = 0;
    // The id of its latest command; 0 before any.
    [[nodiscard]] virtual qint32 latestCommandId() const = 0;
    virtual void takeConnectOk() = 0;
    virtual void takePiece(const QString& text, qint32 cmdId) = 0;
    // The relay test queued for it has left the console.
    virtual void relayTestSent() = 0;

protected:
    HubSession() = default;
    HubSession(const HubSession&) = default;
    HubSession& operator=(const HubSession&) = default;
};
