#include "session/wire/HubLinkFrames.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace hublink {

namespace {

// Each kind's fields in the order they travel: the one list that writing and reading both
// follow. `f` is a Frame (read into) or a const Frame (written from). False for a kind this
// link does not know.
template <typename F, typename Visit>
bool forEachField(F& f, Visit&& visit)
{
    const auto fields = [&visit](auto&... field) { (visit(field), ...); };
    switch (f.kind) {
    case Kind::Hello:
        fields(f.version);
        return true;
    case Kind::Welcome:
        fields(f.version, f.port);
        return true;
    case Kind::Attach:
    case Kind::Detach:
    case Kind::CancelRelayTest:
    case Kind::ConnectOk:
    case Kind::RelayTestSent:
        fields(f.key);
        return true;
    case Kind::Send:
        fields(f.key, f.direct, f.relay, f.id, f.address, f.port, f.datagram);
        return true;
    case Kind::QueueRelayTest:
        fields(f.key, f.direct, f.relay, f.id, f.address, f.datagram);
        return true;
    case Kind::IdBlock:
        fields(f.key, f.firstId, f.count);
        return true;
    case Kind::Piece:
        fields(f.key, f.id, f.text);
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
    forEachField(f, [&out](const auto& field) { out << field; });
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
    Frame f;
    f.kind = static_cast<Kind>(kind);
    if (!forEachField(f, [&in](auto& field) { in >> field; })) {
        *broken = true;
        return std::nullopt;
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
