/*
 * Plays a box's debug agent on a UDP socket, including its delays, losses, hangs and reboots. A
 * datagram is first checked against the box's quiet states, then passes the incoming faults to
 * takeRequest, which runs the command at once and schedules its answers. These wait in one queue
 * that a timer empties a datagram at a time, while stream output skips the queue; both leave
 * through send, the outgoing faults and transmit. A reboot raises an epoch number, by which
 * delayed answers recognise that they are out of date.
 */
#include "sim/BoxAgent.h"

#include "sim/DatagramWire.h"
#include "sim/SandboxLog.h"
#include "util/FlatJson.h"

#include <QJsonObject>
#include <QNetworkDatagram>

namespace {

DatagramFaults::Shares faultShares(const BoxBehaviour& behaviour)
{
    return {behaviour.lossPercent, behaviour.duplicatePercent, behaviour.reorderPercent};
}

// A command as one log line: a line break in it would start a line of its own.
QString oneLine(const QString& command)
{
    // The cut comes before the replacement, so 120 line breaks still log as 240 characters.
    return command.left(120).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace

// Both fault objects take a pointer to `random`, so it must stay declared before them in the
// class. The seed is mixed with the box number so that boxes sharing one lossSeed draw
// differently: seed 5 and box 3 give 6. A number that does not read as unsigned counts as 0 and
// leaves the seed as it is.
BoxAgent::BoxAgent(const BoxConfig& box, const SandboxConfig& shared, QObject* parent)
    : QObject(parent),
      boxConfig(box),
      rebootSeconds(shared.rebootSeconds),
      pieceBytes(shared.pieceBytes),
      answerHeader(shared.answerHeader),
      commands(BoxIdentity{box.number, box.name, box.mac, box.address}, shared.installSeconds, box.profile),
      random(shared.lossSeed ^ box.number.toUInt()),
      incoming(box.number, QStringLiteral("incoming"), faultShares(box.behaviour), &random),
      outgoing(box.number, QStringLiteral("outgoing"), faultShares(box.behaviour), &random),
      active(box.activeAtStart)
{
    drainTimer.setInterval(shared.paceMs);
    connect(&drainTimer, &QTimer::timeout, this, &BoxAgent::drainQueue);
    bootTimer.setSingleShot(true);
    connect(&bootTimer, &QTimer::timeout, this, &BoxAgent::bootCompleted);
    // The running timer is itself the state of silence: handleDatagram and send ask isActive(),
    // and the timeout only has to log.
    muteTimer.setSingleShot(true);
    connect(&muteTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "answers again";
    });
    connect(&socket, &QUdpSocket::readyRead, this, &BoxAgent::onReadyRead);
}

// `error` is written only on failure and must not be null then.
bool BoxAgent::bind(const QString& address, quint16 port, QString* error)
{
    // No address sharing: a second sandbox on the same port must fail, not split the traffic.
    if (!socket.bind(QHostAddress(address), port, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("box %1: cannot bind UDP %2:%3: %4")
                     .arg(boxConfig.number, address)
                     .arg(port)
                     .arg(socket.errorString());
        return false;
    }
    return true;
}

void BoxAgent::activate(const QString& by)
{
    // The request is not remembered: the box comes back with debugging off and needs another
    // activate().
    if (offline) {
        qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "is rebooting; activation by" << by << "ignored";
        return;
    }
    if (hung) {
        // Switched on again: a hung box came back to life (as after a restart by hand).
        hung = false;
        // The count starts afresh, so the box sends another full hangAfterPieces answers before it
        // hangs again.
        commandPiecesSent = 0;
        qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "answers again";
    }
    // Only a change from off to on enters the box's log; repeated activation adds nothing there.
    if (!active)
        commands.log().add(QStringLiteral("remote debugging switched on by ") + by);
    active = true;
    qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "remote debugging on (by" << by + QLatin1Char(')');
}

void BoxAgent::onReadyRead()
{
    // Reads until nothing is pending, because QUdpSocket does not signal readyRead again while an
    // earlier datagram is left unread.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (!datagram.isValid())
            continue;
        handleDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void BoxAgent::handleDatagram(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort)
{
    // Why the box answers nothing now. Each drop is logged, so that a test sees the box decide.
    QString quietBecause;
    if (offline)
        quietBecause = QStringLiteral("it reboots");
    else if (hung)
        quietBecause = QStringLiteral("it hung");
    else if (muteTimer.isActive())
        quietBecause = QStringLiteral("it keeps silent on request");
    else if (boxConfig.behaviour.silent)
        quietBecause = QStringLiteral("it is silent");
    if (!quietBecause.isEmpty()) {
        qCDebug(lcSimBox).noquote() << "box" << boxConfig.number << "dropped a datagram from" << from.toString()
                                    << fromPort << '(' + quietBecause + ')';
        return;
    }
    // Shorter than a header, so there would be none to echo in the answer.
    if (datagram.size() < wire::kHeaderBytes)
        return;
    // The lambda holds copies, so it does not depend on this call's arguments if it runs later.
    // The quiet states are checked on arrival only; takeRequest looks at `active` alone, which a
    // reboot clears. The copy flag is ignored, so a duplicated request is handled like any other.
    incoming.pass([this, datagram, from, fromPort](bool) { takeRequest(datagram, from, fromPort); });
}

void BoxAgent::takeRequest(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort)
{
    const QByteArray text = wire::unpack(datagram);
    const QJsonObject message = parseFlatJsonObject(text);
    if (message.value(QStringLiteral("query")).toString() != QLatin1String("exec")) {
        qCDebug(lcSimBox).noquote() << "box" << boxConfig.number << "dropped a datagram that is not an exec request";
        return;
    }
    if (!active) {
        qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "ignores" << from.toString()
                                   << "because remote debugging is off";
        return;
    }

    Job job;
    job.to = from;
    job.port = fromPort;
    job.header = answerHeader ? *answerHeader : wire::readHeader(datagram);
    const QString command = message.value(QStringLiteral("cmd")).toString();
    if (command == QLatin1String("connectTest")) {
        qCDebug(lcSimBox).noquote() << "box" << boxConfig.number << "connection test from" << from.toString() << fromPort;
        job.connectOk = true;
        // A connection test uses the same queue as command output and so waits behind answers
        // already in it.
        later(boxConfig.behaviour.delayMs, job);
        return;
    }
    job.cmdId = static_cast<qint64>(message.value(QStringLiteral("id")).toDouble());
    // Tested after connectTest, so a box that ignores commands still accepts connections.
    if (boxConfig.behaviour.ignoreCommands) {
        qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "ignores exec" << job.cmdId << "(it ignores commands)";
        return;
    }
    qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "exec" << job.cmdId << oneLine(command);
    // The command takes effect now; only its answers are delayed.
    const BoxCommands::Outcome outcome = commands.run(command);
    if (outcome.stream) {
        const StreamRequest request = *outcome.stream;
        // The epoch is remembered so that a stream due after a reboot does not start.
        const quint64 epoch = rebootEpoch;
        QTimer::singleShot(qMax(0, boxConfig.behaviour.delayMs), this, [this, job, request, epoch] {
            if (epoch == rebootEpoch)
                startStream(job, request);
        });
    }
    int due = boxConfig.behaviour.delayMs;
    for (size_t i = 0; i < outcome.steps.size(); ++i) {
        // Step delays add up: with delayMs 100 and steps of 0, 500 and 200 ms, the pieces are due
        // at 100, 600 and 800 ms.
        due += outcome.steps[i].delayMs;
        Job piece = job;
        piece.remaining = outcome.steps[i].text.toUtf8();
        const bool last = i + 1 == outcome.steps.size();
        // Reboot and silence ride on the last step, so that the earlier output leaves first. An
        // outcome therefore needs at least one step for either to happen.
        piece.rebootAfter = outcome.reboot && last;
        piece.silenceAfter = last ? outcome.silenceSeconds : 0;
        later(due, piece);
    }
}

void BoxAgent::later(int delayMs, const Job& job)
{
    if (delayMs <= 0) {
        enqueue(job);
        return;
    }
    // A job scheduled in epoch 3 finds epoch 4 after a reboot and is dropped; without this, the
    // restarted box would answer commands from before it went down.
    const quint64 epoch = rebootEpoch;
    QTimer::singleShot(delayMs, this, [this, job, epoch] {
        if (epoch == rebootEpoch)
            enqueue(job);
    });
}

void BoxAgent::startStream(const Job& job, const StreamRequest& request)
{
    qCInfo(lcSimBox).noquote() << QStringLiteral("box %1 streams %2 bytes at %3 bytes/s in pieces of %4 bytes")
                                      .arg(boxConfig.number)
                                      .arg(request.bytes)
                                      .arg(request.bytesPerSecond)
                                      .arg(request.pieceBytes);
    // The callback keeps its own copy of `job` for the address, header and command id, since it is
    // called after this method's argument may be gone. Stream pieces count towards hangAfterPieces
    // like other command answers, but not towards the queue limit.
    streamSender.start(request, [this, job](const QByteArray& piece) {
        // Latin-1 turns each byte into one character, so no byte value can be invalid text.
        const QByteArray datagram = wire::pack(wire::resultMessage(QString::fromLatin1(piece), job.cmdId), job.header);
        if (datagram.isEmpty() || wire::streamBytes(datagram) > wire::maxStreamBytes()
            || datagram.size() > wire::kMaxDatagramBytes) {
            qCWarning(lcSimBox).noquote() << "box" << boxConfig.number << "cannot pack a piece of the stream; it ends here";
            streamSender.stop();
            return;
        }
        send(datagram, job);
    });
}

void BoxAgent::enqueue(const Job& job)
{
    // The limit counts jobs, not datagrams, and it is the new job that is dropped; those already
    // waiting keep their place.
    if (queue.size() >= kMaxQueuedJobs) {
        qCWarning(lcSimBox).noquote() << "box" << boxConfig.number << "output queue full; an answer is dropped";
        return;
    }
    queue.push_back(job);
    // Starting a running QTimer again would restart its interval, and a steady flow of new jobs
    // could then hold back the output.
    if (!drainTimer.isActive())
        drainTimer.start();
}

// Sends at most one datagram per tick. A long answer stays at the front until `remaining` is
// empty, so the pieces of two queued answers do not mix.
void BoxAgent::drainQueue()
{
    if (queue.empty()) {
        drainTimer.stop();
        return;
    }
    Job& job = queue.front();
    QByteArray datagram;
    if (job.connectOk)
        datagram = wire::pack(wire::connectOkMessage(), job.header);
    else if (job.remaining.isEmpty())
        datagram = wire::pack(wire::resultMessage(QString(), job.cmdId), job.header); // empty output still answers
    else
        datagram = wire::packNextPiece(&job.remaining, job.cmdId, job.header, pieceBytes);

    if (datagram.isEmpty()) {
        qCWarning(lcSimBox).noquote() << "box" << boxConfig.number << "cannot pack an answer; the rest of it is dropped";
        // Clearing the rest makes the job count as finished below. Otherwise it would stay at the
        // front and block the queue; its reboot or silence still takes place.
        job.remaining.clear();
    } else {
        send(datagram, job);
    }
    if (job.connectOk || job.remaining.isEmpty()) {
        // Copied out because pop_front destroys the job that `job` refers to. The pop must also
        // come before goOffline, which clears the queue: popping an empty deque is undefined.
        const bool reboot = job.rebootAfter;
        const int silence = job.silenceAfter;
        queue.pop_front();
        if (reboot)
            goOffline();
        if (silence > 0) {
            // Starts only after the job's last datagram was handed to send, which would otherwise
            // drop it. If a silence is already running, the count begins again from the new value.
            muteTimer.start(silence * 1000);
            qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "keeps silent for" << silence << "s on request";
        }
    }
    if (queue.empty())
        drainTimer.stop();
}

QString BoxAgent::answerKind(const Job& job)
{
    // Which answer a datagram carries, so that a test can tell the pieces of its commands apart.
    return job.connectOk ? QStringLiteral("(connectOk)") : QStringLiteral("(command %1)").arg(job.cmdId);
}

void BoxAgent::send(const QByteArray& datagram, const Job& job)
{
    // Hung and silent boxes lose answers here rather than at the queue, which goes on draining, so
    // nothing is saved up for later.
    if (hung) {
        qCDebug(lcSimBox).noquote() << "box" << boxConfig.number << "hung: nothing sent to" << job.to.toString() << job.port
                                    << answerKind(job);
        return;
    }
    if (muteTimer.isActive()) {
        // Pieces of earlier commands that fall due meanwhile are lost, as on a hung box.
        qCDebug(lcSimBox).noquote() << "box" << boxConfig.number << "keeps silent: nothing sent to" << job.to.toString()
                                    << job.port << answerKind(job);
        return;
    }
    outgoing.pass([this, datagram, job](bool copy) { transmit(datagram, job, copy); });
}

void BoxAgent::transmit(const QByteArray& datagram, const Job& job, bool copy)
{
    // The result is not checked: a failed write looks like a lost datagram to the receiver.
    socket.writeDatagram(datagram, job.to, job.port);
    qCDebug(lcSimBox).noquote() << "box" << boxConfig.number << "sent" << datagram.size() << "bytes to"
                                << job.to.toString() << job.port << answerKind(job);
    // A box that hangs in the middle of its work: the answers so far went out, then nothing.
    if (!copy && !job.connectOk && boxConfig.behaviour.hangAfterPieces > 0 && ++commandPiecesSent >= boxConfig.behaviour.hangAfterPieces) {
        // Only first copies of command answers are counted, not connection replies. With
        // hangAfterPieces 3, the third answer still goes out and then sets this flag, which stays
        // until activate().
        hung = true;
        qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "hangs after" << commandPiecesSent << "answers";
    }
}

void BoxAgent::goOffline()
{
    // Raised first and kept for good: it disowns the single-shot timers of later() and of delayed
    // streams, which are not stopped one by one. Queue and stream are emptied directly.
    ++rebootEpoch;
    commands.poweredOff();
    queue.clear();
    streamSender.stop();
    drainTimer.stop();
    active = false;
    offline = true;
    // handleDatagram drops what arrives until this timer ends in bootCompleted.
    bootTimer.start(rebootSeconds * 1000);
    qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "reboots; silent for" << rebootSeconds << "s";
}

void BoxAgent::bootCompleted()
{
    // `active` stays false, so requests reach takeRequest again but are ignored there until
    // activate() is called.
    offline = false;
    commands.rebooted();
    qCInfo(lcSimBox).noquote() << "box" << boxConfig.number << "is back; remote debugging is off until switched on";
}
