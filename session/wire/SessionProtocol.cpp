/*
 * Turns requests into JSON text and compressed datagrams, and received datagrams back into a
 * classified message. Outgoing text from either message builder goes through packDatagram, which
 * puts the header in front of the frame; parseDatagram undoes the frame and sorts the JSON by its
 * "query" and "result". The functions share no state, and failures show as an empty datagram, a
 * zero number or a Dropped message.
 */
#include "session/wire/SessionProtocol.h"

#include "codec/FrameCodec.h"
#include "util/FlatJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

QByteArray connectTestMessage(std::uint32_t idMs)
{
    // Written by hand because QJsonObject would sort the keys and put "cmd" before "query".
    return QByteArrayLiteral("{\"query\":\"exec\",\"cmd\":\"connectTest\",\"id\":") + QByteArray::number(idMs) + '}';
}

QByteArray execCommandMessage(const QString& command, qint32 id)
{
    // QJsonDocument escapes quotes and line breaks in the command, so they cannot end the string
    // early.
    const QJsonObject message{
        {QStringLiteral("query"), QStringLiteral("exec")},
        {QStringLiteral("id"), id},
        {QStringLiteral("cmd"), command},
    };
    return QJsonDocument(message).toJson(QJsonDocument::Indented);
}

qint32 headerNumberOf(const QString& number)
{
    bool ok = false;
    const int value = number.toInt(&ok, 10);
    return ok ? value : 0;
}

QByteArray packDatagram(const QByteArray& message, qint32 headerNumber, std::uint32_t headerBias)
{
    const std::vector<std::uint8_t> frame = compressFrame(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                                          static_cast<std::uint32_t>(message.size()), kDatagramHeaderSize);
    // The header is written over the first four bytes below, so a shorter frame must stop here.
    if (frame.size() < kDatagramHeaderSize)
        return QByteArray();
    QByteArray datagram(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
    // Unsigned arithmetic makes the wrap well defined: number -1 with bias 1 gives header 0.
    const std::uint32_t header = static_cast<std::uint32_t>(headerNumber) + headerBias; // modulo 2^32
    qToLittleEndian<quint32>(header, datagram.data());
    return datagram;
}

qint32 commandIdFromJson(double value)
{
    // The bound lies just below 2^63, so the cast to qint64 stays in range. An id of 4294967295
    // passes and becomes -1.
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) >= 9.2e18)
        return 0;
    return static_cast<qint32>(static_cast<std::uint32_t>(static_cast<qint64>(value)));
}

IncomingMessage parseDatagram(const QByteArray& datagram)
{
    IncomingMessage message;
    if (datagram.size() <= static_cast<int>(kDatagramHeaderSize))
        return message; // a header alone carries no frame
    const std::vector<std::uint8_t> decoded = decompressFrame(
        reinterpret_cast<const std::uint8_t*>(datagram.constData()), static_cast<std::uint32_t>(datagram.size()),
        kDatagramHeaderSize);
    if (decoded.empty())
        return message;
    // The text ends at the first zero byte (the codec appends one).
    const auto* bytes = reinterpret_cast<const char*>(decoded.data());
    const std::size_t length = frameTextLength(decoded);
    if (length == 0 || length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return message;

    // fromRawData does not copy, so `decoded` has to outlive the parsing.
    const QJsonObject object = parseFlatJsonObject(QByteArray::fromRawData(bytes, static_cast<int>(length)));
    if (object.value(QLatin1String("query")).toString() != QLatin1String("execResult"))
        return message;
    message.result = object.value(QLatin1String("result")).toString();
    // Only the exact text counts; with anything added to it, the message is an ordinary
    // ResultPiece. An empty result is a ResultPiece too.
    if (message.result == QLatin1String("[connectOk.]")) {
        message.kind = IncomingMessage::ConnectOk;
        return message;
    }
    message.kind = IncomingMessage::ResultPiece;
    const QJsonValue id = object.value(QLatin1String("cmd_id"));
    message.cmdId = id.isDouble() ? commandIdFromJson(id.toDouble()) : 0;
    return message;
}
