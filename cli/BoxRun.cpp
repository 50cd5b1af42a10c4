#include "cli/BoxRun.h"

#include "cli/CloudSlots.h"
#include "cloud/LoginRequest.h"
#include "session/SessionProtocol.h"
#include "util/TargetClassification.h"

namespace {
// Outer bounds of phases that the protocol's own time-outs end long before: the login request
// times out after 5 s; activation (at most 5 s), the relay lookup, 850 ms and three 12 s test
// waits fit within a minute.
constexpr int kConnectBoundMs = 80000;
constexpr int kProbeBoundMs = 60000;
} // namespace

BoxRun::BoxRun(std::shared_ptr<DatagramHub> hub, const BoxPlan& boxPlan, QString target, QObject* parent)
    : QObject(parent), control(std::move(hub)), plan(boxPlan), boxTarget(std::move(target))
{
    quietTimer.setSingleShot(true);
    // Never early: a coarse timer may expire 5 % before its time, and output arriving in that
    // gap would come after the command was taken as complete.
    quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&quietTimer, &QTimer::timeout, this, &BoxRun::onQuiet);
    guardTimer.setSingleShot(true);
    connect(&guardTimer, &QTimer::timeout, this, &BoxRun::onGuard);
    control.setTiming(plan.timing);
    connect(&control, &ConnectionController::failed, this, &BoxRun::onFailed);
    connect(&control, &ConnectionController::isConnectedChanged, this, &BoxRun::onConnectedChanged);
    connect(&control, &ConnectionController::pieceReceived, this, &BoxRun::onPiece);
    connect(&control, &ConnectionController::connectionTestFinished, this, &BoxRun::onTestFinished);
    // Done with the cloud once the connection test begins.
    connect(&control, &ConnectionController::stateChanged, this, [this] {
        const ConnectionController::Step step = control.step();
        if (holdsCloudSlot && (step == ConnectionController::Step::TestingRelay || step == ConnectionController::Step::TestingDirect))
            releaseCloudSlot();
    });
}

BoxRun::~BoxRun() = default;

bool BoxRun::classify(const QString& target, QString* route, QString* deviceNumber)
{
    const QString prepared = LoginRequest::prepareTarget(target);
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
    QString route;
    QString number;
    if (!classify(boxTarget, &route, &number)) {
        end(ExitCode::Usage, tr("names no box (an all-zero MAC address)"));
        return;
    }
    relay = route == QLatin1String("relay");
    phase = Phase::Connecting;
    if (!cloudSlots) {
        beginConnecting();
        return;
    }
    cloudSlots->request(this, [this] {
        holdsCloudSlot = true;
        beginConnecting();
    });
}

void BoxRun::beginConnecting()
{
    if (phase != Phase::Connecting)
        return;
    guardTimer.start(kConnectBoundMs);
    control.connectTo(plan.user, plan.password, boxTarget);
}

void BoxRun::releaseCloudSlot()
{
    if (cloudSlots)
        cloudSlots->release(this); // also when still waiting for one
    holdsCloudSlot = false;
}

void BoxRun::interrupt(ExitCode stop)
{
    if (phase == Phase::Done || phase == Phase::Idle)
        return;
    end(stop, stop == ExitCode::ConsoleClosed ? tr("the console whose port it went through closed")
                                              : tr("stopped by %1").arg(stopName(stop)));
}

void BoxRun::onFailed(ConnectionController::Failure reason, const QString& detail)
{
    if (phase != Phase::Connecting)
        return;
    using Failure = ConnectionController::Failure;
    const QString text = ConnectionController::failureMessage(reason, detail);
    switch (reason) {
    case Failure::CloudUnreachable:
        end(ExitCode::CloudUnreachable, text);
        break;
    case Failure::LoginRefused:
        end(ExitCode::LoginRefused, text.isEmpty() ? tr("login refused (the cloud gave no reason)") : text);
        break;
    case Failure::PortTaken:
        end(ExitCode::PortTaken, text);
        break;
    case Failure::InvalidTarget:
        end(ExitCode::Usage, tr("names no box"));
        break;
    case Failure::ActivationFailed:
        end(ExitCode::BoxSilent, tr("%1 (the activation request failed)").arg(text));
        break;
    default:
        end(ExitCode::BoxSilent, text);
        break;
    }
}

void BoxRun::onConnectedChanged()
{
    if (phase == Phase::Connecting && control.isConnected()) {
        guardTimer.stop();
        sendNext();
    }
}

void BoxRun::onTestFinished(bool answered)
{
    if (phase != Phase::Probing)
        return;
    guardTimer.stop();
    // The box answered the test: the command ran without output. Or output came after all while
    // the test went unanswered: the box is there.
    if (answered || control.rows().hasOutput(currentId)) {
        finishCommand();
        return;
    }
    end(ExitCode::CommandUnanswered,
        tr("%1 (no answer to \"%2\")")
            .arg(ConnectionController::failureMessage(ConnectionController::Failure::BoxSilent, {}), plan.commands.at(next - 1)));
}

void BoxRun::onPiece(const QString& text, qint32 cmdId)
{
    if (phase != Phase::AwaitingOutput && phase != Phase::Probing)
        return;
    emit pieceReceived(text, cmdId);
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
    // Every command goes to the box as it is: "exit" or "reboot" have no local meaning here.
    currentId = control.sendCommandAsIs(command);
    sentIds << currentId;
    emit commandSent(command, currentId);
    quietTimer.start(qMax(plan.quietMs, plan.timing.scaled(responseIntervalForCommand(command, relay))));
}

void BoxRun::onQuiet()
{
    if (phase != Phase::AwaitingOutput)
        return;
    if (control.rows().hasOutput(currentId)) {
        finishCommand();
        return;
    }
    phase = Phase::Probing;
    guardTimer.start(kProbeBoundMs);
    control.testConnection();
}

void BoxRun::finishCommand()
{
    ++answeredCommands;
    emit commandDone(currentId);
    sendNext();
}

void BoxRun::onGuard()
{
    const QString silent = ConnectionController::failureMessage(ConnectionController::Failure::BoxSilent, {});
    if (phase == Phase::Connecting)
        end(control.step() == ConnectionController::Step::SigningIn
                ? ExitCode::CloudUnreachable
                : ExitCode::BoxSilent,
            control.step() == ConnectionController::Step::SigningIn
                ? ConnectionController::failureMessage(ConnectionController::Failure::CloudUnreachable, {})
                : silent);
    else if (phase == Phase::Probing)
        end(ExitCode::CommandUnanswered, silent);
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
    releaseCloudSlot();
    // The box is not told (the protocol has no goodbye); a login, test or lookup still on its
    // way is dropped, and the hub drops this box's late pieces.
    control.disconnectHost();
    cutShort = commandOpen;
    if (commandOpen)
        emit commandDone(currentId);
    QMetaObject::invokeMethod(this, &BoxRun::finished, Qt::QueuedConnection);
}
