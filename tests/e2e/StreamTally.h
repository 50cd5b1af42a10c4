#pragma once

#include "session/connect/ConnectionController.h"
#include "sim/StreamedOutput.h"

#include <QObject>
#include <QSet>

#include <vector>

// What one connection receives of the box command "stream" it sent: its pieces checked in
// order against the numbered lines (sim/StreamedOutput), each line that arrived intact ticked
// off, and every piece that came with an id this connection never sent counted as lines in
// the wrong connection. Pieces must hold whole lines (a piece size that is a multiple of 64).
class StreamTally
{
public:
    StreamTally(ConnectionController& connection, qint64 bytes) : expectedBytes(bytes), seen(size_t(linesIn(bytes)), false)
    {
        link = QObject::connect(&connection, &ConnectionController::pieceReceived, &connection,
                                [this](const QString& text, qint32 id) { take(text.toLatin1(), id); });
    }
    ~StreamTally() { QObject::disconnect(link); }
    StreamTally(const StreamTally&) = delete;
    StreamTally& operator=(const StreamTally&) = delete;

    // The connection sent a command with this id (the stream's, or any other it sends).
    void own(qint32 id) { ownIds.insert(id); }
    void streamStarted(qint32 id)
    {
        streamId = id;
        own(id);
    }

    // Every byte arrived, or the order broke (then error() says where).
    [[nodiscard]] bool finished() const { return inOrder.bytes() >= expectedBytes || !inOrder.ok(); }
    [[nodiscard]] bool whole() const { return inOrder.ok() && inOrder.bytes() == expectedBytes; }
    [[nodiscard]] QString error() const { return inOrder.error(); }
    [[nodiscard]] qint64 bytes() const { return inOrder.bytes(); }
    [[nodiscard]] qint64 linesExpected() const { return qint64(seen.size()); }
    [[nodiscard]] qint64 linesLost() const { return linesExpected() - linesIntact; }
    [[nodiscard]] qint64 linesInWrongConnection() const { return foreignLines; }
    [[nodiscard]] qint64 foreignPieces() const { return foreignPieceCount; }

private:
    static qint64 linesIn(qint64 bytes) { return (bytes + streamed::kLineBytes - 1) / streamed::kLineBytes; }

    void take(const QByteArray& piece, qint32 id)
    {
        if (!ownIds.contains(id)) {
            ++foreignPieceCount;
            foreignLines += linesIn(piece.size());
            return;
        }
        if (id != streamId)
            return; // the answer of another command of this connection
        if (inOrder.ok())
            inOrder.take(piece);
        for (qint64 at = 0; at < piece.size(); at += streamed::kLineBytes) {
            const QByteArray line = piece.mid(int(at), streamed::kLineBytes);
            bool numbered = false;
            const qint64 number = line.left(8).toLongLong(&numbered);
            if (!numbered || number < 0 || number >= linesExpected() || seen[size_t(number)])
                continue;
            if (line == streamed::textAt(number * streamed::kLineBytes, line.size())) {
                seen[size_t(number)] = true;
                ++linesIntact;
            }
        }
    }

    QMetaObject::Connection link;
    qint64 expectedBytes;
    std::vector<bool> seen;
    qint64 linesIntact = 0;
    qint64 foreignLines = 0;
    qint64 foreignPieceCount = 0;
    QSet<qint32> ownIds;
    qint32 streamId = 0;
    streamed::Check inOrder;
};
