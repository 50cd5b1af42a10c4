#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The messages and datagrams exchanged with the box's debug agent or the datagram relay.

// Number of frame bytes kept free at the front of every datagram for the header.
constexpr std::uint32_t kDatagramHeaderSize = 4;

// The compact connection-test text, exactly {"query":"exec","cmd":"connectTest","id":<ms>}.
[[nodiscard]] QByteArray connectTestMessage(std::uint32_t idMs);

// The command message: {"cmd", "id", "query":"exec"} written indented (sorted keys, four spaces,
// a line feed after the closing brace).
[[nodiscard]] QByteArray execCommandMessage(const QString& command, qint32 id);

// Header number of a device number text: its decimal value as a signed 32-bit integer, 0 when
// the text does not read as one.
[[nodiscard]] qint32 headerNumberOf(const QString& number);

// Packs a message into one datagram: the header (number + bias, little-endian) and the
// compressed frame. Empty when packing fails.
[[nodiscard]] QByteArray packDatagram(const QByteArray& message, qint32 headerNumber, std::uint32_t headerBias);

// What an incoming datagram says.
struct IncomingMessage {
    enum Kind { Dropped, ConnectOk, ResultPiece };
    Kind kind = Dropped;
    QString result; // the output piece (ResultPiece)
    qint32 cmdId = 0; // "cmd_id" of the piece; 0 when missing or not an integer
};

// Decodes a received datagram (header skipped unread). Anything that does not decode, is not a
// JSON object or has another "query" than "execResult" comes back as Dropped.
[[nodiscard]] IncomingMessage parseDatagram(const QByteArray& datagram);

// Reads a JSON "cmd_id": whole numbers are taken modulo 2^32 as signed 32-bit values (so an id
// echoed back as unsigned finds its command); anything else is 0.
[[nodiscard]] qint32 commandIdFromJson(double value);
