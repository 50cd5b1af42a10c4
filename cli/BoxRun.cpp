#include "cli/BoxRun.h"

#include "cli/CloudSlots.h"
#include "cli/TransferText.h"
#include "session/wire/CommandVocabulary.h"
#include "target/TargetPreparation.h"
#include "target/TargetPreparation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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
    connect(&control, &ConnectionController::transferFinished, this, &BoxRun::onTransferFinished);
    // The controller reports a running transfer at its row's pace (a few times a second).
    connect(&control, &ConnectionController::transferChanged, this, [this] {
        if (phase == Phase::Transferring)
            emit transferProgress();
    });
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
    const PreparedTarget prepared = prepareTarget(target);
    if (!prepared.namesABox())
        return false;
    *route = prepared.isDirect() ? QStringLiteral("direct") : QStringLiteral("relay");
    *deviceNumber = prepared.isDirect() ? QString() : prepared.text;
    return true;
}

void BoxRun::setTransfers(const QVector<TransferJob>& jobs)
{
    transfers.clear();
    for (const TransferJob& job : jobs) {
        TransferOutcome outcome;
        outcome.job = job;
        transfers << outcome;
    }
}

qint64 BoxRun::transferredBytes() const
{
    qint64 bytes = 0;
    for (const TransferOutcome& t : transfers)
        bytes += t.state == TransferOutcome::State::Ok ? qMax<qint64>(0, t.size) : 0;
    if (const FileTransfer* running = runningFileTransfer())
        bytes += running->bytesDone();
    return bytes;
}

double BoxRun::transferRate() const
{
    const FileTransfer* running = runningFileTransfer();
    return running ? running->bytesPerSecond() : 0.0;
}

const FileTransfer* BoxRun::runningFileTransfer() const
{
    return phase == Phase::Transferring && control.isTransferring() ? control.transfer() : nullptr;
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
        phase = Phase::Between;
        startNextTransfer();
    }
}

void BoxRun::onTestFinished(bool answered)
{
    if (phase == Phase::CheckingBox) {
        guardTimer.stop();
        phase = Phase::Between;
        if (answered) {
            startNextTransfer();
            return;
        }
        end(ExitCode::CommandUnanswered,
            tr("%1 (after the failed copy of %2)")
                .arg(ConnectionController::failureMessage(ConnectionController::Failure::BoxSilent, {}),
                     transfers.at(currentTransfer).job.remote));
        return;
    }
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

void BoxRun::startNextTransfer()
{
    while (nextTransfer < transfers.size()) {
        const int index = nextTransfer++;
        const TransferJob job = transfers.at(index).job;
        const bool pull = job.direction == FileTransfer::Direction::Pull;
        QString problem;
        if (pull) {
            // The folder --to names, or a fleet box's own, is made when its first file comes.
            const QString folder = QFileInfo(job.local).absolutePath();
            if (!QDir().mkpath(folder))
                problem = tr("cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        }
        if (problem.isEmpty()) {
            if (pull ? control.pull(job.remote, job.local) : control.push(job.local, job.remote)) {
                // Its end comes as transferFinished, also when it fails at once.
                phase = Phase::Transferring;
                currentTransfer = index;
                return;
            }
            problem = tr("the transfer could not start: the box is not connected");
        }
        transfers[index].state = TransferOutcome::State::Failed;
        transfers[index].error = problem;
        currentTransfer = index;
        emit transferEnded(index);
    }
    const auto failed = std::find_if(transfers.cbegin(), transfers.cend(),
                                     [](const TransferOutcome& t) { return t.state == TransferOutcome::State::Failed; });
    if (failed != transfers.cend()) {
        // The commands may rely on the files (an install after its push): none is sent.
        end(ExitCode::TransferFailed, transferOutcomeText(*failed));
        return;
    }
    sendNext();
}

void BoxRun::onTransferFinished()
{
    const FileTransfer* transfer = control.transfer();
    if (phase != Phase::Transferring || !transfer)
        return;
    phase = Phase::Between;
    recordTransfer(currentTransfer, *transfer);
    emit transferEnded(currentTransfer);
    if (transfers.at(currentTransfer).state == TransferOutcome::State::Failed && nextTransfer < transfers.size()) {
        // The box may have stopped answering: one connection test says so before the next file
        // waits out the same silence.
        phase = Phase::CheckingBox;
        guardTimer.start(kProbeBoundMs);
        control.testConnection();
        return;
    }
    startNextTransfer();
}

void BoxRun::recordTransfer(int index, const FileTransfer& transfer)
{
    const FileTransfer::Result& r = transfer.result();
    TransferOutcome& t = transfers[index];
    t.job.remote = r.remotePath; // a push into a folder: the file's name added
    t.size = r.size;
    t.md5 = r.md5;
    t.grewTo = r.grewTo;
    t.seconds = double(transfer.msElapsed()) / 1000.0;
    t.error.clear();
    switch (r.status) {
    case FileTransfer::Status::Done:
        t.state = TransferOutcome::State::Ok;
        break;
    case FileTransfer::Status::Failed:
        t.state = TransferOutcome::State::Failed;
        t.error = r.error;
        break;
    case FileTransfer::Status::Running:
    case FileTransfer::Status::Cancelled:
        t.state = TransferOutcome::State::Cancelled;
        break;
    }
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
    quietTimer.start(qMax(plan.quietMs, plan.timing.scaled(CommandVocabulary::responseIntervalMs(command, relay))));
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
    else if (phase == Phase::Probing || phase == Phase::CheckingBox)
        end(ExitCode::CommandUnanswered, silent);
}

void BoxRun::end(ExitCode code, const QString& text)
{
    if (phase == Phase::Done)
        return;
    const bool commandOpen = phase == Phase::AwaitingOutput || phase == Phase::Probing;
    const bool transferOpen = phase == Phase::Transferring;
    phase = Phase::Done;
    if (transferOpen && control.transfer()) {
        // Stopped mid-copy: a pull leaves no partial file, a push removes its part file.
        control.cancelTransfer();
        recordTransfer(currentTransfer, *control.transfer());
        emit transferEnded(currentTransfer);
    }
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
