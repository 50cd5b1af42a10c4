#pragma once

#include "cli/BoxResult.h"
#include "cli/ExitCodes.h"
#include "session/connect/ConnectionController.h"
#include "session/transport/SessionTiming.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

class CloudSlots;
class DatagramHub;

// What every box of a run gets: the account, the commands and the waits.
struct BoxPlan {
    QString user;
    QString password;
    QStringList commands;
    int quietMs = 1500;
    SessionTiming timing;
};

// One box, start to end, on the event loop: a connection controller signs in, activates and
// connects exactly as the console does; then its files, one after the other (a file that fails
// does not keep the next from being copied, but a box that no longer answers the connection
// test afterwards ends there); then, if every file was copied, each command in turn; then
// disconnect. What is
// rd-exec's own: a command's output is complete once no piece has come for its quiet time
// (max(--settle, the command's response interval)); a command that printed nothing by then gets
// a connection test, whose answer means it ran without output and whose silence means the box
// stopped answering. Every box has its own controller on the run's one hub (the console port).
class BoxRun : public QObject
{
    Q_OBJECT
public:
    BoxRun(std::shared_ptr<DatagramHub> hub, const BoxPlan& plan, QString target, QObject* parent = nullptr);
    ~BoxRun() override;

    // The route ("direct" or "relay") and device number (relay route only) a target classifies
    // to, as the console classifies it; false for a target that names no box (all-zero MAC).
    static bool classify(const QString& target, QString* route, QString* deviceNumber);

    // Boxes of a fleet share the cloud's connections: the box signs in once `gate` lets it.
    void setCloudSlots(CloudSlots* gate) { cloudSlots = gate; }
    // The files to copy once connected, before the commands (before start()).
    void setTransfers(const QVector<TransferJob>& jobs);
    void start();
    // Ctrl+C: disconnects now; what was received stays in the transcript.
    void interrupt(ExitCode stop);

    [[nodiscard]] const QString& target() const { return boxTarget; }
    [[nodiscard]] bool isDone() const { return phase == Phase::Done; }
    [[nodiscard]] ExitCode outcome() const { return result; }
    // Why the box failed, in the console's words where it has them; empty on success.
    [[nodiscard]] QString failureText() const { return failure; }
    [[nodiscard]] double seconds() const { return clock.isValid() ? clock.elapsed() / 1000.0 : 0.0; }
    // How far the commands got: the first answeredCount() were answered in full; when
    // commandCutShort(), the next one was sent and the box ended before its output was complete.
    [[nodiscard]] int answeredCount() const { return answeredCommands; }
    [[nodiscard]] bool commandCutShort() const { return cutShort; }
    // Command `index`'s output (index < answeredCount(), or the one cut short) as the log holds it.
    [[nodiscard]] QByteArray loggedOutput(int index, bool raw) const
    {
        return index < sentIds.size() ? control.rows().loggedOutputOf(sentIds.at(index), raw) : QByteArray();
    }
    // Each file's outcome so far, in the order given.
    [[nodiscard]] const QVector<TransferOutcome>& transferOutcomes() const { return transfers; }
    // The running transfer's place in transferOutcomes(); -1 when none runs.
    [[nodiscard]] int runningTransfer() const { return phase == Phase::Transferring ? currentTransfer : -1; }
    // Bytes of files copied so far (the running one's included), and the running one's rate.
    [[nodiscard]] qint64 transferredBytes() const;
    [[nodiscard]] double transferRate() const;
    // The running transfer, while one runs (its bytes, total, rate and time left).
    [[nodiscard]] const FileTransfer* runningFileTransfer() const;
    // Writes what the box said in the console's transcript format; a debug-log page as the
    // console shows it, or as received when `raw`.
    bool writeTranscript(QIODevice& out, bool raw) const { return control.rows().writeTranscript(out, raw); }

signals:
    void commandSent(QString command, qint32 cmdId);
    void pieceReceived(QString text, qint32 cmdId);
    void commandDone(qint32 cmdId);
    // The running transfer moved on (a few times a second at most).
    void transferProgress();
    // Transfer `index` of transferOutcomes() ended (done, failed or cancelled).
    void transferEnded(int index);
    // Queued: the run has ended (outcome() tells how); the connection is closed.
    void finished();

private:
    // Between: connected, one step over and the next not yet begun.
    enum class Phase { Idle, Connecting, Between, Transferring, CheckingBox, AwaitingOutput, Probing, Done };

    void beginConnecting();
    void releaseCloudSlot();
    void onFailed(ConnectionController::Failure reason, const QString& detail);
    void onConnectedChanged();
    void onPiece(const QString& text, qint32 cmdId);
    void onTestFinished(bool answered);
    void onQuiet();
    void onGuard();
    void startNextTransfer();
    void onTransferFinished();
    void recordTransfer(int index, const FileTransfer& transfer);
    void sendNext();
    void finishCommand();
    void end(ExitCode code, const QString& text);

    ConnectionController control;
    BoxPlan plan;
    QString boxTarget;
    bool relay = false;
    Phase phase = Phase::Idle;
    ExitCode result = ExitCode::Ok;
    QString failure;
    int next = 0;          // index of the next command to send
    qint32 currentId = 0;  // the command awaiting output
    QVector<qint32> sentIds; // of each command sent, in order
    int answeredCommands = 0;
    bool cutShort = false;
    QVector<TransferOutcome> transfers;
    int currentTransfer = -1; // in `transfers`
    int nextTransfer = 0;
    QTimer quietTimer;
    QTimer guardTimer;     // a phase that somehow never ends still ends
    QElapsedTimer clock;
    CloudSlots* cloudSlots = nullptr;
    bool holdsCloudSlot = false;
};
