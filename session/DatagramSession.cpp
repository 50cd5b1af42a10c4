// The datagram session with the box's debug agent, directly or through the datagram relay.
#include "session/ListModelCmdResult.h"

#include "session/SessionProtocol.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>

namespace {
constexpr int kRebootDisconnectDelayMs = 1800;
constexpr int kRelayKeepAliveTicks = 3;   // a test every 4 s of silence on the relay route
constexpr int kDirectKeepAliveTicks = 20; // every 21 s on the direct route
// One notification takes at most this many datagrams, or this much time, before the event loop
// turns again; the socket notifies again at once while datagrams are left. A peer (or anyone
// sending from its address) that sends faster than they can be decoded must not freeze the
// window.
constexpr int kMaxDatagramsPerTurn = 64;
constexpr qint64 kMaxTurnMs = 20;
} // namespace

void CListModelCmdResult::sendDatagram(const QByteArray& message, const QString& address, quint16 port, qint32 number)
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

void CListModelCmdResult::sendConnectTest(const QString& address, quint16 port, qint32 number)
{
    sendDatagram(connectTestMessage(static_cast<std::uint32_t>(elapsedMs())), address, port, number);
}

void CListModelCmdResult::sendExecCommand(const QString& command, qint32 id)
{
    if (!isConnected())
        return;
    const bool relay = !connectedNumber.isEmpty();
    sendDatagram(execCommandMessage(expandCommandShortcut(command), id), connectedAddress,
                 relay ? endpoints().relayPort : endpoints().boxDebugPort, relay ? headerNumberOf(connectedNumber) : 0);
    responseTimer.setInterval(responseIntervalForCommand(command, relay));
    responseTimer.start();
    idleTicks = 0;
    timeoutCount = 0;
}

void CListModelCmdResult::sendCommand(QString strCommand)
{
    const QString text = strCommand.trimmed();
    if (text.isEmpty())
        return;
    if (text == QLatin1String("exit") || text == QLatin1String("quit")) {
        disconnectHost();
        return;
    }
    historyCursor = -1;
    const auto id = static_cast<qint32>(static_cast<std::uint32_t>(elapsedMs()));
    sendExecCommand(text, id);
    insertCommandRow(text, id);
    if (isConnected())
        keepAliveTimer.start(); // restart: the idle count begins again
    if (text == QLatin1String("reboot"))
        QTimer::singleShot(kRebootDisconnectDelayMs, this, &CListModelCmdResult::delayDisconnect);
}

void CListModelCmdResult::onConnectTest()
{
    const bool relay = !pendingNumber.isEmpty();
    sendConnectTest(pendingAddress, relay ? endpoints().relayPort : endpoints().boxDebugPort, relay ? headerNumberOf(pendingNumber) : 0);
    responseTimer.start();
    timeoutCount = 0;
}

bool CListModelCmdResult::isExpectedSender(const QHostAddress& sender) const
{
    // Only the peer being tested or the connected peer may speak for the box.
    for (const QString* address : {&pendingAddress, &connectedAddress}) {
        if (address->isEmpty())
            continue;
        const QHostAddress expected(*address);
        if (!expected.isNull() && expected.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

void CListModelCmdResult::onRecvUdpData()
{
    QElapsedTimer turn;
    turn.start();
    for (int taken = 0; udpSocket.hasPendingDatagrams(); ++taken) {
        if (taken == kMaxDatagramsPerTurn || turn.elapsed() >= kMaxTurnMs)
            break; // the rest comes with the next notification, after other events had their turn
        const QNetworkDatagram datagram = udpSocket.receiveDatagram();
        if (!datagram.isValid())
            break; // the socket reported an error; what is left arrives with the next notification
        receiveDatagram(datagram.data(), datagram.senderAddress());
    }
}

void CListModelCmdResult::receiveDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    if (!isExpectedSender(sender))
        return;
    const IncomingMessage message = parseDatagram(datagram);
    if (message.kind == IncomingMessage::Dropped)
        return;
    if (message.kind == IncomingMessage::ConnectOk) {
        responseTimer.stop();
        if (isConnected() || pendingAddress.isEmpty())
            return; // answers a keep-alive test, or an attempt that no longer exists
        emit messageTip(QStringLiteral("连接成功"));
        connectedAddress = pendingAddress;
        pendingAddress.clear();
        if (!pendingNumber.isEmpty()) {
            connectedNumber = pendingNumber;
            pendingNumber.clear();
        }
        emit isConnectedChanged();
        emit connectObjectChanged();
        keepAliveTimer.start();
        return;
    }
    responseTimer.stop();
    idleTicks = 0;
    addResultText(message.result, message.cmdId);
}

void CListModelCmdResult::onKeepActive()
{
    ++idleTicks;
    if (!isConnected())
        return;
    if (!connectedNumber.isEmpty()) {
        if (idleTicks > kRelayKeepAliveTicks) {
            sendConnectTest(connectedAddress, endpoints().relayPort, headerNumberOf(connectedNumber));
            idleTicks = 0;
        }
    } else if (idleTicks > kDirectKeepAliveTicks) {
        sendConnectTest(connectedAddress, endpoints().boxDebugPort, 0);
        idleTicks = 0;
    }
}

void CListModelCmdResult::onUdpTimeout()
{
    int threshold = 0;
    if (isConnected())
        threshold = connectedNumber.isEmpty() ? 3 : 5;
    else if (!pendingAddress.isEmpty())
        threshold = pendingNumber.isEmpty() ? 1 : 3;
    ++timeoutCount;
    if (timeoutCount >= threshold) {
        responseTimer.stop();
        emit messageTip(QStringLiteral("目标主机无响应"));
    }
}

void CListModelCmdResult::disconnectHost()
{
    pendingNumber.clear();
    connectedNumber.clear();
    pendingAddress.clear();
    connectedAddress.clear();
    keepAliveTimer.stop();
    idleTicks = 0;
    historyCursor = -1;
    emit isConnectedChanged();
}

void CListModelCmdResult::delayDisconnect()
{
    disconnectHost();
}
