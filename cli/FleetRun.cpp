#include "cli/FleetRun.h"

#include "cli/OutputPrinter.h"
#include "cli/ProgressLine.h"
#include "cli/TargetList.h"

#include <QDir>
#include <QFileDevice>
#include <QSaveFile>

FleetRun::FleetRun(std::shared_ptr<DatagramHub> hub, Settings runSettings, QIODevice& standardOutput,
                   std::FILE* standardError, QObject* parent)
    : QObject(parent), datagrams(std::move(hub)), settings(std::move(runSettings)), out(standardOutput),
      err(standardError)
{
    for (const QString& target : qAsConst(settings.targets)) {
        BoxResult box;
        box.target = target;
        BoxRun::classify(target, &box.route, &box.deviceNumber);
        boxes << box;
    }
    if (!settings.fleet)
        printer = std::make_unique<OutputPrinter>(out, settings.echo, settings.raw);
    else
        progress = new ProgressLine(err, settings.progressOnTerminal, boxes.size(), this);
}

FleetRun::~FleetRun() = default;

void FleetRun::start()
{
    startBox();
}

void FleetRun::interrupt(ExitCode stop)
{
    if (isStop(stoppedBy) || ended)
        return;
    stoppedBy = stop;
    if (current)
        current->interrupt(stop); // its end comes back through onBoxFinished
    else
        end();
}

ExitCode FleetRun::exitCode() const
{
    QVector<ExitCode> codes;
    for (const BoxResult& box : boxes) {
        if (box.ran)
            codes << box.code;
    }
    return fleetExitCode(codes, stoppedBy);
}

void FleetRun::startBox()
{
    if (isStop(stoppedBy) || index >= boxes.size()) {
        end();
        return;
    }
    BoxResult& box = boxes[index];
    box.ran = true;
    if (progress)
        progress->boxStarted(index, box.target);
    auto* run = new BoxRun(datagrams, settings.plan, box.target, this);
    current = run;
    connect(run, &BoxRun::finished, this, &FleetRun::onBoxFinished);
    if (printer) {
        connect(run, &BoxRun::commandSent, this, [this](const QString& command, qint32 id) { printer->commandSent(command, id); });
        connect(run, &BoxRun::pieceReceived, this, [this](const QString& text, qint32 id) { printer->piece(text, id); });
        connect(run, &BoxRun::commandDone, this, [this](qint32 id) { printer->commandDone(id); });
    }
    run->start();
}

void FleetRun::onBoxFinished()
{
    BoxRun* run = current.data();
    if (!run)
        return;
    current.clear();
    BoxResult& box = boxes[index];
    box.code = run->outcome();
    box.seconds = run->seconds();
    if (box.code != ExitCode::Ok)
        errorLine(QStringLiteral("rd-exec: %1: %2").arg(box.target, run->failureText()));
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
        progress->boxFinished(index, box.target, outcomeWord(box.code), box.seconds);
    if (settings.json) {
        out.write(boxJsonLine(box));
        if (auto* file = qobject_cast<QFileDevice*>(&out))
            file->flush();
    }
    run->deleteLater();
    ++index;
    startBox();
}

QString FleetRun::writeLog(const BoxRun& run, BoxResult& box)
{
    const QString path = QDir(settings.outDir).filePath(logFileName(box.target, logNames));
    // Written whole or not at all: a run cut short never leaves half a file behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !run.writeTranscript(file, settings.raw) || !file.commit())
        return tr("log %1 not written: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    box.logFile = QDir::toNativeSeparators(path);
    return QString();
}

void FleetRun::errorLine(const QString& text)
{
    if (progress) {
        progress->message(text);
        return;
    }
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), err);
    std::fflush(err);
}

void FleetRun::end()
{
    if (ended)
        return;
    ended = true;
    if (settings.fleet) {
        if (settings.json) {
            for (int i = index; i < boxes.size(); ++i)
                out.write(boxJsonLine(boxes.at(i))); // the boxes the stop kept from running
            if (auto* file = qobject_cast<QFileDevice*>(&out))
                file->flush();
        }
        progress->finish();
        progress->message(summaryText(boxes, stoppedBy).trimmed());
    }
    QMetaObject::invokeMethod(this, &FleetRun::finished, Qt::QueuedConnection);
}
