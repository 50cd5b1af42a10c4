#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What a command-line run and the console that lends it its UDP port say to each other over
// their local socket. Each frame: a 4-byte big-endian length, then a QDataStream (Qt 5.15) of
// the kind and its fields. The run's connections are numbered by the run ("key"); the console
// issues each connection a block of command ids, sends what the run gives it from its port,
// queues the run's relay tests with its own, and passes on what the boxes and the relay send
// to the run's connections.
namespace hublink {

constexpr quint32 kVersion = 1;
// No frame is larger: a datagram is at most 64 KiB, a piece of output no more once decoded
// tenfold; anything longer is a broken or hostile peer.
constexpr quint32 kMaxFrameBytes = 4 * 1024 * 1024;

enum class Kind : quint8 {
    // run -> console
    Hello = 1,        // version
    Attach = 2,       // key: a new connection; the console answers with IdBlock
    Detach = 3,       // key
    Send = 4,         // key, direct, relay, id (its latest command), address, port, datagram
    QueueRelayTest = 5, // key, direct, relay, id, address, datagram
    CancelRelayTest = 6, // key
    // console -> run
    Welcome = 101,    // version, port (the console's UDP port)
    IdBlock = 102,    // key, first id, count
    ConnectOk = 103,  // key
    Piece = 104,      // key, id, text
    RelayTestSent = 105, // key
};

struct Frame {
    Kind kind = Kind::Hello;
    quint32 version = 0;
    quint32 key = 0;
    QStringList direct; // the connection's addresses as it hears them now (Send, QueueRelayTest)
    QStringList relay;
    QString address;
    quint16 port = 0;
    QByteArray datagram;
    qint32 firstId = 0;
    qint32 count = 0;
    qint32 id = 0;     // Piece: the command; Send, QueueRelayTest: the connection's latest command
    QString text;
};

// The bytes of one frame, length included.
[[nodiscard]] QByteArray encode(const Frame& frame);

// Takes whole frames off the front of `buffer`: one frame, or nullopt when the buffer holds no
// whole frame yet. Sets `broken` (and takes nothing) when the front is no frame of this link:
// too long, an unknown kind, fields that do not read; the link is then closed.
[[nodiscard]] std::optional<Frame> takeFrame(QByteArray& buffer, bool* broken);

} // namespace hublink
