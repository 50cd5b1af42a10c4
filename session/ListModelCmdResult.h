#pragma once

#include "session/connect/ConnectionController.h"
#include "session/history/CommandHistory.h"
#include "session/history/CommandRecall.h"
#include "session/log/SessionLogRecorder.h"
#include "session/rows/CmdResultItem.h"
#include "session/rows/RowOrder.h"
#include "session/TransferPaths.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVector>

#include <functional>
#include <memory>

class QHostAddress;
class QIODevice;
class QUrl;

// The list of commands sent to the box and the results it sent back (newest as model row 0), and
// the QML face of one connection: a thin view of a ConnectionController (sign-in, activation,
// datagram session on the process's one console port, rows, reconnect, the wait after
// "reboot"). QML creates one instance per tab and uses it as the model of that tab's list.
class CListModelCmdResult : public QAbstractListModel
{
    Q_OBJECT
    // True while a box (or the relay for it) has answered and the session is up.
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    // The connected device number, or the box's address on the direct route.
    Q_PROPERTY(QString connectObject READ connectObject NOTIFY connectObjectChanged)
    // Why the console's UDP port could not be bound (another console holds it); empty when bound.
    Q_PROPERTY(QString udpBindError READ udpBindError CONSTANT)
    // The UDP port the console listens on (0 when it could not be bound) and the one it wanted.
    Q_PROPERTY(int udpPort READ udpPortWanted CONSTANT)
    // What the console says when its UDP port is held by another program; empty when bound.
    Q_PROPERTY(QString portTakenMessage READ portTakenMessage CONSTANT)
    // How many command-line runs (rd-exec) borrow the console's port now.
    Q_PROPERTY(int lentRuns READ lentRuns NOTIFY lentRunsChanged)
    // "idle", "connecting", "connected", "noAnswer" (connected, but the box has stopped
    // answering) or "waitingForBox" (after "reboot", until the box is back or the wait ends).
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged)
    // The step of the attempt in progress: "signingIn", "activating", "testingRelay",
    // "testingDirect", or empty.
    Q_PROPERTY(QString connectStep READ connectStep NOTIFY connectionStateChanged)
    // The device number of the connection on the relay route, empty on the direct route.
    Q_PROPERTY(QString connectedNumber READ connectedNumber NOTIFY connectObjectChanged)
    // The target of the latest attempt as the user named it, and as a login prepares it
    // (trimmed, a MAC address replaced by its device number): the key of "already open".
    Q_PROPERTY(QString target READ target NOTIFY connectionStateChanged)
    Q_PROPERTY(QString preparedTarget READ preparedTarget NOTIFY connectionStateChanged)
    // Why the latest attempt failed: "", "invalidTarget", "portTaken", "cloudUnreachable",
    // "loginRefused", "activationFailed", "boxSilent", "cancelled" or "waitEnded".
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY connectionStateChanged)
    // True while there is a transcript to save: the list's rows, or after a disconnect emptied
    // the list, the rows of the session that ended (kept until the next connection is made).
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY transcriptChanged)
    // True while a file transfer runs: the command line waits for it.
    Q_PROPERTY(bool transferRunning READ transferRunning NOTIFY transferRunningChanged)
    // The running transfer in a few words ("正在拉取 a.log（40%）"), empty when none runs.
    Q_PROPERTY(QString transferStatus READ transferStatus NOTIFY transferChanged)
    // The commands kept between runs, which every tab shares: each command sent is kept there,
    // and Up walks on into them past the session's oldest. Null: the session alone.
    Q_PROPERTY(CommandHistory* history READ history WRITE setHistory NOTIFY historyChanged)
    // The box's well-known directories for "cd" ("<exe>", "<config>", ...), in the order Tab
    // cycles through them on the command line.
    Q_PROPERTY(QStringList directoryShortcuts READ directoryShortcuts CONSTANT)
    // The command line a new connection offers: the box's debug-log page.
    Q_PROPERTY(QString offeredCommand READ offeredCommand CONSTANT)
public:
    enum Roles {
        CmdOrResultRole = Qt::UserRole, // "cmdOrResult": "cmd" or "result"
        ContentRole,                    // "content": the text, a debug-log page rendered
        TimeRole,                       // "time": "hh:mm:ss" of the row's creation
        DebugLogRole,                   // "isDebugLog": a result row shown as a rendered debug-log page
        SentToSeveralRole,              // "sentToSeveral": a command row typed once for several boxes
    };

    explicit CListModelCmdResult(QObject* parent = nullptr);
    ~CListModelCmdResult() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool isConnected() const { return control.isConnected(); }
    [[nodiscard]] QString connectObject() const { return control.connectObject(); }
    [[nodiscard]] QString udpBindError() const;
    [[nodiscard]] int udpPortWanted() const;
    [[nodiscard]] QString portTakenMessage() const;
    [[nodiscard]] int lentRuns() const;
    [[nodiscard]] QString connectionState() const;
    [[nodiscard]] QString connectStep() const;
    [[nodiscard]] QString connectedNumber() const { return control.session().targetState().connectedNumber; }
    [[nodiscard]] QString target() const { return control.target(); }
    [[nodiscard]] QString preparedTarget() const { return control.preparedTarget(); }
    [[nodiscard]] QString failureReason() const;
    [[nodiscard]] static QStringList directoryShortcuts();
    [[nodiscard]] static QString offeredCommand();
    // The UDP port the session is bound to (0 when the bind failed); for tests that bind port 0.
    [[nodiscard]] quint16 udpLocalPort() const;

    // The connection behind the list, for C++ callers (tests, diagnostics); QML uses the members below.
    [[nodiscard]] ConnectionController& controller() { return control; }
    [[nodiscard]] DeviceSession& deviceSession() { return control.session(); }
    [[nodiscard]] TargetResolver& targetResolver() { return control.resolver(); }

    // What openLogFolder() hands the folder's URL to: QDesktopServices::openUrl until a test
    // puts something else in its place (no file manager opens then). Returns false on failure.
    static void setFolderOpener(std::function<bool(const QUrl&)> opener);
    // This tab's session log (docs/session-logs.md).
    [[nodiscard]] SessionLogRecorder& sessionLog() { return logRecorder; }

    // Adds a command row as the new model row 0.
    void insertCommandRow(const QString& text, qint32 id);
    // Appends a piece of output to the result row of its command id, or opens a new one.
    void addResultText(const QString& text, qint32 id);
    // Takes one datagram that reached the console's port from `sender` (the hub routes it; the
    // sender's port defaults to the box's debug port).
    void receiveDatagram(const QByteArray& datagram, const QHostAddress& sender, int senderPort = -1);

    // The text of model row `row` as received (a debug-log page unrendered); null out of range.
    [[nodiscard]] QString rowText(int row) const
    {
        return row >= 0 && row < rowCount() ? itemAtModelRow(row).content() : QString();
    }
    // Model row `row` itself, or null out of range; for the result view, which reads the text
    // where it lives.
    [[nodiscard]] const CmdResultItem* rowItem(int row) const
    {
        return row >= 0 && row < rowCount() ? &itemAtModelRow(row) : nullptr;
    }

    [[nodiscard]] bool hasTranscript() const { return control.rows().hasTranscript(); }
    [[nodiscard]] CommandHistory* history() const { return recall.keptHistory(); }
    void setHistory(CommandHistory* history);
    // As last announced by transferRunningChanged() (the end of a transfer is announced once
    // its row holds the outcome).
    [[nodiscard]] bool transferRunning() const { return wasTransferring; }
    [[nodiscard]] QString transferStatus() const;
    // The model row of the running transfer's row, -1 when none runs or the list lost its row;
    // and how far it got, 0 to 1 (-1 while its size is unknown).
    [[nodiscard]] int runningTransferRow() const;
    [[nodiscard]] double transferFraction() const;
    // Writes the transcript (the list, or the ended session's rows) oldest first, the output's
    // SGR sequences taken out with `withoutSgr`; false when the device refuses a write.
    bool writeTranscript(QIODevice& out, bool withoutSgr = false) const;

    // Read-only view of the session state, for diagnostics and tests.
    struct SessionState {
        QString connectedNumber;
        QString connectedAddress;
        QString pendingAddress;
        QString pendingNumber;
        int timeoutCount = 0;
        int idleTicks = 0;
        int historyCursor = -1;
        bool responseTimerActive = false;
        int responseTimerInterval = 0;
        bool keepAliveTimerActive = false;
    };
    [[nodiscard]] SessionState sessionState() const;

signals:
    void lentRunsChanged();
    void messageTip(QString strText);
    void isConnectedChanged();
    void connectObjectChanged();
    void connectionStateChanged();
    void transcriptChanged();
    // The tab's own login (connectTo) was accepted: the window remembers these credentials.
    void loginAccepted(QString strUser, QString strPassword);
    void transferRunningChanged();
    // A transfer started, moved on or ended.
    void transferChanged();
    void historyChanged();

public:
    // Removes every row; the history cursor is left as it is.
    Q_INVOKABLE void clearAll();
    // Puts a row's raw text on the clipboard; ignores an index out of range.
    Q_INVOKABLE void copyItem(int index);
    // Signs in as strUser (a login of this list's own) and connects the box strTarget names.
    Q_INVOKABLE void connectTo(QString strUser, QString strPassword, QString strTarget);
    // F5 with this list's own login: connects the connected box again, keeping the list.
    Q_INVOKABLE void reconnect();
    // Forgets the connection and any pending attempt; the box is not told.
    Q_INVOKABLE void disconnectHost();
    // Sends one command line; "exit" and "quit" disconnect, "reboot" waits for the box.
    Q_INVOKABLE void sendCommand(QString strCommand);
    // Sends one command line typed once for several boxes (its row is marked so). Returns
    // false, sending nothing, for "exit", "quit" and "reboot", and when nothing could be sent
    // (not connected, an empty line, the wait for a rebooted box).
    Q_INVOKABLE bool sendCommandToSeveral(QString strCommand);
    // True for the command lines that only make sense for one box ("exit", "quit", "reboot").
    Q_INVOKABLE bool isSingleBoxCommand(QString strCommand) const;
    // A target as a login prepares it (trimmed, a MAC address replaced by its device number):
    // two lists whose preparedTarget is the same reach the same box.
    Q_INVOKABLE QString prepareTarget(QString strTarget) const;
    // The next older command: of the session, then of the kept history; the empty text at the
    // end. `onLine` is the text on the command line, which the kept part does not offer again.
    Q_INVOKABLE QString previousCmd(const QString& onLine = QString());
    // The next newer command, back out of the kept history into the session's; the empty text
    // past the newest.
    Q_INVOKABLE QString nextCmd(const QString& onLine = QString());
    // Saves the transcript to a file (a path or a file URL), replacing it whole; the output as
    // received, or without its SGR sequences (colours) with `withoutSgr`. Returns the empty
    // text on success, else what went wrong in the user's words.
    Q_INVOKABLE QString saveTranscript(const QString& pathOrUrl, bool withoutSgr = false);
    // The path a save proposes for a session with `target`: the folder of the last save (else
    // the documents folder), and the target with the current time as the file name.
    Q_INVOKABLE QString transcriptPath(const QString& target) const;
    // A path, or a file URL as a file dialog or a drop gives it, as a local path.
    Q_INVOKABLE QString localPathOf(const QString& pathOrUrl) const;
    // The remote path the pull dialog starts with: the last remote folder used, with "/".
    Q_INVOKABLE QString proposedRemoteFolder() const;
    // Where a pull of `remote` is proposed to land: the remote file's name in the folder of the
    // last transfer (else Documents, else home). Only the folder, ending in "/", when that name
    // cannot be a local one ("..", a name with "/"...): the user names the file.
    Q_INVOKABLE QString proposedLocalPath(const QString& remote) const;
    // Where a push of a local file is proposed to go: its name in the last remote folder used.
    Q_INVOKABLE QString proposedRemotePath(const QString& localPathOrUrl) const;
    // True when a pull of `remote` to `localPathOrUrl` would replace a file that exists.
    Q_INVOKABLE bool pullWouldReplace(const QString& remote, const QString& localPathOrUrl) const;
    // Copies the box's file `remote` to a local file (a local folder, or a path ending in "/",
    // gets the remote file's name; a relative path lies in the proposed folder), replacing it.
    // Returns the empty text when the transfer started (its row follows it), else why not.
    Q_INVOKABLE QString startPull(const QString& remote, const QString& localPathOrUrl);
    // Copies a local file to `remote` on the box (a path ending in "/" names a folder there).
    // Returns the empty text when the transfer started, else why not.
    Q_INVOKABLE QString startPush(const QString& localPathOrUrl, const QString& remote);
    // Why no transfer can start now (not connected, one running, ...); empty when one can.
    Q_INVOKABLE QString transferRefusal() const;
    // Stops the running transfer; nothing is left under the destination's name.
    Q_INVOKABLE void cancelTransfer();
    // Shows the folder of the session logs in the file manager (made first when missing).
    // Returns the empty text when it was handed over, else why not in the user's words.
    Q_INVOKABLE QString openLogFolder();

    // Cancels the attempt in progress; while waiting for a rebooted box, disconnects.
    Q_INVOKABLE void cancelAttempt();
    // Seconds since the box last answered, -1 before any answer.
    Q_INVOKABLE int secondsSinceAnswer() const;
    // Seconds left of the wait for a rebooted box, 0 when not waiting.
    Q_INVOKABLE int secondsLeftToWait() const;
    // Whole seconds as the console shows a span of time: "m:ss".
    Q_INVOKABLE QString minutesAndSeconds(int seconds) const;

private:
    [[nodiscard]] const CmdResultItem& itemAtModelRow(int row) const
    {
        const CommandRows& rows = control.rows();
        return rows.at(flippedRow(row, rows.count()));
    }

    void onTransferChanged();
    // Starts a transfer whose paths were checked, unless one cannot start now; the empty text
    // when it started, else why not.
    QString startTransfer(FileTransfer::Direction direction, const TransferPaths::Checked& checked, const QString& remote);
    // A command line went out (`id` its command id, 0 when none did): it is kept, as typed, and
    // the walk starts again.
    void commandSent(const QString& typed, qint32 id);
    // The message a finished transfer leaves: its outcome and the file's name.
    [[nodiscard]] static QString transferOutcome(const FileTransfer& finished);

    QHash<int, QByteArray> roles;
    QString lastSaveFolder;
    TransferPaths paths;
    bool wasTransferring = false;
    ConnectionController control;
    SessionLogRecorder logRecorder{control};
    CommandRecall recall{control.rows()};
};
