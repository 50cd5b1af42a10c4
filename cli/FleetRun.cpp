/*
 * Runs a list of boxes through a sliding window: startBoxes fills the free places, and each box
 * that finishes is recorded, reported and taken out before startBoxes is called again. When
 * nothing is running any more, the run ends and announces it through the event loop. A stop sets
 * one shared code that keeps further boxes from starting, while those in flight finish by the
 * normal path. Output takes one of two shapes fixed at construction: a printer and a transfer line
 * for a single box, or a progress line for a fleet.
 */
#include "cli/FleetRun.h"

#include "cli/CloudSlots.h"
#include "cli/GatheredOutput.h"
#include "cli/OutputPrinter.h"
#include "cli/ProgressLine.h"
#include "cli/TargetList.h"
#include "cli/TransferLine.h"
#include "cli/TransferText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDevice>
#include <QSaveFile>

// Prepares a result and a job list for each target, in list order, so that one index serves boxes,
// jobs and the running map alike.
FleetRun::FleetRun(std::shared_ptr<DatagramHub> hub, Settings runSettings, QIODevice& standardOutput,
                   std::FILE* standardError, QObject* parent)
    : QObject(parent), datagrams(std::move(hub)), settings(std::move(runSettings)), out(standardOutput),
      err(standardError)
{
    QSet<QString> folderNames;
    for (int i = 0; i < settings.targets.size(); ++i) {
        BoxResult box;
        box.target = settings.targets.at(i);
        // Gives 0 when there are no line numbers, as with a single target.
        box.line = settings.lines.value(i);
        BoxRun::classify(box.target, &box.route, &box.deviceNumber);
        // A fleet's pulls go to a folder of each box's own, however the targets are spelled.
        jobs << settings.transfers.jobsFor(transferFolderName(box.target, folderNames));
        // Outcomes are filled in up front, so a box that never runs still lists its files in the
        // results.
        for (const TransferJob& job : jobs.constLast()) {
            TransferOutcome outcome;
            outcome.job = job;
            box.transfers << outcome;
        }
        boxes << box;
    }
    // With 0 here startBoxes would start nothing, find nothing running and end the run at once
    // with Ok.
    settings.parallel = qMax(1, settings.parallel);
    cloudSlots = new CloudSlots(CloudSlots::kQtConnectionsPerHost, this);
    // Either printer and transferLine exist or progress does, never both shapes. Later code tests
    // one pointer and uses the other without a check.
    if (!settings.fleet) {
        printer = std::make_unique<OutputPrinter>(out, settings.echo, settings.raw);
        transferLine = std::make_unique<TransferLine>(err, settings.progressOnTerminal);
    } else {
        progress = new ProgressLine(err, settings.progressOnTerminal, boxes.size(), this);
        if (!settings.transfers.isEmpty())
            progress->transfersAt(0, 0.0);
    }
}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the full definitions.
FleetRun::~FleetRun() = default;

void FleetRun::start()
{
    startBoxes();
}

void FleetRun::interrupt(ExitCode stop)
{
    // The first stop wins; a second one neither changes the exit code nor interrupts the boxes
    // again.
    if (isStop(stoppedBy) || ended)
        return;
    // Set before the boxes are interrupted: each one that ends calls startBoxes, which would
    // otherwise fill its place with the next box.
    stoppedBy = stop;
    if (running.isEmpty()) {
        end();
        return;
    }
    // Each end comes back through onBoxFinished; the last one ends the run.
    for (const QPointer<BoxRun>& run : running.values()) {
        if (run)
            run->interrupt(stop);
    }
}

// Boxes that a stop kept from running are left out, as they have no outcome to judge.
ExitCode FleetRun::exitCode() const
{
    QVector<ExitCode> codes;
    for (const BoxResult& box : boxes) {
        if (box.ran)
            codes << box.code;
    }
    return fleetExitCode(codes, stoppedBy);
}

void FleetRun::startBoxes()
{
    // With parallel 2 and three boxes, boxes 0 and 1 start now and box 2 when either ends. The
    // index moves on before startBox runs, so a nested call cannot start the same box twice.
    while (!isStop(stoppedBy) && running.size() < settings.parallel && nextIndex < boxes.size())
        startBox(nextIndex++);
    // Reached with an empty list, after the last box, or once a stop has drained the boxes in
    // flight.
    if (running.isEmpty())
        end();
}

void FleetRun::startBox(int index)
{
    BoxResult& box = boxes[index];
    box.ran = true;
    if (progress)
        progress->boxStarted(index, box.target);
    auto* run = new BoxRun(datagrams, settings.plan, box.target, this);
    run->setCloudSlots(cloudSlots);
    // In the map before the run starts, because the signal handlers find the run by its index.
    running.insert(index, run);
    connect(run, &BoxRun::finished, this, [this, index] { onBoxFinished(index); });
    run->setTransfers(jobs.at(index));
    connect(run, &BoxRun::transferProgress, this, [this, index] { onTransferProgress(index); });
    connect(run, &BoxRun::transferEnded, this, [this, index](int transfer) { onTransferEnded(index, transfer); });
    // Only a single box streams its output; a fleet's would interleave.
    if (printer) {
        connect(run, &BoxRun::commandSent, this, [this](const QString& command, qint32 id) { printer->commandSent(command, id); });
        connect(run, &BoxRun::pieceReceived, this, [this](const QString& text, qint32 id) { printer->piece(text, id); });
        connect(run, &BoxRun::commandDone, this, [this](qint32 id) { printer->commandDone(id); });
    }
    // Last, so that no signal sent during the start is missed.
    run->start();
}

// Settles the box's code first, then reports it: the log and output checks can still turn Ok into
// OutputFailed, and the progress line and JSON must show the final code. An earlier failure is
// kept, since it says more than a log that could not be written.
void FleetRun::onBoxFinished(int index)
{
    // Taking the run out frees its place and makes a repeated finished signal for this index do
    // nothing.
    BoxRun* run = running.take(index).data();
    if (!run)
        return;
    BoxResult& box = boxes[index];
    box.code = run->outcome();
    box.seconds = run->seconds();
    box.transfers = run->transferOutcomes();
    // A failed file was said when it failed.
    if (box.code != ExitCode::Ok && box.code != ExitCode::TransferFailed)
        errorLine(QStringLiteral("rd-exec: %1: %2").arg(box.target, run->failureText()));
    // Before the JSON line, which is built from the box record these steps fill.
    recordOutputs(*run, box);
    if (!settings.outDir.isEmpty()) {
        const QString problem = writeLog(*run, box);
        if (!problem.isEmpty()) {
            errorLine(QStringLiteral("rd-exec: %1: %2").arg(box.target, problem));
            if (box.code == ExitCode::Ok)
                box.code = ExitCode::OutputFailed;
        }
    }
    if (printer && !printer->ok() && box.code == ExitCode::Ok) {
        errorLine(QStringLiteral("rd-exec: ") + tr("standard output could not be written"));
        box.code = ExitCode::OutputFailed;
    }
    if (progress)
        progress->boxFinished(index, box.target, outcomeWord(box.code), box.seconds, box.code != ExitCode::Ok);
    if (settings.json)
        writeJson(box);
    // The run has left the map, so its bytes move to this total; the bar then counts them once and
    // does not drop back.
    finishedBoxesBytes += run->transferredBytes();
    // Not deleted directly, because this code runs inside a signal of that same object.
    run->deleteLater();
    showTransfersInTheBar();
    startBoxes();
}

void FleetRun::onTransferProgress(int index)
{
    const BoxRun* run = running.value(index);
    if (!run)
        return;
    if (progress) {
        showTransfersInTheBar();
        return;
    }
    const FileTransfer* transfer = run->runningFileTransfer();
    // Without a terminal no moving progress is drawn; the outcomes are still printed by
    // onTransferEnded.
    if (!transfer || !transferLine->onTerminal())
        return;
    const TransferJob& job = run->transferOutcomes().at(run->runningTransfer()).job;
    transferLine->show(transferProgressText(job, transfer->bytesDone(), transfer->bytesTotal(), transfer->bytesPerSecond(),
                                            transfer->msLeft(), transferLine->columns()));
}

void FleetRun::showTransfersInTheBar()
{
    if (!progress || settings.transfers.isEmpty())
        return;
    // Finished boxes plus those in flight: 5 MB done and two runs at 2 MB and 1 MB show 8 MB. The
    // rate adds up running boxes only.
    qint64 bytes = finishedBoxesBytes;
    double rate = 0;
    for (const QPointer<BoxRun>& run : qAsConst(running)) {
        if (run) {
            bytes += run->transferredBytes();
            rate += run->transferRate();
        }
    }
    progress->transfersAt(bytes, rate);
}

void FleetRun::onTransferEnded(int index, int transfer)
{
    const BoxRun* run = running.value(index);
    if (!run)
        return;
    const TransferOutcome& outcome = run->transferOutcomes().at(transfer);
    const QString target = boxes.at(index).target;
    switch (outcome.state) {
    // Reported here at once, which is why onBoxFinished stays quiet about TransferFailed.
    case TransferOutcome::State::Failed:
        errorLine(QStringLiteral("rd-exec: %1: %2").arg(target, transferOutcomeText(outcome)));
        break;
    case TransferOutcome::State::Ok:
        if (progress)
            progress->transferDone(index, target, transferOutcomeText(outcome));
        else
            transferLine->message(QStringLiteral("rd-exec: ") + transferOutcomeText(outcome));
        break;
    case TransferOutcome::State::Cancelled:
    case TransferOutcome::State::NotStarted:
        if (transferLine)
            transferLine->clear(); // the stop says why
        break;
    }
    showTransfersInTheBar();
}

void FleetRun::recordOutputs(const BoxRun& run, BoxResult& box)
{
    // One entry for each planned command; those never sent keep their default state.
    box.outputs.resize(settings.plan.commands.size());
    // With five commands, two answered and the third cut short, this is 3: entries 0 and 1 become
    // Answered, 2 CutShort, and 3 and 4 stay untouched.
    const int sent = qMin(run.answeredCount() + (run.commandCutShort() ? 1 : 0), box.outputs.size());
    for (int i = 0; i < sent; ++i) {
        CommandOutcome& outcome = box.outputs[i];
        outcome.state = i < run.answeredCount() ? CommandOutcome::State::Answered : CommandOutcome::State::CutShort;
        const QByteArray output = run.loggedOutput(i, settings.raw);
        // Hash and size cover the text as logged, so the raw setting changes both. Equal hashes
        // are what lets outputs be stored once.
        outcome.sha256 = QCryptographicHash::hash(output, QCryptographicHash::Sha256).toHex();
        outcome.bytes = output.size();
        // Each distinct output is kept once, for the grouping at the end.
        if (settings.gather && outcome.state == CommandOutcome::State::Answered && !distinctOutputs.contains(outcome.sha256))
            distinctOutputs.insert(outcome.sha256, output);
    }
}

void FleetRun::writeJson(const BoxResult& box)
{
    out.write(boxJsonLine(box, settings.plan.commands));
    // Flushed line by line, so a program reading a pipe sees each box as it ends. Devices that are
    // not files are left as they are.
    if (auto* file = qobject_cast<QFileDevice*>(&out))
        file->flush();
}

QString FleetRun::writeLog(const BoxRun& run, BoxResult& box)
{
    const QString path = QDir(settings.outDir).filePath(logFileName(box.target, logNames));
    // Written whole or not at all: a run cut short never leaves half a file behind.
    QSaveFile file(path);
    // Stops at the first step that fails; without a commit, QSaveFile leaves an existing log
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || !run.writeTranscript(file, settings.raw) || !file.commit())
        return tr("log %1 not written: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    // Set only after the commit, so the record never names a log that was not written.
    box.logFile = QDir::toNativeSeparators(path);
    return QString();
}

void FleetRun::errorLine(const QString& text)
{
    // Through whichever line is drawn on standard error, which makes room for it.
    if (progress)
        progress->message(text);
    else
        transferLine->message(text);
}

void FleetRun::end()
{
    // A stop that comes before start() ends the run, and start() then arrives here a second time.
    if (ended)
        return;
    ended = true;
    if (settings.fleet) {
        if (settings.json) {
            // Boxes that ran already wrote their line when they finished.
            for (const BoxResult& box : qAsConst(boxes)) {
                if (!box.ran)
                    writeJson(box); // the boxes the stop kept from running, in the order of the list
            }
        }
        if (settings.gather) {
            out.write(gatheredText(settings.plan.commands, boxes, distinctOutputs));
            if (auto* file = qobject_cast<QFileDevice*>(&out))
                file->flush();
        }
        progress->finish();
        progress->message(summaryText(boxes, stoppedBy).trimmed());
    }
    // Queued, so that the signal comes after the current calls have returned, even when an empty
    // list ends the run inside start().
    QMetaObject::invokeMethod(this, &FleetRun::finished, Qt::QueuedConnection);
}
