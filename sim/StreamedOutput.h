#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The output of the box command "stream": numbered lines of kLineBytes bytes each, "%08d ", a
// filler of letters, a line break. Any stretch of it can be made on its own (textAt), so a
// sender cuts pieces of any size and a receiver compares what it got against the same text:
// a lost, doubled or reordered piece shows at the first line that differs.
namespace streamed {

constexpr int kLineBytes = 64;
// Line numbers have eight digits: at most 10^8 lines.
constexpr qint64 kMaxBytes = qint64(1) << 30;
constexpr int kDefaultPieceBytes = 1024;
constexpr int kMaxPieceBytes = 65536;

// "3m" (MiB), "30k" (KiB) or a plain number of bytes, between `min` and `max`; -1 otherwise.
[[nodiscard]] qint64 byteCount(const QString& text, qint64 min = 1, qint64 max = kMaxBytes);

// The bytes [offset, offset + length) of the output (ASCII). Empty for a negative offset or length.
[[nodiscard]] QByteArray textAt(qint64 offset, int length);

// Checks a stream as it arrives: each piece must continue the output exactly where the last
// one ended.
class Check
{
public:
    // Takes the next piece; false (and error() says where) from the first piece that does not
    // continue the output. Later pieces are not looked at.
    bool take(const QByteArray& piece);
    [[nodiscard]] qint64 bytes() const { return received; }
    // Whole lines received so far, all in order.
    [[nodiscard]] qint64 lines() const { return received / kLineBytes; }
    [[nodiscard]] bool ok() const { return failure.isEmpty(); }
    [[nodiscard]] const QString& error() const { return failure; }

private:
    qint64 received = 0;
    QString failure;
};

} // namespace streamed

// What the box command "stream" asks for: so many bytes of the output, at so many bytes a
// second, in pieces of so many bytes (the last one shorter).
struct StreamRequest {
    qint64 bytes = 0;
    qint64 bytesPerSecond = 0;
    int pieceBytes = streamed::kDefaultPieceBytes;
};
