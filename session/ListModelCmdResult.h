#pragma once

#include "app/ScreenScale.h"
#include "session/CmdResultItem.h"
#include "session/DeviceSession.h"
#include "session/TargetResolver.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVector>

class QHostAddress;
class QHttpClient;

// The list of commands sent to the box and the results it sent back (newest as model row 0), and
// the QML face of the device session: it owns a DeviceSession (datagrams, keep-alive, silence)
// and a TargetResolver (classification, activation, relay lookup) and passes their signals on.
// QML creates one instance and uses it as the model of the result list.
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
    // "idle", "connecting", "connected", "noAnswer" (connected, but the box has stopped
    // answering) or "waitingForBox" (after "reboot", until the box is back or the wait ends).
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged)
    // The step of the attempt in progress: "signingIn", "activating", "testingRelay",
    // "testingDirect", or empty.
    Q_PROPERTY(QString connectStep READ connectStep NOTIFY connectionStateChanged)
    // The device number of the connection on the relay route, empty on the direct route.
    Q_PROPERTY(QString connectedNumber READ connectedNumber NOTIFY connectObjectChanged)
public:
    enum Roles {
        CmdOrResultRole = Qt::UserRole, // "cmdOrResult": "cmd" or "result"
        ContentRole,                    // "content": the text, a debug-log page rendered
        TimeRole,                       // "time": "hh:mm:ss" of the row's creation
    };

    explicit CListModelCmdResult(QObject* parent = nullptr);
    ~CListModelCmdResult() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool isConnected() const { return session.isConnected(); }
    [[nodiscard]] QString connectObject() const { return session.connectObject(); }
    [[nodiscard]] QString udpBindError() const { return session.bindError(); }
    [[nodiscard]] int udpPortWanted() const { return wantedPort; }
    [[nodiscard]] QString connectionState() const;
    [[nodiscard]] QString connectStep() const { return step; }
    [[nodiscard]] QString connectedNumber() const { return session.targetState().connectedNumber; }
    // The UDP port the session is bound to (0 when the bind failed); for tests that bind port 0.
    [[nodiscard]] quint16 udpLocalPort() const { return session.localPort(); }

    // The session core, for C++ callers (tests, diagnostics); QML uses the members below.
    [[nodiscard]] DeviceSession& deviceSession() { return session; }
    [[nodiscard]] TargetResolver& targetResolver() { return resolver; }

    // Adds a command row as the new model row 0.
    void insertCommandRow(const QString& text, qint32 id);
    // Appends a piece of output to the result row of its command id, or opens a new one.
    void addResultText(const QString& text, qint32 id);
    // Takes one datagram that reached the console's port from `sender` (DeviceSession::receiveDatagram).
    void receiveDatagram(const QByteArray& datagram, const QHostAddress& sender);

    // The text of model row `row` as received, or null for a row out of range. For C++ readers
    // only; the view reads the roles.
    [[nodiscard]] const QString* rowText(int row) const
    {
        return row >= 0 && row < rows.size() ? &itemAtModelRow(row).content : nullptr;
    }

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
        int screenClass = 2;
    };
    [[nodiscard]] SessionState sessionState() const;

signals:
    void messageTip(QString strText);
    void isConnectedChanged();
    void connectObjectChanged();
    void connectionStateChanged();
    // While waiting for a rebooted box: time for the next try (sign in again, then connect).
    void retryRequested();

public slots:
    void onRecvUdpData();
    void onHttpQuery(bool bOk, QHttpClient* pHttp);
    void onConnectTest();
    void onUdpTimeout();
    void onKeepActive();
    void delayDisconnect();

public:
    // Removes every row; the history cursor is left as it is.
    Q_INVOKABLE void clearAll();
    // Puts a row's raw text on the clipboard; ignores an index out of range.
    Q_INVOKABLE void copyItem(int index);
    // Starts a connection attempt to a device number, IPv4 address or MAC address.
    Q_INVOKABLE void connectHost(QString strAccountOrIp);
    // Forgets the connection and any pending attempt; the box is not told.
    Q_INVOKABLE void disconnectHost();
    // Sends one command line; "exit" and "quit" disconnect, "reboot" disconnects 1800 ms later.
    Q_INVOKABLE void sendCommand(QString strCommand);
    // The next older command of the history, or the empty text at its end.
    Q_INVOKABLE QString previousCmd();
    // The next newer command of the history, or the empty text past the newest.
    Q_INVOKABLE QString nextCmd();
    // Scales a design size (1080 reference pixels) to the screen.
    Q_INVOKABLE int calculateUiSize(int nSize);

    // A connection attempt begins with the login (the form calls this before userLogin); it is
    // in progress until the box answers, a message ends it, or it is cancelled.
    Q_INVOKABLE void startAttempt();
    // The login of the attempt in progress failed (refused or no answer from the cloud).
    Q_INVOKABLE void loginFailed();
    // Cancels the attempt in progress; while waiting for a rebooted box, disconnects.
    Q_INVOKABLE void cancelAttempt();
    // A reconnect of the connected box begins (F5): the connection stays recorded, so the list
    // and the command screen stay, until the new attempt connects or ends.
    Q_INVOKABLE void startReconnect();
    // Seconds since the box last answered, -1 before any answer.
    Q_INVOKABLE int secondsSinceAnswer() const;
    // Seconds left of the wait for a rebooted box, 0 when not waiting.
    Q_INVOKABLE int secondsLeftToWait() const;

private:
    [[nodiscard]] const CmdResultItem& itemAtModelRow(int row) const { return rows.at(rows.size() - 1 - row); }

    QHash<int, QByteArray> roles;
    QVector<CmdResultItem> rows; // oldest first
    void setStep(const QString& value);
    void endAttempt(bool connected);
    void enterWaitForBox();
    void retryForBox();

    DeviceSession session;
    TargetResolver resolver{session};
    int historyCursor = -1;
    ScreenScale screenScale;
    int wantedPort = 0;
    bool attemptActive = false;
    bool waitingForBox = false;
    bool loginCancelled = false; // an attempt was cancelled while its login was on the way
    QString step;
    QTimer retryTimer;   // the next try while waiting for a rebooted box
    QTimer waitBound;    // the end of that wait
};
