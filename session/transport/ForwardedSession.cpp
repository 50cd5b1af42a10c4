/*
 * Turns what the hub routes to a borrowed connection into frames, each marked with the
 * connection's key and handed straight to the sink, which was given at construction.
 */
#include "session/transport/ForwardedSession.h"

#include "session/wire/HubLinkFrames.h"

ForwardedSession::ForwardedSession(quint32 key, FrameSink sink) : runKey(key), send(std::move(sink)) {}

void ForwardedSession::update(const QStringList& directAddresses, const QStringList& relayAddresses, qint32 latestId)
{
    // Each call replaces the lists whole, so an address left out of the latest frame is no longer
    // reported to the hub.
    direct = directAddresses;
    relay = relayAddresses;
    latest = latestId;
}

void ForwardedSession::takeConnectOk()
{
    hublink::Frame f;
    f.kind = hublink::Kind::ConnectOk;
    f.key = runKey;
    send(f);
}

void ForwardedSession::takePiece(const QString& text, qint32 cmdId)
{
    hublink::Frame f;
    f.kind = hublink::Kind::Piece;
    f.key = runKey;
    f.id = cmdId;
    f.text = text;
    send(f);
}

void ForwardedSession::relayTestSent()
{
    hublink::Frame f;
    f.kind = hublink::Kind::RelayTestSent;
    f.key = runKey;
    send(f);
}
