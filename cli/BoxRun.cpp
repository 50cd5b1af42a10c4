#include "cli/BoxRun.h"

#include "cloud/LoginManager.h"
#include "session/DeviceSession.h"
#include "session/SessionProtocol.h"
#include "session/TargetResolver.h"
#include "util/TargetClassification.h"

#include <QCoreApplication>
#include <QTime>

namespace {
// Outer bounds of phases that the protocol's own time-outs end long before: the login request
// times out after 5 s; activation (at most 5 s), the relay lookup, 850 ms and three 12 s test
// waits fit within a minute.
constexpr int kLoginBoundMs = 20000;
constexpr int kConnectBoundMs = 60000;
constexpr int kProbeBoundMs = 60000;

QString nowText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

// The login manager's text for a request that failed, as it emits it.
QString cloudUnreachableText()
{
    return QCoreApplication::translate("CLoginManager", "连接云服务器失败！");
}

QString noAnswerText()
{
    return QCoreApplication::translate("DeviceSession", "目标主机无响应");
}
} // namespace

BoxRun::BoxRun(DeviceSession& deviceSession, TargetResolver& targetResolver, const BoxPlan& boxPlan, QString target,
               QSet<qint32>& sentIds, QObject* parent)
    : QObject(parent), session(deviceSession), resolver(targetResolver), plan(boxPlan),
      boxTarget(std::move(target)), earlierIds(sentIds)
{
    quietTimer.setSingleShot(true);
    // Never early: a coarse timer may expire 5 % before its time, and output arriving in that
    // gap would come after the command was taken as complete.
    quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&quietTimer, &QTimer::timeout, this, &BoxRun::onQuiet);
    guardTimer.setSingleShot(true);
    connect(&guardTimer, &QTimer::timeout, this, &BoxRun::onGuard);
}

BoxRun::~BoxRun()
{
    for (const QMetaObject::Connection& link : qAsConst(sessionLinks))
        disconnect(link);
}

bool BoxRun::classify(const QString& target, QString* route, QString* deviceNumber)
{
    QString prepared = target.trimmed();
    if (looksLikeMacAddress(prepared))
        prepared = macToAccount(prepared);
    if (prepared.isEmpty())
        return false;
    const bool viaRelay = !isDottedAddressTarget(prepared);
    *route = viaRelay ? QStringLiteral("relay") : QStringLiteral("direct");
    *deviceNumber = viaRelay ? prepared : QString();
    return true;
}

void BoxRun::start()
{
    clock.start();
    if (!classify(boxTarget, &routeName, &number)) {
        end(ExitCode::Usage, QStringLiteral("names no box (an all-zero MAC address)"));
        return;
    }
    relay = routeName == QLatin1String("relay");

    // Each box starts on a session as fresh as a console just started: nothing pending, the
    // first connection test's wait not stretched by the previous box's last command.
    session.disconnectHost();
    session.dropPendingAttempt();
    session.setTiming(plan.timing);
    resolver.setTiming(plan.timing);
    sessionLinks << connect(&session, &DeviceSession::isConnectedChanged, this, &BoxRun::onConnectedChanged)
                 << connect(&session, &DeviceSession::attemptUnanswered, this, &BoxRun::onAttemptUnanswered)
                 << connect(&session, &DeviceSession::resultReceived, this, &BoxRun::onPiece);

    phase = Phase::LoggingIn;
    login = new CLoginManager(this);
    connect(login, &CLoginManager::messageTip, this, &BoxRun::onLoginMessage);
    connect(login, &CLoginManager::loginSuccessChanged, this, &BoxRun::onLoggedIn);
    guardTimer.start(kLoginBoundMs);
    login->userLogin(plan.user, plan.password, boxTarget);
}

void BoxRun::interrupt()
{
    if (phase == Phase::Done || phase == Phase::Idle)
        return;
    end(ExitCode::Interrupted, QStringLiteral("interrupted"));
}

void BoxRun::onLoginMessage(const QString& text)
{
    if (phase != Phase::LoggingIn)
        return;
    if (text == cloudUnreachableText())
        end(ExitCode::CloudUnreachable, text);
    else
        end(ExitCode::LoginRefused, text.isEmpty() ? QStringLiteral("login refused (the cloud gave no reason)") : text);
}

void BoxRun::onLoggedIn(const QString& account)
{
    if (phase != Phase::LoggingIn)
        return;
    phase = Phase::Connecting;
    if (!resolver.connectHost(account)) {
        end(ExitCode::Usage, QStringLiteral("names no box"));
        return;
    }
    guardTimer.start(kConnectBoundMs);
}

void BoxRun::onConnectedChanged()
{
    if (!session.isConnected())
        return;
    if (phase == Phase::Connecting) {
        guardTimer.stop();
        sendNext();
    } else if (phase == Phase::Probing && !session.isReattaching()) {
        guardTimer.stop(); // the box answered the test: the command ran without output
        finishCommand();
    }
}

void BoxRun::onAttemptUnanswered()
{
    if (phase == Phase::Connecting) {
        end(ExitCode::BoxSilent, noAnswerText());
    } else if (phase == Phase::Probing) {
        guardTimer.stop();
        if (rows.hasOutput(currentId)) {
            // Output came after all while the test went unanswered: the box is there.
            session.endReattach();
            finishCommand();
            return;
        }
        end(ExitCode::CommandUnanswered, noAnswerText() + QStringLiteral(" (no answer to \"%1\")").arg(plan.commands.at(next - 1)));
    }
}

void BoxRun::onPiece(const QString& text, qint32 cmdId)
{
    if (phase == Phase::Done || phase == Phase::Idle)
        return;
    qint32 id = cmdId;
    if (!ownIds.contains(id)) {
        if (earlierIds.contains(id))
            return; // a late piece for a box of this run that is already done
        if (phase != Phase::AwaitingOutput && phase != Phase::Probing)
            return;
        id = currentId; // a box that does not echo the id: the output of the command waiting for it
    }
    rows.addPiece(text, id, nowText());
    emit pieceReceived(text, id);
    if (phase == Phase::AwaitingOutput)
        quietTimer.start(); // the quiet time counts from the last piece
}

void BoxRun::sendNext()
{
    if (next >= plan.commands.size()) {
        end(ExitCode::Ok, QString());
        return;
    }
    const QString command = plan.commands.at(next++);
    phase = Phase::AwaitingOutput;
    currentId = session.sendCommand(command);
    ownIds.insert(currentId);
    earlierIds.insert(currentId);
    rows.addCommand(command, currentId, nowText());
    emit commandSent(command, currentId);
    quietTimer.start(qMax(plan.quietMs, plan.timing.scaled(responseIntervalForCommand(command, relay))));
}

void BoxRun::onQuiet()
{
    if (phase != Phase::AwaitingOutput)
        return;
    if (rows.hasOutput(currentId))
        finishCommand();
    else
        probe();
}

void BoxRun::probe()
{
    // The connection test the console sends when it reconnects: the connection stays recorded
    // while the test is out, and the session reports an answer or its silence.
    phase = Phase::Probing;
    const SessionTargets peer = session.targetState();
    // The test waits as a first connection test does, not as long as the command did.
    session.setTiming(plan.timing);
    session.beginReattach();
    session.setPendingAddress(peer.connectedAddress);
    session.setPendingNumber(peer.connectedNumber);
    session.onConnectTest();
    guardTimer.start(kProbeBoundMs);
}

void BoxRun::finishCommand()
{
    emit commandDone(currentId);
    sendNext();
}

void BoxRun::onGuard()
{
    switch (phase) {
    case Phase::LoggingIn:
        end(ExitCode::CloudUnreachable, cloudUnreachableText());
        break;
    case Phase::Connecting:
        end(ExitCode::BoxSilent, noAnswerText());
        break;
    case Phase::Probing:
        end(ExitCode::CommandUnanswered, noAnswerText());
        break;
    default:
        break;
    }
}

void BoxRun::end(ExitCode code, const QString& text)
{
    if (phase == Phase::Done)
        return;
    const bool commandOpen = phase == Phase::AwaitingOutput || phase == Phase::Probing;
    phase = Phase::Done;
    result = code;
    failure = text;
    quietTimer.stop();
    guardTimer.stop();
    if (login)
        login->disconnect(this); // a login still on its way reports to nobody
    // The box is not told (the protocol has no goodbye); a test or lookup still on its way is
    // dropped, and no wait of this box may count against the next one.
    resolver.abandon();
    session.disconnectHost();
    session.dropPendingAttempt();
    for (const QMetaObject::Connection& link : qAsConst(sessionLinks))
        disconnect(link);
    sessionLinks.clear();
    if (commandOpen)
        emit commandDone(currentId);
    QMetaObject::invokeMethod(this, &BoxRun::finished, Qt::QueuedConnection);
}
