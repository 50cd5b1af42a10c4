#include "sim/BoxAgent.h"

#include "sim/DatagramWire.h"
#include "sim/SandboxLog.h"
#include "util/FlatJson.h"

#include <QJsonObject>
#include <QNetworkDatagram>

BoxAgent::BoxAgent(const BoxConfig& box, const SandboxConfig& shared, QObject* parent)
    : QObject(parent),
      box_(box),
      rebootSeconds_(shared.rebootSeconds),
      pieceBytes_(shared.pieceBytes),
      commands_(BoxIdentity{box.number, box.name, box.mac, box.address}, shared.installSeconds),
      random_(shared.lossSeed ^ box.number.toUInt()),
      active_(box.activeAtStart)
{
    drainTimer_.setInterval(shared.paceMs);
    connect(&drainTimer_, &QTimer::timeout, this, &BoxAgent::drainQueue);
    bootTimer_.setSingleShot(true);
    connect(&bootTimer_, &QTimer::timeout, this, &BoxAgent::bootCompleted);
    muteTimer_.setSingleShot(true);
    connect(&muteTimer_, &QTimer::timeout, this, [this] {
        qCInfo(lcSimBox).noquote() << "box" << box_.number << "answers again";
    });
    connect(&socket_, &QUdpSocket::readyRead, this, &BoxAgent::onReadyRead);
}

bool BoxAgent::bind(const QString& address, quint16 port, QString* error)
{
    // No address sharing: a second sandbox on the same port must fail, not split the traffic.
    if (!socket_.bind(QHostAddress(address), port, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("box %1: cannot bind UDP %2:%3: %4")
                     .arg(box_.number, address)
                     .arg(port)
                     .arg(socket_.errorString());
        return false;
    }
    return true;
}

void BoxAgent::activate(const QString& by)
{
    if (offline_) {
        qCInfo(lcSimBox).noquote() << "box" << box_.number << "is rebooting; activation by" << by << "ignored";
        return;
    }
    if (!active_)
        commands_.log().add(QStringLiteral("remote debugging switched on by ") + by);
    active_ = true;
    qCInfo(lcSimBox).noquote() << "box" << box_.number << "remote debugging on (by" << by + QLatin1Char(')');
}

void BoxAgent::onReadyRead()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        if (!datagram.isValid())
            continue;
        handleDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

bool BoxAgent::lose()
{
    return box_.behaviour.lossPercent > 0 && static_cast<int>(random_.bounded(100)) < box_.behaviour.lossPercent;
}

void BoxAgent::handleDatagram(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort)
{
    if (offline_ || muteTimer_.isActive() || box_.behaviour.silent || datagram.size() < wire::kHeaderBytes)
        return;
    if (lose()) {
        qCDebug(lcSimBox).noquote() << "box" << box_.number << "lost an incoming datagram (loss simulation)";
        return;
    }
    const QByteArray text = wire::unpack(datagram);
    const QJsonObject message = parseFlatJsonObject(text);
    if (message.value(QStringLiteral("query")).toString() != QLatin1String("exec")) {
        qCDebug(lcSimBox).noquote() << "box" << box_.number << "dropped a datagram that is not an exec request";
        return;
    }
    if (!active_) {
        qCInfo(lcSimBox).noquote() << "box" << box_.number << "ignores" << from.toString()
                                   << "because remote debugging is off";
        return;
    }

    Job job;
    job.to = from;
    job.port = fromPort;
    job.header = wire::readHeader(datagram);
    const QString command = message.value(QStringLiteral("cmd")).toString();
    if (command == QLatin1String("connectTest")) {
        qCDebug(lcSimBox).noquote() << "box" << box_.number << "connection test from" << from.toString() << fromPort;
        job.connectOk = true;
        later(box_.behaviour.delayMs, job);
        return;
    }
    if (box_.behaviour.ignoreCommands)
        return;

    job.cmdId = static_cast<qint64>(message.value(QStringLiteral("id")).toDouble());
    qCInfo(lcSimBox).noquote() << "box" << box_.number << "exec" << job.cmdId << command.left(120);
    const BoxCommands::Outcome outcome = commands_.run(command);
    int due = box_.behaviour.delayMs;
    for (size_t i = 0; i < outcome.steps.size(); ++i) {
        due += outcome.steps[i].delayMs;
        Job piece = job;
        piece.remaining = outcome.steps[i].text.toUtf8();
        const bool last = i + 1 == outcome.steps.size();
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
    const quint64 epoch = epoch_;
    QTimer::singleShot(delayMs, this, [this, job, epoch] {
        if (epoch == epoch_)
            enqueue(job);
    });
}

void BoxAgent::enqueue(const Job& job)
{
    if (queue_.size() >= kMaxQueuedJobs) {
        qCWarning(lcSimBox).noquote() << "box" << box_.number << "output queue full; an answer is dropped";
        return;
    }
    queue_.push_back(job);
    if (!drainTimer_.isActive())
        drainTimer_.start();
}

void BoxAgent::drainQueue()
{
    if (queue_.empty()) {
        drainTimer_.stop();
        return;
    }
    Job& job = queue_.front();
    QByteArray datagram;
    if (job.connectOk)
        datagram = wire::pack(wire::connectOkMessage(), job.header);
    else if (job.remaining.isEmpty())
        datagram = wire::pack(wire::resultMessage(QString(), job.cmdId), job.header); // empty output still answers
    else
        datagram = wire::packNextPiece(&job.remaining, job.cmdId, job.header, pieceBytes_);

    if (datagram.isEmpty()) {
        qCWarning(lcSimBox).noquote() << "box" << box_.number << "cannot pack an answer; the rest of it is dropped";
        job.remaining.clear();
    } else {
        send(datagram, job);
    }
    if (job.connectOk || job.remaining.isEmpty()) {
        const bool reboot = job.rebootAfter;
        const int silence = job.silenceAfter;
        queue_.pop_front();
        if (reboot)
            goOffline();
        if (silence > 0) {
            muteTimer_.start(silence * 1000);
            qCInfo(lcSimBox).noquote() << "box" << box_.number << "keeps silent for" << silence << "s on request";
        }
    }
    if (queue_.empty())
        drainTimer_.stop();
}

void BoxAgent::send(const QByteArray& datagram, const Job& job)
{
    if (muteTimer_.isActive())
        return; // pieces of earlier commands that fall due meanwhile are lost, as on a hung box
    if (lose()) {
        qCDebug(lcSimBox).noquote() << "box" << box_.number << "lost an outgoing datagram (loss simulation)";
        return;
    }
    socket_.writeDatagram(datagram, job.to, job.port);
    qCDebug(lcSimBox).noquote() << "box" << box_.number << "sent" << datagram.size() << "bytes to"
                                << job.to.toString() << job.port;
}

void BoxAgent::goOffline()
{
    ++epoch_;
    queue_.clear();
    drainTimer_.stop();
    active_ = false;
    offline_ = true;
    bootTimer_.start(rebootSeconds_ * 1000);
    qCInfo(lcSimBox).noquote() << "box" << box_.number << "reboots; silent for" << rebootSeconds_ << "s";
}

void BoxAgent::bootCompleted()
{
    offline_ = false;
    commands_.rebooted();
    qCInfo(lcSimBox).noquote() << "box" << box_.number << "is back; remote debugging is off until switched on";
}
