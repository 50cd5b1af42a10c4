#pragma once

#include "session/transport/HubSession.h"

#include <functional>

namespace hublink {
struct Frame;
}

// On the console's hub, one connection of a command-line run that borrows the console's port:
// routed like the console's own connections, by the addresses the run last gave for it, and
// what is routed to it goes back to the run as a frame.
class ForwardedSession : public HubSession
{
public:
    using FrameSink = std::function<void(const hublink::Frame&)>;

    ForwardedSession(quint32 key, FrameSink sink);

    [[nodiscard]] quint32 key() const { return runKey; }
    // What the run said of the connection with its latest datagram.
    void update(const QStringList& direct, const QStringList& relay, qint32 latestId);

    [[nodiscard]] QStringList relayAddresses() const override { return relay; }
    [[nodiscard]] QStringList directAddresses() const override { return direct; }
    [[nodiscard]] qint32 latestCommandId() const override { return latest; }
    void takeConnectOk() override;
    void takePiece(const QString& text, qint32 cmdId) override;
    void relayTestSent() override;

private:
    quint32 runKey;
    FrameSink send;
    QStringList direct;
    QStringList relay;
    qint32 latest = 0;
};
