#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The datagram form shared by console, relay and box agent: a 4-byte little-endian header
// (device number + header bias, modulo 2^32) and a compressed frame holding one JSON text.
namespace wire {

constexpr int kHeaderBytes = 4;
// Largest UDP payload over IPv4.
constexpr int kMaxDatagramBytes = 65507;

// Largest LZMA stream a frame can announce (65535 - kFrameLengthBias).
[[nodiscard]] int maxStreamBytes();

// Length of the LZMA stream inside a datagram made by pack() (its 5-byte properties trailer
// excluded).
[[nodiscard]] int streamBytes(const QByteArray& datagram);

[[nodiscard]] quint32 readHeader(const QByteArray& datagram);
[[nodiscard]] quint32 headerFor(qint32 number, quint32 bias);
// The device number a header carries: (header - bias) read as a signed 32-bit number.
[[nodiscard]] qint32 numberFromHeader(quint32 header, quint32 bias);

// Compresses a text into a datagram with the given header. Empty when compression fails.
[[nodiscard]] QByteArray pack(const QByteArray& text, quint32 header);

// The text of a datagram up to its first zero byte; empty when it does not decode.
[[nodiscard]] QByteArray unpack(const QByteArray& datagram);

// {"query":"execResult","result":"[connectOk.]"}
[[nodiscard]] QByteArray connectOkMessage();
// {"cmd_id":id,"query":"execResult","result":text}
[[nodiscard]] QByteArray resultMessage(const QString& text, qint64 cmdId);

// Cuts the next result piece off the front of `remaining` (UTF-8 text) and packs it: at most
// `pieceBytes` bytes of text, ending at a line break when one falls in the second half, and
// halved again until its stream fits the frame and the datagram fits UDP. A multi-byte
// character is never split. Returns the datagram, or empty (and leaves `remaining` alone) when
// compression fails or nothing fits.
[[nodiscard]] QByteArray packNextPiece(QByteArray* remaining, qint64 cmdId, quint32 header, int pieceBytes);

} // namespace wire
