/*
 * Builds and opens the datagrams that carry JSON texts. pack() compresses a text and writes the
 * header in front, and unpack() reverses it; the message functions supply the JSON.
 * packNextPiece() joins these to send a long result in parts, with the caller's buffer as the only
 * state: each successful call shortens it.
 */
#include "sim/DatagramWire.h"

#include "codec/FrameCodec.h"
#include "codec/FrameFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace wire {

namespace {

constexpr int kLengthFieldBytes = 2;
constexpr int kPropertiesBytes = 5;

// Moves `cut` back so that it does not fall inside a UTF-8 sequence.
int characterBoundary(const QByteArray& text, int cut)
{
    // Bytes of the form 10xxxxxx continue a character. With a three-byte character at index 0, a
    // cut at 2 moves back to 0; a cut at the end of the text needs no move.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

int maxStreamBytes()
{
    return static_cast<int>(kMaxFrameStreamLength);
}

int streamBytes(const QByteArray& datagram)
{
    // A datagram of 100 bytes holds a stream of 100 - 4 - 2 - 5 = 89 bytes.
    return datagram.size() - kHeaderBytes - kLengthFieldBytes - kPropertiesBytes;
}

quint32 readHeader(const QByteArray& datagram)
{
    // The 0 for a short datagram looks like a real header of zero, so callers have to check the
    // size first.
    if (datagram.size() < kHeaderBytes)
        return 0;
    return qFromLittleEndian<quint32>(datagram.constData());
}

quint32 headerFor(qint32 number, quint32 bias)
{
    // Unsigned arithmetic wraps: number -1 with bias 10 gives header 9, and 9 - 10 read as signed
    // gives -1 again.
    return static_cast<quint32>(number) + bias;
}

qint32 numberFromHeader(quint32 header, quint32 bias)
{
    return static_cast<qint32>(header - bias);
}

QByteArray pack(const QByteArray& text, quint32 header)
{
    const std::vector<std::uint8_t> frame = compressFrame(reinterpret_cast<const std::uint8_t*>(text.constData()),
        static_cast<std::uint32_t>(text.size()), kHeaderBytes);
    // The header is written over the first four bytes of the frame, so a shorter result counts as
    // a failed compression.
    if (frame.size() < static_cast<size_t>(kHeaderBytes))
        return QByteArray();
    QByteArray datagram(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
    qToLittleEndian<quint32>(header, datagram.data());
    return datagram;
}

QByteArray unpack(const QByteArray& datagram)
{
    const std::vector<std::uint8_t> text = decompressFrame(reinterpret_cast<const std::uint8_t*>(datagram.constData()),
        static_cast<std::uint32_t>(datagram.size()), kHeaderBytes);
    QByteArray out;
    for (std::uint8_t byte : text) {
        if (byte == 0)
            break;
        out.append(static_cast<char>(byte));
    }
    return out;
}

QByteArray connectOkMessage()
{
    QJsonObject message;
    message.insert(QStringLiteral("query"), QStringLiteral("execResult"));
    message.insert(QStringLiteral("result"), QStringLiteral("[connectOk.]"));
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray resultMessage(const QString& text, qint64 cmdId)
{
    QJsonObject message;
    message.insert(QStringLiteral("query"), QStringLiteral("execResult"));
    message.insert(QStringLiteral("result"), text);
    // JSON numbers are doubles here, so an id is exact up to 2^53.
    message.insert(QStringLiteral("cmd_id"), static_cast<double>(cmdId));
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray packNextPiece(QByteArray* remaining, qint64 cmdId, quint32 header, int pieceBytes)
{
    // Four bytes is the longest UTF-8 character, so even a piece size of 1 can make progress. With
    // nothing remaining the cut is 0 and a message with an empty result is packed, so the caller
    // has to notice the end itself.
    int cut = qMin(remaining->size(), qMax(pieceBytes, 4));
    if (cut < remaining->size()) {
        // With a cut of 1000, a last line break at index 700 gives a piece of 701 bytes; one at
        // 300 is ignored and the piece stays near 1000.
        const int lineEnd = remaining->lastIndexOf('\n', cut - 1);
        if (lineEnd >= cut / 2)
            cut = lineEnd + 1; // keep lines whole where that costs at most half a piece
        else
            cut = characterBoundary(*remaining, cut);
    }
    // The compressed size is known only after packing, so the loop packs, measures and halves:
    // 1000, 500, 250 and so on. Line breaks are not looked for again on the way down.
    for (;;) {
        const QByteArray datagram = pack(resultMessage(QString::fromUtf8(remaining->constData(), cut), cmdId), header);
        if (datagram.isEmpty())
            return datagram;
        const bool fits = streamBytes(datagram) <= maxStreamBytes() && datagram.size() <= kMaxDatagramBytes;
        const int smaller = characterBoundary(*remaining, cut / 2);
        if (fits) {
            // The text is removed only once its datagram fits, so a failed call leaves the buffer
            // whole.
            remaining->remove(0, cut);
            return datagram;
        }
        if (smaller <= 0)
            return QByteArray(); // not even one character fits: a frame limit this small is unusable
        cut = smaller;
    }
}

} // namespace wire
