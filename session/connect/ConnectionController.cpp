/*
 * Takes one connection through sign-in, activation and connection test, and keeps its command rows
 * and file transfer. connectTo() stores the credentials and startLogin() begins the attempt; an
 * accepted login passes its target to the resolver, and the session's signals then report an
 * answer or silence. Reconnects and the retries after "reboot" re-enter at startLogin() with the
 * stored credentials while the session is reattaching. The flags attemptActive, waitingForBox and
 * probing tell the signal handlers what an answer or a silence means, so they must be set or
 * cleared before anything is announced.
 */
#include "session/connect/ConnectionController.h"

#include "cloud/LoginRequest.h"
#include "session/transfer/TransferRowText.h"
#include "session/transport/DatagramHub.h"
#include "session/wire/CommandVocabulary.h"
#include "target/TargetPreparation.h"
#include "util/Endpoints.h"

#include <QCoreApplication>

ConnectionController::ConnectionController(std::shared_ptr<DatagramHub> hub, QObject* parent)
    : QObject(parent), connection(std::move(hub))
{
    connect(&connection, &DeviceSession::messageTip, this, &ConnectionController::messageTip);
    connect(&connection, &DeviceSession::isConnectedChanged, this, &ConnectionController::onSessionConnectedChanged);
    connect(&connection, &DeviceSession::connectObjectChanged, this, &ConnectionController::connectObjectChanged);
    connect(&connection, &DeviceSession::silentChanged, this, &ConnectionController::stateChanged);
    connect(&connection, &DeviceSession::attemptUnanswered, this, &ConnectionController::onAttemptUnanswered);
    // The row is updated before pieceReceived goes out, so a listener finds the text already in
    // the list.
    connect(&connection, &DeviceSession::resultReceived, this, [this](const QString& text, qint32 id) {
        commandRows.addResult(text, id);
        emit pieceReceived(text, id);
    });
    // Output of a transfer's own commands goes to the transfer and not into the rows; with no
    // transfer it is dropped.
    connect(&connection, &DeviceSession::toolPieceReceived, this, [this](const QString& text, qint32 id) {
        if (currentTransfer)
            currentTransfer->takePiece(text, id);
    });
    // Clearing the list takes the transfer's row with it. The -1 makes showTransfer() leave the
    // rows alone while the transfer runs on.
    connect(&commandRows, &CommandRows::aboutToClear, this, [this] { transferRow = -1; });
    // While a transfer runs its row is redrawn by this tick, four times a second, however often
    // progress is reported.
    transferRowTick.setInterval(250);
    connect(&transferRowTick, &QTimer::timeout, this, &ConnectionController::showTransfer);
    // A failed activation does not end the attempt, as the connection test decides; the flag only
    // picks the failure reason if the box stays silent.
    connect(&targetResolver, &TargetResolver::activationFinished, this, [this](bool ok) {
        activationFailed = !ok;
        if (attemptActive && !probing)
            setStep(connection.targetState().pendingNumber.isEmpty() ? Step::TestingDirect : Step::TestingRelay);
    });
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &ConnectionController::retryForBox);
    waitBound.setSingleShot(true);
    // Disconnecting first clears the wait and any attempt. If fail() ran first during an attempt,
    // endAttempt() would schedule another retry and listeners would still see the wait.
    connect(&waitBound, &QTimer::timeout, this, [this] {
        disconnectHost();
        fail(Failure::WaitEnded);
    });
}

ConnectionController::~ConnectionController()
{
    // A transfer still running ends here, while the members its signals reach still exist.
    if (currentTransfer)
        currentTransfer->disconnect(this);
    currentTransfer.reset();
    dropLogin();
}

void ConnectionController::setTiming(SessionTiming value)
{
    connection.setTiming(value);
    targetResolver.setTiming(value);
}

// `detail` depends on the reason: the port number for PortTaken, the login's own message for
// LoginRefused, unused for the others.
QString ConnectionController::failureMessage(Failure reason, const QString& detail)
{
    switch (reason) {
    case Failure::None:
    case Failure::Cancelled:
        return QString();
    case Failure::InvalidTarget:
        return tr("无效的连接目标");
    case Failure::PortTaken:
        return tr("UDP端口 %1 已被占用，可能另一个控制台正在运行").arg(detail);
    case Failure::CloudUnreachable:
        return tr("连接云服务器失败！");
    case Failure::LoginRefused:
        return detail;
    case Failure::ActivationFailed:
    case Failure::BoxSilent:
    case Failure::WaitEnded:
        // Looked up in the DeviceSession translation context, so the wording must match the entry
        // there.
        return QCoreApplication::translate("DeviceSession", "目标主机无响应");
    }
    return QString();
}

// The order decides: a retry during the wait shows as WaitingForBox rather than Connecting, and a
// reconnect shows as Connecting although the old connection is still recorded.
ConnectionController::State ConnectionController::state() const
{
    if (waitingForBox)
        return State::WaitingForBox;
    if (attemptActive)
        return State::Connecting;
    if (!connection.isConnected())
        return State::Idle;
    return connection.isSilent() ? State::NoAnswer : State::Connected;
}

int ConnectionController::secondsLeftToWait() const
{
    if (!waitingForBox)
        return 0;
    // Rounds up, so 1 ms left shows as 1 second and 1001 ms as 2; a timer that is not running
    // reports -1, which counts as 0.
    return (qMax(0, waitBound.remainingTime()) + 999) / 1000;
}

// Also announces the flags a caller changed just before, since step and state share one signal.
void ConnectionController::setStep(Step value)
{
    currentStep = value;
    emit stateChanged();
}

// Uses deleteLater() because onLoginFinished() calls this from within the request's own signal and
// reads the request afterwards.
void ConnectionController::dropLogin()
{
    if (login) {
        login->disconnect(this); // a login still on its way reports to nobody
        login->deleteLater();
    }
    login = nullptr;
}

void ConnectionController::connectTo(const QString& loginUser, const QString& loginPassword, const QString& target)
{
    user = loginUser;
    password = loginPassword;
    namedTarget = target;
    boxKey = prepareTarget(target).text;
    startLogin();
}

void ConnectionController::startLogin()
{
    if (!connection.hub().bindError().isEmpty()) {
        fail(Failure::PortTaken, QString::number(connection.hub().wantedPort()));
        return;
    }
    dropLogin();
    attemptActive = true;
    // Clears the previous failure before setStep() announces the new attempt, so no listener reads
    // an old reason.
    failure = Failure::None;
    failureText.clear();
    setStep(Step::SigningIn);
    login = new LoginRequest(user, password, namedTarget, this);
    connect(login, &LoginRequest::finished, this, &ConnectionController::onLoginFinished);
    // The cloud's own answer time is no protocol wait: a sped-up run waits for it in full.
    login->start(LoginRequest::kTimeoutMs);
}

void ConnectionController::onLoginFinished(LoginRequest* request)
{
    if (request != login)
        return;
    dropLogin();
    switch (request->outcome()) {
    case LoginRequest::Outcome::CloudUnreachable:
        fail(Failure::CloudUnreachable);
        return;
    case LoginRequest::Outcome::Refused:
        fail(Failure::LoginRefused, request->message());
        return;
    case LoginRequest::Outcome::Accepted:
        emit loginAccepted(request->user(), request->password());
        activate(request->target());
        return;
    }
}

void ConnectionController::activate(const QString& prepared)
{
    // Reset before the request goes out, because the activationFinished handler sets it for this
    // attempt.
    activationFailed = false;
    if (!targetResolver.connectHost(prepared)) {
        // Nothing to connect to (an all-zero MAC address).
        fail(Failure::InvalidTarget);
        return;
    }
    setStep(Step::Activating);
}

void ConnectionController::reconnect()
{
    if (!connection.isConnected() || attemptActive || waitingForBox)
        return;
    // Reattaching keeps the present connection recorded; if the attempt fails, endAttempt()
    // returns to it.
    connection.beginReattach();
    startLogin();
}

void ConnectionController::cancel()
{
    if (waitingForBox) {
        disconnectHost();
        return;
    }
    if (!attemptActive)
        return;
    dropLogin();
    targetResolver.abandon();
    connection.dropPendingAttempt();
    // Recorded by hand rather than through fail(), which would send an empty messageTip for a
    // cancelled attempt.
    failure = Failure::Cancelled;
    failureText.clear();
    endAttempt(false);
    emit failed(Failure::Cancelled, QString());
}

void ConnectionController::disconnectHost()
{
    dropLogin();
    targetResolver.abandon();
    // The flags and timers are cleared before the session disconnects, so handlers its signals
    // reach find no attempt or wait in progress.
    attemptActive = false;
    waitingForBox = false;
    probing = false;
    retryTimer.stop();
    waitBound.stop();
    currentStep = Step::None;
    commandRows.resetHistory();
    connection.disconnectHost();
}

qint32 ConnectionController::sendCommand(const QString& line, bool toSeveral)
{
    using Meaning = CommandVocabulary::LocalMeaning;
    const QString text = line.trimmed();
    const Meaning meaning = CommandVocabulary::localMeaningOf(text);
    // Each box must be left or rebooted on its own.
    if (text.isEmpty() || (toSeveral && meaning != Meaning::None))
        return 0;
    // Handled ahead of the transfer and wait checks below, so "exit" still works during either.
    if (meaning == Meaning::Disconnect) {
        disconnectHost();
        return 0;
    }
    if (isTransferring())
        return 0; // the command line waits for the transfer
    if (waitingForBox || connection.isReattaching())
        return 0; // the command line is closed until the box is back
    // Read before the send: "reboot" typed without a connection must not start a wait.
    const bool wasConnected = connection.isConnected();
    const qint32 id = sendCommandAsIs(text, toSeveral);
    // After "reboot" the controller waits for the box to come back and reconnects, keeping the rows.
    if (meaning == Meaning::Reboot && wasConnected)
        enterWaitForBox();
    return id;
}

qint32 ConnectionController::sendCommandAsIs(const QString& command, bool toSeveral)
{
    commandRows.resetHistory();
    const qint32 id = connection.sendCommand(command);
    commandRows.addCommand(command, id, QString(), toSeveral);
    return id;
}

void ConnectionController::testConnection()
{
    if (!connection.isConnected() || attemptActive || probing)
        return;
    // The connection test the console sends when it reconnects: the connection stays recorded
    // while the test is out, and the session reports an answer or its silence. It waits as a
    // first connection test does, not as long as the last command did.
    probing = true;
    // A copy, because the calls below change the session's targets while the old address and
    // number are still needed.
    const SessionTargets peer = connection.targetState();
    connection.setTiming(connection.timing());
    connection.beginReattach();
    connection.setPendingAddress(peer.connectedAddress);
    connection.setPendingNumber(peer.connectedNumber);
    // Goes straight to the test, without the sign-in and activation that reconnect() repeats.
    connection.onConnectTest();
}

void ConnectionController::onSessionConnectedChanged()
{
    // The transfer hears of the loss before the state signals below go out.
    if (!connection.isConnected() && isTransferring())
        currentTransfer->connectionLost();
    if (connection.isConnected()) {
        commandRows.forgetEnded(); // a new session: the one that ended before is no longer kept
        boxTools = std::make_shared<BoxTools>(); // perhaps another box, or the same one updated
        if (probing) {
            probing = false;
            emit stateChanged();
            emit isConnectedChanged();
            emit connectionTestFinished(true);
            return;
        }
        // Ends the attempt before the signals below, so that state() no longer reads as
        // Connecting.
        if (attemptActive)
            endAttempt(true);
    }
    emit stateChanged();
    emit isConnectedChanged();
}

void ConnectionController::onAttemptUnanswered()
{
    // An unanswered probe is no failed attempt: the connection stays as it was and no failure
    // reason is recorded.
    if (probing) {
        probing = false;
        connection.endReattach();
        emit connectionTestFinished(false);
        return;
    }
    if (!attemptActive)
        return;
    fail(activationFailed ? Failure::ActivationFailed : Failure::BoxSilent);
}

void ConnectionController::fail(Failure reason, const QString& detail)
{
    // Stored first, because endAttempt() announces the state and listeners read the reason then.
    failure = reason;
    failureText = detail;
    // The session already showed its own silence message; the rest are said here.
    if (reason != Failure::BoxSilent && reason != Failure::ActivationFailed && reason != Failure::WaitEnded)
        emit messageTip(failureMessage(reason, detail));
    if (attemptActive)
        endAttempt(false);
    emit failed(reason, detail);
}

// A failed attempt ends in one of two ways. During the wait for a box it schedules the next retry
// and leaves the session reattaching, which keeps the command line closed; otherwise a reconnect
// falls back to the earlier connection.
void ConnectionController::endAttempt(bool connected)
{
    attemptActive = false;
    if (connected) {
        waitingForBox = false;
        retryTimer.stop();
        waitBound.stop();
    } else if (waitingForBox) {
        retryTimer.start(timing().scaled(kRetryAfterMs));
    } else if (connection.isReattaching()) {
        connection.endReattach(); // the reconnect failed: back to the connection as it was
    }
    setStep(Step::None);
}

void ConnectionController::enterWaitForBox()
{
    waitingForBox = true;
    connection.beginReattach();
    retryTimer.start(timing().scaled(kRetryAfterMs));
    // Started once for the whole wait, so failed retries do not extend it; unlike the retry delay,
    // it is not scaled by the session timing.
    waitBound.start(endpoints().rebootWaitMs);
    emit stateChanged();
}

void ConnectionController::retryForBox()
{
    if (!waitingForBox || attemptActive)
        return;
    startLogin();
}

FileTransfer* ConnectionController::pull(const QString& remotePath, const QString& localPath)
{
    return startTransfer(FileTransfer::Direction::Pull, remotePath, localPath);
}

FileTransfer* ConnectionController::push(const QString& localPath, const QString& remotePath)
{
    // startTransfer() takes the remote path first in both directions, hence the swapped arguments.
    return startTransfer(FileTransfer::Direction::Push, remotePath, localPath);
}

// Returns null when no transfer can start. Otherwise the controller keeps ownership, and the
// pointer holds only until the next transfer replaces it.
FileTransfer* ConnectionController::startTransfer(FileTransfer::Direction direction, const QString& remotePath,
                                                  const QString& localPath)
{
    if (!connection.isConnected() || isTransferring() || waitingForBox)
        return nullptr;
    FileTransfer::Channel channel;
    channel.send = [this](const QString& command) { return connection.sendToolCommand(command); };
    channel.forget = [this](qint32 id) { connection.forgetToolCommand(id); };
    const bool relay = !connection.targetState().connectedNumber.isEmpty();
    // Replaces the previous transfer, which stays here after it has finished; a non-null pointer
    // alone therefore does not mean that one is running.
    currentTransfer = std::make_unique<FileTransfer>(direction, remotePath, localPath, channel, boxTools, relay);
    FileTransfer* started = currentTransfer.get();
    // Shows progress directly only while the tick is stopped, as it is during start().
    connect(started, &FileTransfer::progressChanged, this, [this] {
        if (!transferRowTick.isActive())
            showTransfer();
    });
    connect(started, &FileTransfer::finished, this, [this, started] {
        if (currentTransfer.get() != started)
            return;
        // Stops the tick and then draws once more, so the row holds the outcome before
        // transferFinished is emitted.
        transferRowTick.stop();
        showTransfer();
        emit stateChanged();
        emit transferFinished();
    });
    // The row exists before start(), so progress or an end reported from within start() has a
    // place to go.
    transferRow = commandRows.addTransfer(transferRowText(*started));
    started->start();
    // start() may already have ended the transfer; starting the tick then would leave it running
    // with nothing to stop it.
    if (started->isRunning())
        transferRowTick.start();
    emit stateChanged();
    emit transferChanged();
    return started;
}

void ConnectionController::cancelTransfer()
{
    if (isTransferring())
        currentTransfer->cancel();
}

void ConnectionController::showTransfer()
{
    if (!currentTransfer)
        return;
    if (transferRow >= 0)
        commandRows.setTransferText(transferRow, transferRowText(*currentTransfer));
    // Sent even when the row is gone, because the transfer's status is shown outside the list too.
    emit transferChanged();
}
