#include "session/DeviceSession.h"

#include "session/SessionProtocol.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>

namespace {
constexpr int kFirstResponseIntervalMs = 2000;
constexpr int kKeepAliveTickMs = 1000;
constexpr int kRelayKeepAliveTicks = 3;   // a test every 4 s of silence on the relay route
constexpr int kDirectKeepAliveTicks = 20; // every 21 s on the direct route
constexpr int kDropCheckTicks = 3;        // the system's drop count is read every 3 s while connected
} // namespace

DeviceSession::DeviceSession(QObject* parent) : QObject(parent)
{
    connect(&udpSocket, &QUdpSocket::readyRead, this, &DeviceSession::onRecvUdpData);
    responseTimer.setInterval(kFirstResponseIntervalMs);
    keepAliveTimer.setInterval(kKeepAliveTickMs);
    connect(&responseTimer, &QTimer::timeout, this, &DeviceSession::onUdpTimeout);
    connect(&keepAliveTimer, &QTimer::timeout, this, &DeviceSession::onKeepActive);
    keepAliveWatch.setSingleShot(true);
    connect(&keepAliveWatch, &QTimer::timeout, this, [this] { setSilent(true); });
}

qint64 DeviceSession::msSinceLastAnswer() const
{
    return lastAnswerMs < 0 ? -1 : qMax<qint64>(0, elapsedMs() - lastAnswerMs);
}

int DeviceSession::connectedSilenceThreshold() const
{
    return targets.connectedNumber.isEmpty() ? 3 : 5;
}

void DeviceSession::setSilent(bool value)
{
    if (silent == value)
        return;
    silent = value;
    emit silentChanged();
}

void DeviceSession::noteAnswer()
{
    lastAnswerMs = elapsedMs();
    keepAliveWatch.stop();
    setSilent(false);
}

void DeviceSession::beginReattach()
{
    if (!isConnected())
        return;
    reattaching = true;
    keepAliveTimer.stop();
    keepAliveWatch.stop();
    responseTimer.stop();
    idleTicks = 0;
    setSilent(false);
}

void DeviceSession::endReattach()
{
    if (!reattaching)
        return;
    reattaching = false;
    dropPendingAttempt();
    if (isConnected())
        keepAliveTimer.start();
}

void DeviceSession::dropPendingAttempt()
{
    targets.pendingAddress.clear();
    targets.pendingNumber.clear();
    responseTimer.stop();
    timeoutCount = 0;
}

bool DeviceSession::bind(quint16 port)
{
    if (udpSocket.bind(QHostAddress::AnyIPv4, port)) {
        bindFailure.clear();
        askForReceiveBuffer();
        dropCounter.follow(udpSocket.localPort(), udpSocket.socketDescriptor());
        return true;
    }
    bindFailure = QStringLiteral("UDP %1: %2").arg(port).arg(udpSocket.errorString());
    qCDebug(lcSession).noquote() << "Cannot bind the console's port," << bindFailure;
    return false;
}

void DeviceSession::askForReceiveBuffer()
{
    // Qt's default (the system's, about 200 KB on Linux) holds a fraction of a second of fast
    // output; a busy moment of the window would cost datagrams.
    udpSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    grantedReceiveBuffer = udpSocket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    if (grantedReceiveBuffer < kReceiveBufferBytes)
        qCDebug(lcSession).noquote() << QStringLiteral("UDP port %1: receive buffer %2 bytes granted of %3 asked "
                                                       "(Linux: net.core.rmem_max caps it)")
                                            .arg(udpSocket.localPort())
                                            .arg(grantedReceiveBuffer)
                                            .arg(kReceiveBufferBytes);
}

quint64 DeviceSession::checkDroppedDatagrams()
{
    ticksSinceDropCheck = 0;
    const std::optional<quint64> total = dropCounter.read();
    if (!total || *total <= droppedTotal)
        return droppedTotal;
    qCDebug(lcSession).noquote() << QStringLiteral("UDP port %1: datagrams dropped by the system: %2 (total %3); "
                                                   "the receive buffer (%4 bytes) was full")
                                        .arg(udpSocket.localPort())
                                        .arg(*total - droppedTotal)
                                        .arg(*total)
                                        .arg(grantedReceiveBuffer);
    droppedTotal = *total;
    return droppedTotal;
}

void DeviceSession::setTiming(SessionTiming value)
{
    waits = value;
    responseTimer.setInterval(waits.scaled(kFirstResponseIntervalMs));
    keepAliveTimer.setInterval(waits.scaled(kKeepAliveTickMs));
}

void DeviceSession::setReceiveBudget(int maxDatagrams, qint64 maxMs)
{
    maxDatagramsPerTurn = maxDatagrams;
    maxTurnMs = maxMs;
}

QString DeviceSession::connectObject() const
{
    return targets.connectedNumber.isEmpty() ? targets.connectedAddress : targets.connectedNumber;
}

DeviceSession::TimerState DeviceSession::timerState() const
{
    TimerState s;
    s.timeoutCount = timeoutCount;
    s.idleTicks = idleTicks;
    s.responseTimerActive = responseTimer.isActive();
    s.responseTimerInterval = responseTimer.interval();
    s.keepAliveTimerActive = keepAliveTimer.isActive();
    return s;
}

void DeviceSession::sendDatagram(const QByteArray& message, const QString& address, quint16 port, qint32 number)
{
    const QByteArray datagram = packDatagram(message, number, endpoints().headerBias);
    if (datagram.isEmpty()) {
        qCDebug(lcSession).noquote() << "Compress data failed. Lzma lib only for release build.";
        return;
    }
    const QHostAddress target(address);
    if (target.isNull())
        return; // nowhere to send to: the attempt ends in silence
    udpSocket.writeDatagram(datagram, target, port);
}

void DeviceSession::sendConnectTest(const QString& address, quint16 port, qint32 number)
{
    sendDatagram(connectTestMessage(static_cast<std::uint32_t>(elapsedMs())), address, port, number);
}

qint32 DeviceSession::sendCommand(const QString& command)
{
    const auto id = static_cast<qint32>(static_cast<std::uint32_t>(elapsedMs()));
    if (!isConnected())
        return id;
    const bool relay = !targets.connectedNumber.isEmpty();
    sendDatagram(execCommandMessage(expandCommandShortcut(command), id), targets.connectedAddress,
                 relay ? endpoints().relayPort : endpoints().boxDebugPort,
                 relay ? headerNumberOf(targets.connectedNumber) : 0);
    responseTimer.setInterval(waits.scaled(responseIntervalForCommand(command, relay)));
    responseTimer.start();
    idleTicks = 0;
    timeoutCount = 0;
    keepAliveTimer.start(); // restart: the idle count begins again
    return id;
}

void DeviceSession::onConnectTest()
{
    const bool relay = !targets.pendingNumber.isEmpty();
    sendConnectTest(targets.pendingAddress, relay ? endpoints().relayPort : endpoints().boxDebugPort,
                    relay ? headerNumberOf(targets.pendingNumber) : 0);
    responseTimer.start();
    timeoutCount = 0;
}

bool DeviceSession::isExpectedSender(const QHostAddress& sender) const
{
    // Only the peer being tested or the connected peer may speak for the box.
    for (const QString* address : {&targets.pendingAddress, &targets.connectedAddress}) {
        if (address->isEmpty())
            continue;
        const QHostAddress expected(*address);
        if (!expected.isNull() && expected.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

void DeviceSession::onRecvUdpData()
{
    // One notification takes at most so many datagrams, or so much time, before the event loop
    // turns again, so that a peer sending faster than we decode cannot freeze the window. The
    // first datagram is always read: Qt's unbuffered UDP socket notifies again only after a
    // read, so a turn that read nothing would leave the session deaf.
    QElapsedTimer turn;
    turn.start();
    for (int taken = 0; udpSocket.hasPendingDatagrams(); ++taken) {
        if (taken > 0 && (taken >= maxDatagramsPerTurn || turn.elapsed() >= maxTurnMs))
            break; // the rest comes with the next notification, after other events had their turn
        const QNetworkDatagram datagram = udpSocket.receiveDatagram();
        if (!datagram.isValid())
            break; // the socket reported an error; what is left arrives with the next notification
        receiveDatagram(datagram.data(), datagram.senderAddress());
    }
}

void DeviceSession::receiveDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    if (!isExpectedSender(sender))
        return;
    const IncomingMessage message = parseDatagram(datagram);
    if (message.kind == IncomingMessage::Dropped)
        return;
    if (message.kind == IncomingMessage::ConnectOk) {
        responseTimer.stop();
        if ((isConnected() && !reattaching) || targets.pendingAddress.isEmpty()) {
            if (isConnected())
                noteAnswer(); // answers a keep-alive test
            return;          // or an attempt that no longer exists
        }
        emit messageTip(tr("连接成功"));
        if (reattaching) {
            // The box came back: the tested peer is the connection from now on.
            reattaching = false;
            targets.connectedNumber.clear();
        }
        targets.connectedAddress = targets.pendingAddress;
        targets.pendingAddress.clear();
        if (!targets.pendingNumber.isEmpty()) {
            targets.connectedNumber = targets.pendingNumber;
            targets.pendingNumber.clear();
        }
        noteAnswer();
        emit isConnectedChanged();
        emit connectObjectChanged();
        keepAliveTimer.start();
        return;
    }
    responseTimer.stop();
    idleTicks = 0;
    if (isConnected())
        noteAnswer();
    emit resultReceived(message.result, message.cmdId);
}

void DeviceSession::onKeepActive()
{
    ++idleTicks;
    if (!isConnected())
        return;
    if (++ticksSinceDropCheck >= kDropCheckTicks)
        checkDroppedDatagrams();
    const bool relay = !targets.connectedNumber.isEmpty();
    if (idleTicks <= (relay ? kRelayKeepAliveTicks : kDirectKeepAliveTicks))
        return;
    sendConnectTest(targets.connectedAddress, relay ? endpoints().relayPort : endpoints().boxDebugPort,
                    relay ? headerNumberOf(targets.connectedNumber) : 0);
    idleTicks = 0;
    // Unanswered for as long as a command may be (same wait, same threshold), the box counts as
    // silent; the next test goes out meanwhile, and any answer ends the silence.
    if (!keepAliveWatch.isActive())
        keepAliveWatch.start(responseTimer.interval() * connectedSilenceThreshold());
}

void DeviceSession::onUdpTimeout()
{
    // An attempt tested while the old connection is kept (reattaching) counts as an attempt.
    const bool attempt = (!isConnected() || reattaching) && !targets.pendingAddress.isEmpty();
    int threshold = 0;
    if (attempt)
        threshold = targets.pendingNumber.isEmpty() ? 1 : 3;
    else if (isConnected())
        threshold = connectedSilenceThreshold();
    ++timeoutCount;
    if (timeoutCount >= threshold) {
        responseTimer.stop();
        emit messageTip(tr("目标主机无响应"));
        if (attempt)
            emit attemptUnanswered();
        else if (isConnected())
            setSilent(true);
    }
}

void DeviceSession::disconnectHost()
{
    if (isConnected())
        checkDroppedDatagrams(); // the last seconds of the connection
    targets = SessionTargets();
    reattaching = false;
    keepAliveTimer.stop();
    keepAliveWatch.stop();
    idleTicks = 0;
    lastAnswerMs = -1;
    setSilent(false);
    emit isConnectedChanged();
}
