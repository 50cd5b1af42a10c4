/*
 * Plays a UDP peer for the tests: it records what arrives, reads it through the frame codec and
 * sends scripted or automatic answers. Each arriving datagram updates the latest listener, sender
 * and header, and the answer methods funnel through answerRaw(), which uses that state to pick
 * socket and destination. So a test normally waits for a datagram before it answers. Bursts run
 * apart from this, in a thread that works on copies taken at its start and reports back through
 * two atomics.
 */
#include "tests/support/FakeBox.h"

#include "codec/FrameCodec.h"
#include "session/wire/SessionProtocol.h"
#include "tests/support/SamePortSockets.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QtEndian>
#include <map>

namespace {

QByteArray compactJson(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

} // namespace

bool FakeBox::Received::isConnectTest() const
{
    return json.value(QLatin1String("cmd")).toString() == QLatin1String("connectTest");
}

FakeBox::FakeBox() : FakeBox(Options()) {}

FakeBox::FakeBox(Options chosen) : options(std::move(chosen)) {}

FakeBox::FakeBox(const QStringList& addresses)
{
    options.addresses = addresses;
}

FakeBox::FakeBox(Answering answering)
{
    options.answering = answering;
}

FakeBox::~FakeBox()
{
    // The burst's thread writes to this object's atomics, so it must end before they are
    // destroyed. A source that blocks holds up the destructor as well.
    waitForBurst();
}

bool FakeBox::start()
{
    std::vector<std::unique_ptr<QUdpSocket>> sockets = bindSamePortOnEach(options.addresses);
    if (sockets.empty())
        return false;
    clock.start();
    // Sized once, before any connection is made: the lambdas below keep references to the
    // elements, which growing the vector later would leave dangling.
    listeners.resize(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        Listener& listener = listeners[i];
        listener.socket = std::move(sockets[i]);
        if (options.answerFromOtherPort) {
            // Nothing is connected to this socket's readyRead, so datagrams sent back to it are
            // not recorded.
            listener.replySocket = std::make_unique<QUdpSocket>();
            if (!listener.replySocket->bind(listener.socket->localAddress(), 0))
                return false;
        }
        connect(listener.socket.get(), &QUdpSocket::readyRead, this, [this, &listener] { onReadyRead(listener); });
    }
    return true;
}

bool FakeBox::start(quint16& portInRecord)
{
    // On failure the caller's record keeps its old port.
    if (!start())
        return false;
    portInRecord = port();
    return true;
}

quint16 FakeBox::port() const
{
    return listeners.empty() ? 0 : listeners.front().socket->localPort();
}

void FakeBox::onReadyRead(Listener& listener)
{
    // Drains the socket, because one readyRead may stand for several datagrams and is not repeated
    // while some stay unread.
    while (listener.socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = listener.socket->receiveDatagram();
        Received r;
        r.atMs = clock.elapsed();
        r.at = listener.socket->localAddress();
        r.from = {datagram.senderAddress(), quint16(datagram.senderPort())};
        r.bytes = datagram.data();
        if (r.bytes.size() >= int(kDatagramHeaderSize))
            r.header = qFromLittleEndian<quint32>(r.bytes.constData());
        const std::vector<std::uint8_t> decoded = decompressFrame(
            reinterpret_cast<const std::uint8_t*>(r.bytes.constData()), std::uint32_t(r.bytes.size()), kDatagramHeaderSize);
        r.decoded = !decoded.empty();
        r.text = QByteArray(reinterpret_cast<const char*>(decoded.data()), int(frameTextLength(decoded)));
        // Text that is not a JSON object gives an empty one, so such a datagram is recorded but
        // counts neither as a connection test nor as a command.
        r.json = QJsonDocument::fromJson(r.text).object();

        // The position in the vector: a datagram on the second address gives 1, and answerSocket()
        // then answers from that address. These three are set before the automatic answer below,
        // which reads them.
        latestListener = std::size_t(&listener - listeners.data());
        latestSender = r.from;
        latestHeader = r.header;
        datagrams << r;
        if (options.answering == Answering::Automatic)
            answerAutomatically(r);
    }
}

void FakeBox::answerAutomatically(const Received& request)
{
    if (request.isConnectTest()) {
        answerConnectOk();
        return;
    }
    const QString command = request.json.value(QLatin1String("cmd")).toString();
    // A command without a prepared result is echoed: "dir" gives "ok: dir". The id is copied from
    // the request so that the console can match the answer to its command.
    answerMessage({{QStringLiteral("query"), QStringLiteral("execResult")},
                   {QStringLiteral("cmd_id"), request.json.value(QLatin1String("id")).toInt()},
                   {QStringLiteral("result"), results.value(command, QStringLiteral("ok: ") + command)}});
}

QList<FakeBox::Received> FakeBox::receivedAt(const QString& address) const
{
    QList<Received> out;
    for (const Received& r : datagrams)
        if (address.isEmpty() || r.at == QHostAddress(address))
            out << r;
    return out;
}

int FakeBox::connectTests(const QString& at) const
{
    int n = 0;
    for (const Received& r : receivedAt(at))
        n += r.isConnectTest();
    return n;
}

QList<FakeBox::Received> FakeBox::commands(const QString& at) const
{
    QList<Received> out;
    for (const Received& r : receivedAt(at))
        if (r.json.contains(QLatin1String("cmd")) && !r.isConnectTest())
            out << r;
    return out;
}

QStringList FakeBox::commandTexts() const
{
    QStringList out;
    for (const Received& r : commands())
        out << r.json.value(QLatin1String("cmd")).toString();
    return out;
}

void FakeBox::answerConnectOk()
{
    answerMessage({{QStringLiteral("query"), QStringLiteral("execResult")}, {QStringLiteral("result"), QStringLiteral("[connectOk.]")}});
}

void FakeBox::answerPiece(const QString& text, qint64 cmdId)
{
    answerMessage({{QStringLiteral("query"), QStringLiteral("execResult")},
                   {QStringLiteral("result"), text},
                   {QStringLiteral("cmd_id"), cmdId}});
}

void FakeBox::answerMessage(const QJsonObject& message)
{
    // The header number 0 with the answer header as the bias: exactly that header.
    answerRaw(packDatagram(compactJson(message), 0, answerHeader()));
}

void FakeBox::answerRaw(const QByteArray& bytes)
{
    // answerTo() changes the destination alone; the socket is still that of the latest datagram's
    // listener, or the first one before any arrived.
    const Peer to = answerPeer();
    answerSocket().writeDatagram(bytes, to.address, to.port);
}

quint32 FakeBox::answerHeader() const
{
    if (options.fixedHeader)
        return *options.fixedHeader;
    // An optional rather than a plain number, so a received header of 0 is echoed and not mistaken
    // for "no request yet".
    return latestHeader.value_or(endpoints().headerBias);
}

FakeBox::Peer FakeBox::answerPeer() const
{
    return fixedPeer.value_or(latestSender);
}

QUdpSocket& FakeBox::answerSocket()
{
    Listener& listener = listeners.at(latestListener);
    return listener.replySocket ? *listener.replySocket : *listener.socket;
}

void FakeBox::sendTo(const Peer& peer, const QByteArray& message, qint32 headerNumber)
{
    // From the listening socket, where the peer's answers come back.
    listeners.at(0).socket->writeDatagram(packDatagram(message, headerNumber, endpoints().headerBias), peer.address, peer.port);
}

bool FakeBox::startBurst(BurstSource next)
{
    if (burstRunning() || listeners.empty())
        return false;
    // burstDone is set shortly before the thread really ends. Joining it here keeps the reset
    // below from deleting a QThread that still runs, which Qt treats as fatal.
    waitForBurst();
    // Cleared before the thread starts; otherwise burstRunning() could report the new burst as
    // finished from the old flag.
    burstDone = false;
    burstCount = 0;
    // Copied here, in the caller's thread, so the burst never reads members that onReadyRead()
    // changes meanwhile. A datagram arriving during the burst therefore does not redirect it.
    const Peer to = answerPeer();
    const QHostAddress home = listeners.front().socket->localAddress();
    burst.reset(QThread::create([this, to, home, next = std::move(next)] {
        // Created inside the thread because a socket belongs to the thread that makes it. Keeping
        // them for the whole burst gives each source address one steady port.
        std::map<QString, std::unique_ptr<QUdpSocket>> sockets; // one per source address
        for (int index = 0;; ++index) {
            const std::optional<Outgoing> outgoing = next(index);
            if (!outgoing)
                break;
            const QHostAddress from = outgoing->from.isNull() ? home : outgoing->from;
            std::unique_ptr<QUdpSocket>& socket = sockets[from.toString()];
            if (!socket) {
                socket = std::make_unique<QUdpSocket>();
                if (!socket->bind(from, 0)) {
                    // Replaces the count so far: a bind that fails at the third datagram leaves
                    // -1, not 2.
                    burstCount = -1;
                    break;
                }
            }
            socket->writeDatagram(outgoing->bytes, to.address, to.port);
            // Counts datagrams handed to the socket, whatever writeDatagram() returned.
            ++burstCount;
        }
        // Set last, so once burstRunning() turns false, burstSent() is final.
        burstDone = true;
    }));
    burst->start();
    return true;
}

void FakeBox::waitForBurst()
{
    if (burst)
        burst->wait();
}
