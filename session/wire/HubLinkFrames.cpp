#include "session/wire/HubLinkFrames.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace hublink {

namespace {
bool isKnown(quint8 kind)
{
    switch (static_cast<Kind>(kind)) {
    case Kind::Hello:
    case Kind::Attach:
    case Kind::Detach:
    case Kind::Send:
    case Kind::QueueRelayTest:
    case Kind::CancelRelayTest:
    case Kind::Welcome:
    case Kind::IdBlock:
    case Kind::ConnectOk:
    case Kind::Piece:
    case Kind::RelayTestSent:
        return true;
    }
    return false;
}
} // namespace

QByteArray encode(const Frame& f)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << static_cast<quint8>(f.kind);
    switch (f.kind) {
    case Kind::Hello:
        out << f.version;
        break;
    case Kind::Welcome:
        out << f.version << f.port;
        break;
    case Kind::Attach:
    case Kind::Detach:
    case Kind::CancelRelayTest:
    case Kind::ConnectOk:
    case Kind::RelayTestSent:
        out << f.key;
        break;
    case Kind::Send:
        out << f.key << f.direct << f.relay << f.id << f.address << f.port << f.datagram;
        break;
    case Kind::QueueRelayTest:
        out << f.key << f.direct << f.relay << f.id << f.address << f.datagram;
        break;
    case Kind::IdBlock:
        out << f.key << f.firstId << f.count;
        break;
    case Kind::Piece:
        out << f.key << f.id << f.text;
        break;
    }
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), reinterpret_cast<uchar*>(frame.data()));
    return frame + body;
}

std::optional<Frame> takeFrame(QByteArray& buffer, bool* broken)
{
    *broken = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(buffer.constData()));
    if (length == 0 || length > kMaxFrameBytes) {
        *broken = true;
        return std::nullopt;
    }
    if (static_cast<quint32>(buffer.size()) < 4 + length)
        return std::nullopt;
    const QByteArray body = buffer.mid(4, static_cast<int>(length));
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_5_15);
    quint8 kind = 0;
    in >> kind;
    if (!isKnown(kind)) {
        *broken = true;
        return std::nullopt;
    }
    Frame f;
    f.kind = static_cast<Kind>(kind);
    switch (f.kind) {
    case Kind::Hello:
        in >> f.version;
        break;
    case Kind::Welcome:
        in >> f.version >> f.port;
        break;
    case Kind::Attach:
    case Kind::Detach:
    case Kind::CancelRelayTest:
    case Kind::ConnectOk:
    case Kind::RelayTestSent:
        in >> f.key;
        break;
    case Kind::Send:
        in >> f.key >> f.direct >> f.relay >> f.id >> f.address >> f.port >> f.datagram;
        break;
    case Kind::QueueRelayTest:
        in >> f.key >> f.direct >> f.relay >> f.id >> f.address >> f.datagram;
        break;
    case Kind::IdBlock:
        in >> f.key >> f.firstId >> f.count;
        break;
    case Kind::Piece:
        in >> f.key >> f.id >> f.text;
        break;
    }
    // Every field read, and nothing left over: anything else is not this link's frame.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        *broken = true;
        return std::nullopt;
    }
    buffer.remove(0, static_cast<int>(4 + length));
    return f;
}

} // namespace hublink
