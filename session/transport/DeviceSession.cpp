#include "session/transport/DeviceSession.h"

#include "session/transport/DatagramHub.h"
#include "session/wire/CommandVocabulary.h"
#include "session/wire/SessionProtocol.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"


namespace {
constexpr int kFirstResponseIntervalMs = 2000;
constexpr int kKeepAliveTickMs = 1000;
constexpr int kRelayKeepAliveTicks = 3;   // a test every 4 s of silence on the relay route
constexpr int kDirectKeepAliveTicks = 20; // every 21 s on the direct route
constexpr int kDropCheckTicks = 3;        // the system's drop count is read every 3 s while connected
} // namespace

DeviceSession::DeviceSession(std::shared_ptr<DatagramHub> datagramHub, QObject* parent)
    : QObject(parent), datagrams(std::move(datagramHub))
{
    datagrams->attach(this);
    responseTimer.setInterval(kFirstResponseIntervalMs);
    keepAliveTimer.setInterval(kKeepAliveTickMs);
    connect(&responseTimer, &QTimer::timeout, this, &DeviceSession::onUdpTimeout);
    connect(&keepAliveTimer, &QTimer::timeout, this, &DeviceSession::onKeepActive);
    keepAliveWatch.setSingleShot(true);
    connect(&keepAliveWatch, &QTimer::timeout, this, [this] { setSilent(true); });
}

DeviceSession::~DeviceSession()
{
    datagrams->detach(this);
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
    datagrams->cancelRelayTest(this);
    targets.pendingAddress.clear();
    targets.pendingNumber.clear();
    responseTimer.stop();
    timeoutCount = 0;
}

void DeviceSession::setTiming(SessionTiming value)
{
    waits = value;
    responseTimer.setInterval(waits.scaled(kFirstResponseIntervalMs));
    keepAliveTimer.setInterval(waits.scaled(kKeepAliveTickMs));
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

QByteArray DeviceSession::packed(const QByteArray& message, qint32 number) const
{
    QByteArray datagram = packDatagram(message, number, endpoints().headerBias);
    if (datagram.isEmpty())
        qCDebug(lcSession).noquote() << "Compress data failed. Lzma lib only for release build.";
    return datagram;
}

void DeviceSession::sendDatagram(const QByteArray& message, const QString& address, quint16 port, qint32 number)
{
    const QByteArray datagram = packed(message, number);
    if (!datagram.isEmpty())
        datagrams->send(this, datagram, address, port);
}

void DeviceSession::sendConnectTest(const QString& address, bool relay, qint32 number, bool attemptTest)
{
    const QByteArray message = connectTestMessage(static_cast<std::uint32_t>(elapsedMs()));
    if (!relay) {
        sendDatagram(message, address, endpoints().boxDebugPort, 0);
        return;
    }
    // Every relay answer comes from the relay's address and "[connectOk.]" names no box: the
    // hub lets one relay test out at a time and tells us when ours leaves.
    const QByteArray datagram = packed(message, number);
    if (datagram.isEmpty())
        return;
    relayTestIsAttempt = attemptTest;
    datagrams->queueRelayTest(this, datagram, address);
}

qint32 DeviceSession::sendCommand(const QString& command)
{
    const qint32 id = datagrams->issueCommandId(this);
    latestId = id;
    if (!isConnected())
        return id;
    const bool relay = !targets.connectedNumber.isEmpty();
    sendDatagram(execCommandMessage(CommandVocabulary::expandShortcut(command), id), targets.connectedAddress,
                 relay ? endpoints().relayPort : endpoints().boxDebugPort,
                 relay ? headerNumberOf(targets.connectedNumber) : 0);
    responseTimer.setInterval(waits.scaled(CommandVocabulary::responseIntervalMs(command, relay)));
    responseTimer.start();
    idleTicks = 0;
    timeoutCount = 0;
    keepAliveTimer.start(); // restart: the idle count begins again
    return id;
}

qint32 DeviceSession::sendToolCommand(const QString& command)
{
    if (!isConnected())
        return 0;
    const qint32 id = datagrams->issueCommandId(this);
    toolIds.insert(id);
    const bool relay = !targets.connectedNumber.isEmpty();
    sendDatagram(execCommandMessage(command, id), targets.connectedAddress,
                 relay ? endpoints().relayPort : endpoints().boxDebugPort,
                 relay ? headerNumberOf(targets.connectedNumber) : 0);
    return id;
}

void DeviceSession::onConnectTest()
{
    const bool relay = !targets.pendingNumber.isEmpty();
    sendConnectTest(targets.pendingAddress, relay, relay ? headerNumberOf(targets.pendingNumber) : 0, true);
    if (relay)
        return; // the wait starts when the test leaves (relayTestSent)
    responseTimer.start();
    timeoutCount = 0;
}

void DeviceSession::relayTestSent()
{
    if (relayTestIsAttempt) {
        if (targets.pendingAddress.isEmpty())
            return; // the attempt ended while its test waited
        responseTimer.start();
        timeoutCount = 0;
        return;
    }
    // A keep-alive test: unanswered for as long as a command may be (same wait, same threshold),
    // the box counts as silent; the next test goes out meanwhile, and any answer ends the silence.
    if (isConnected() && !keepAliveWatch.isActive())
        keepAliveWatch.start(responseTimer.interval() * connectedSilenceThreshold());
}

QStringList DeviceSession::relayAddresses() const
{
    QStringList list;
    if (!targets.pendingNumber.isEmpty() && !targets.pendingAddress.isEmpty())
        list << targets.pendingAddress;
    if (!targets.connectedNumber.isEmpty() && !targets.connectedAddress.isEmpty())
        list << targets.connectedAddress;
    return list;
}

QStringList DeviceSession::directAddresses() const
{
    QStringList list;
    if (targets.pendingNumber.isEmpty() && !targets.pendingAddress.isEmpty())
        list << targets.pendingAddress;
    if (targets.connectedNumber.isEmpty() && !targets.connectedAddress.isEmpty())
        list << targets.connectedAddress;
    return list;
}

void DeviceSession::takeConnectOk()
{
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
}

void DeviceSession::takePiece(const QString& text, qint32 cmdId)
{
    if (cmdId != 0 && toolIds.contains(cmdId)) {
        // The box answers, but a user's command it may still owe keeps its wait.
        idleTicks = 0;
        if (isConnected())
            noteAnswer();
        if (!forgottenToolIds.contains(cmdId))
            emit toolPieceReceived(text, cmdId);
        return;
    }
    responseTimer.stop();
    idleTicks = 0;
    if (isConnected())
        noteAnswer();
    emit resultReceived(text, cmdId);
}

void DeviceSession::onKeepActive()
{
    ++idleTicks;
    if (!isConnected())
        return;
    if (++ticksSinceDropCheck >= kDropCheckTicks) {
        ticksSinceDropCheck = 0;
        datagrams->checkDroppedDatagrams();
    }
    const bool relay = !targets.connectedNumber.isEmpty();
    if (idleTicks <= (relay ? kRelayKeepAliveTicks : kDirectKeepAliveTicks))
        return;
    sendConnectTest(targets.connectedAddress, relay, relay ? headerNumberOf(targets.connectedNumber) : 0, false);
    idleTicks = 0;
    // Unanswered for as long as a command may be (same wait, same threshold), the box counts as
    // silent; the next test goes out meanwhile, and any answer ends the silence. On the relay
    // route the watch starts when the hub lets the test leave.
    if (!relay && !keepAliveWatch.isActive())
        keepAliveWatch.start(responseTimer.interval() * connectedSilenceThreshold());
}

void DeviceSession::onUdpTimeout()
{
    // An attempt tested while the old connection is kept (reattaching) counts as an attempt.
    const bool attempt = (!isConnected() || reattaching) && !targets.pendingAddress.isEmpty();
    int threshold = 0;
    if (attempt)
        threshold = waits.attemptExpiries(targets.pendingNumber.isEmpty() ? 1 : 3, responseTimer.interval());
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
        datagrams->checkDroppedDatagrams(); // the last seconds of the connection
    datagrams->cancelRelayTest(this);
    datagrams->releaseCommandIds(this); // late pieces of this connection are dropped
    toolIds.clear();
    forgottenToolIds.clear();
    targets = SessionTargets();
    reattaching = false;
    keepAliveTimer.stop();
    keepAliveWatch.stop();
    idleTicks = 0;
    lastAnswerMs = -1;
    setSilent(false);
    emit isConnectedChanged();
}
