#pragma once

#include "cli/BoxTranscript.h"
#include "cli/ExitCodes.h"
#include "session/SessionTiming.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class CLoginManager;
class DeviceSession;
class TargetResolver;

// What every box of a run gets: the account, the commands and the waits.
struct BoxPlan {
    QString user;
    QString password;
    QStringList commands;
    int quietMs = 1500;
    SessionTiming timing;
};

// One box, start to end, on the event loop: login (naming the box) -> connect as the console
// does (classification, activation, relay lookup, connection test) -> each command in turn ->
// disconnect. A command's output is complete once no piece has come for its quiet time
// (max(--quiet, the command's response interval)); a command that printed nothing by then gets
// a connection test, whose answer means it ran without output and whose silence means the box
// stopped answering. The session and resolver are shared by the boxes of a run (one console
// port), one box at a time; `sentIds` holds the command ids of earlier boxes, whose late pieces
// are dropped.
class BoxRun : public QObject
{
    Q_OBJECT
public:
    BoxRun(DeviceSession& session, TargetResolver& resolver, const BoxPlan& plan, QString target,
           QSet<qint32>& sentIds, QObject* parent = nullptr);
    ~BoxRun() override;

    // The route ("direct" or "relay") and device number (relay route only) a target classifies
    // to, as the console classifies it; false for a target that names no box (all-zero MAC).
    static bool classify(const QString& target, QString* route, QString* deviceNumber);

    void start();
    // Ctrl+C: disconnects now; what was received stays in the transcript.
    void interrupt();

    [[nodiscard]] const QString& target() const { return boxTarget; }
    [[nodiscard]] bool isDone() const { return phase == Phase::Done; }
    [[nodiscard]] ExitCode outcome() const { return result; }
    // Why the box failed, in the console's words where it has them; empty on success.
    [[nodiscard]] QString failureText() const { return failure; }
    [[nodiscard]] double seconds() const { return clock.isValid() ? clock.elapsed() / 1000.0 : 0.0; }
    [[nodiscard]] const BoxTranscript& transcript() const { return rows; }

signals:
    void commandSent(QString command, qint32 cmdId);
    void pieceReceived(QString text, qint32 cmdId);
    void commandDone(qint32 cmdId);
    // Queued: the run has ended (outcome() tells how); the session is disconnected.
    void finished();

private:
    enum class Phase { Idle, LoggingIn, Connecting, AwaitingOutput, Probing, Done };

    void onLoginMessage(const QString& text);
    void onLoggedIn(const QString& account);
    void onConnectedChanged();
    void onAttemptUnanswered();
    void onPiece(const QString& text, qint32 cmdId);
    void onQuiet();
    void onGuard();
    void sendNext();
    void finishCommand();
    void probe();
    void end(ExitCode code, const QString& text);

    DeviceSession& session;
    TargetResolver& resolver;
    BoxPlan plan;
    QString boxTarget;
    QSet<qint32>& earlierIds;
    QSet<qint32> ownIds;
    QString number;
    QString routeName;
    Phase phase = Phase::Idle;
    ExitCode result = ExitCode::Ok;
    QString failure;
    QPointer<CLoginManager> login;
    QList<QMetaObject::Connection> sessionLinks;
    int next = 0;          // index of the next command to send
    qint32 currentId = 0;  // the command awaiting output
    bool relay = false;
    QTimer quietTimer;
    QTimer guardTimer;     // a phase that somehow never ends still ends
    QElapsedTimer clock;
    BoxTranscript rows;
};
