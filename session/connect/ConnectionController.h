#pragma once

#include "session/connect/TargetResolver.h"
#include "session/rows/CommandRows.h"
#include "session/transfer/FileTransfer.h"
#include "session/transport/DeviceSession.h"
#include "session/transport/SessionTiming.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class DatagramHub;
class LoginRequest;

// One box, from the target the user names to the end of the connection: sign in (a login
// request of its own) -> activate -> look up the relay -> connection test -> connected, or a
// failure with its reason. It owns the box's datagram session on the process's hub, the rows
// of commands and output, reconnecting (F5) and the wait for a box after "reboot". The console
// shows one per tab through CListModelCmdResult; rd-exec drives one per box. Qt Core only.
class ConnectionController : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle,          // not connected, no attempt
        Connecting,    // an attempt is on its way (step() tells which part)
        Connected,     // the box answers
        NoAnswer,      // connected, but the box stopped answering
        WaitingForBox, // after "reboot", until the box is back or the wait ends
    };
    Q_ENUM(State)
    enum class Step { None, SigningIn, Activating, TestingRelay, TestingDirect };
    Q_ENUM(Step)
    // Why an attempt (or the connection) ended without success.
    enum class Failure {
        None,
        InvalidTarget,    // the target names no box (an all-zero MAC address)
        PortTaken,        // the console's UDP port is held by another program
        CloudUnreachable, // the login request got no answer
        LoginRefused,     // the cloud refused the login; failureDetail() holds its message
        ActivationFailed, // the activation request failed and the box did not answer the test
        BoxSilent,        // the box did not answer the connection test
        Cancelled,        // the user cancelled the attempt
        WaitEnded,        // a rebooted box did not come back within the wait
    };
    Q_ENUM(Failure)

    static constexpr int kRetryAfterMs = 5000; // between the tries while waiting for a rebooted box

    explicit ConnectionController(std::shared_ptr<DatagramHub> hub, QObject* parent = nullptr);
    ~ConnectionController() override;

    // Signs in as `user` and connects the box `target` names (device number, IPv4 or MAC
    // address). The credentials are kept for reconnecting and for the wait after "reboot".
    void connectTo(const QString& user, const QString& password, const QString& target);
    // F5: connects the connected box again; the connection (and the rows) stay until the new
    // attempt connects or ends.
    void reconnect();
    // Cancels the attempt in progress; while waiting for a rebooted box, disconnects.
    void cancel();
    // Forgets the connection and any attempt; the box is not told. The rows stay (the console's
    // form clears its list; they are then kept for a transcript until the next connection).
    void disconnectHost();

    // One command line as the console takes it: trimmed; empty does nothing; "exit" and "quit"
    // disconnect; "reboot" is sent, then the controller waits for the box and reconnects.
    // Returns the command id, 0 when nothing was sent. A line typed once for several boxes
    // (`toSeveral`) is marked so in its row; "exit", "quit" and "reboot" are refused then
    // (returns 0, nothing happens), since each box must be left or rebooted on its own.
    qint32 sendCommand(const QString& line, bool toSeveral = false);
    // Sends `command` to the box as it is, with no local meaning ("exit" goes to the box too).
    qint32 sendCommandAsIs(const QString& command, bool toSeveral = false);
    // A connection test while connected (the connection stays recorded); the answer, or the
    // silence past a first test's wait, arrives as connectionTestFinished().
    void testConnection();

    // Copies a file between this computer and the connected box (FileTransfer), shown as one
    // row that follows its progress and ends with its outcome. One at a time: while it runs,
    // sendCommand() sends nothing but "exit" and "quit". Null when it cannot start (not
    // connected, waiting for the box, another transfer running); transferFinished() follows
    // otherwise, also for a transfer that fails at once.
    FileTransfer* pull(const QString& remotePath, const QString& localPath);
    FileTransfer* push(const QString& localPath, const QString& remotePath);
    void cancelTransfer();
    // The running transfer, else the latest one (until the next starts or the box is left).
    [[nodiscard]] FileTransfer* transfer() const { return currentTransfer.get(); }
    [[nodiscard]] bool isTransferring() const { return currentTransfer && currentTransfer->isRunning(); }

    [[nodiscard]] State state() const;
    [[nodiscard]] Step step() const { return currentStep; }
    [[nodiscard]] bool isConnected() const { return connection.isConnected(); }
    [[nodiscard]] bool isAttemptActive() const { return attemptActive; }
    [[nodiscard]] bool isWaitingForBox() const { return waitingForBox; }
    [[nodiscard]] Failure lastFailure() const { return failure; }
    [[nodiscard]] const QString& failureDetail() const { return failureText; }
    // The target of the latest attempt as named, and prepared (trimmed, a MAC address replaced
    // by its device number): two controllers with the same prepared target reach the same box.
    [[nodiscard]] const QString& target() const { return namedTarget; }
    [[nodiscard]] const QString& preparedTarget() const { return boxKey; }
    [[nodiscard]] QString connectObject() const { return connection.connectObject(); }
    [[nodiscard]] qint64 msSinceLastAnswer() const { return connection.msSinceLastAnswer(); }
    [[nodiscard]] int secondsLeftToWait() const;

    [[nodiscard]] CommandRows& rows() { return commandRows; }
    [[nodiscard]] const CommandRows& rows() const { return commandRows; }
    [[nodiscard]] DeviceSession& session() { return connection; }
    [[nodiscard]] const DeviceSession& session() const { return connection; }
    [[nodiscard]] TargetResolver& resolver() { return targetResolver; }
    [[nodiscard]] DatagramHub& hub() const { return connection.hub(); }

    void setTiming(SessionTiming value);
    [[nodiscard]] SessionTiming timing() const { return connection.timing(); }

    // The text a failure is shown with (the console's own words).
    [[nodiscard]] static QString failureMessage(Failure reason, const QString& detail);

signals:
    void messageTip(QString strText);
    void isConnectedChanged();
    void connectObjectChanged();
    // state() or step() changed.
    void stateChanged();
    // The attempt ended without success (also a reconnect, and a wait for a rebooted box).
    void failed(ConnectionController::Failure reason, QString detail);
    // The login of connectTo() was accepted: the console remembers these credentials.
    void loginAccepted(QString user, QString password);
    // A piece of output, after it joined the rows (`cmdId` as the rows hold it).
    void pieceReceived(QString text, qint32 cmdId);
    void connectionTestFinished(bool answered);
    // A transfer started, moved on, or ended (transfer() tells which); its row has the same text.
    void transferChanged();
    void transferFinished();

private:
    void startLogin();
    void onLoginFinished(LoginRequest* request);
    // The login was accepted: the box is activated and the connection tested.
    void activate(const QString& prepared);
    void onSessionConnectedChanged();
    void onAttemptUnanswered();
    void setStep(Step value);
    void endAttempt(bool connected);
    void fail(Failure reason, const QString& detail = QString());
    void enterWaitForBox();
    void retryForBox();
    void dropLogin();
    FileTransfer* startTransfer(FileTransfer::Direction direction, const QString& remotePath, const QString& localPath);
    void showTransfer();

    DeviceSession connection;
    TargetResolver targetResolver{connection};
    CommandRows commandRows;
    QString user;
    QString password;
    QString namedTarget;
    QString boxKey;
    QPointer<LoginRequest> login;
    bool attemptActive = false;
    bool waitingForBox = false;
    bool probing = false;        // testConnection() is out
    bool activationFailed = false;
    Step currentStep = Step::None;
    Failure failure = Failure::None;
    QString failureText;
    std::unique_ptr<FileTransfer> currentTransfer;
    std::shared_ptr<BoxTools> boxTools = std::make_shared<BoxTools>(); // probed by the first transfer
    int transferRow = -1; // its row in commandRows, -1 once the list was cleared
    QTimer transferRowTick; // the row's rate and time left are redrawn at this pace, not per chunk
    QTimer retryTimer; // the next try while waiting for a rebooted box
    QTimer waitBound;  // the end of that wait
};
