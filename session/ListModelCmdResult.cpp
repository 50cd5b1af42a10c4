#include "session/ListModelCmdResult.h"

#include "session/DebugLogRender.h"
#include "session/TranscriptFormat.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QGuiApplication>
#include <QTime>
#include <QTimer>

namespace {
constexpr int kRetryAfterMs = 5000; // between the tries while waiting for a rebooted box

QString nowText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

const QByteArray& debugLogHeaderUtf8()
{
    static const QByteArray header = debugLogHeader().toUtf8();
    return header;
}

// A row is a debug-log page when its text opens with the page's header.
bool isDebugLogPage(const ResultText& text)
{
    return text.bytes().startsWith(debugLogHeaderUtf8());
}
} // namespace

CListModelCmdResult::CListModelCmdResult(QObject* parent) : QAbstractListModel(parent)
{
    roles.insert(CmdOrResultRole, QByteArrayLiteral("cmdOrResult"));
    roles.insert(ContentRole, QByteArrayLiteral("content"));
    roles.insert(TimeRole, QByteArrayLiteral("time"));
    roles.insert(DebugLogRole, QByteArrayLiteral("isDebugLog"));

    wantedPort = endpoints().consoleUdpPort;
    session.bind(endpoints().consoleUdpPort);
    // The state of the connection as the form shows it, settled before the form hears of the
    // connection (the command line opens then).
    connect(&session, &DeviceSession::isConnectedChanged, this, [this] {
        if (session.isConnected() && !endedRows.isEmpty()) {
            endedRows.clear(); // a new session: the one that ended before is no longer kept
            emit transcriptChanged();
        }
        if (session.isConnected() && attemptActive)
            endAttempt(true);
        emit connectionStateChanged();
    });
    connect(&session, &DeviceSession::messageTip, this, &CListModelCmdResult::messageTip);
    connect(&session, &DeviceSession::isConnectedChanged, this, &CListModelCmdResult::isConnectedChanged);
    connect(&session, &DeviceSession::connectObjectChanged, this, &CListModelCmdResult::connectObjectChanged);
    connect(&session, &DeviceSession::resultReceived, this, &CListModelCmdResult::addResultText);
    connect(&session, &DeviceSession::silentChanged, this, &CListModelCmdResult::connectionStateChanged);
    connect(&session, &DeviceSession::attemptUnanswered, this, [this] {
        if (attemptActive)
            endAttempt(false);
    });
    connect(&resolver, &TargetResolver::activationFinished, this, [this] {
        if (attemptActive)
            setStep(session.targetState().pendingNumber.isEmpty() ? QStringLiteral("testingDirect")
                                                                  : QStringLiteral("testingRelay"));
    });
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &CListModelCmdResult::retryForBox);
    waitBound.setSingleShot(true);
    connect(&waitBound, &QTimer::timeout, this, &CListModelCmdResult::disconnectHost);
}

CListModelCmdResult::~CListModelCmdResult() = default;

int CListModelCmdResult::rowCount(const QModelIndex&) const
{
    return rows.size();
}

QVariant CListModelCmdResult::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0
        || index.row() >= rows.size())
        return QVariant();
    const CmdResultItem& item = itemAtModelRow(index.row());
    switch (role) {
    case CmdOrResultRole:
        return item.isCmd ? QStringLiteral("cmd") : QStringLiteral("result");
    case ContentRole:
        return item.debugLog ? renderDebugLog(item.content()) : item.content();
    case DebugLogRole:
        return item.debugLog;
    case TimeRole:
        return item.time;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CListModelCmdResult::roleNames() const
{
    return roles;
}

void CListModelCmdResult::clearAll()
{
    beginResetModel();
    // The list empties, but the session's transcript stays for a save until the next connection.
    if (!rows.isEmpty())
        endedRows = std::move(rows);
    rows.clear();
    endResetModel();
    emit transcriptChanged();
}

bool CListModelCmdResult::writeTranscript(QIODevice& out) const
{
    const QVector<CmdResultItem>& source = rows.isEmpty() ? endedRows : rows;
    for (const CmdResultItem& item : source) {
        if (item.isCmd) {
            const QByteArray entry = transcript::commandEntry(item.time, item.content());
            if (out.write(entry) != entry.size())
                return false;
        } else if (!transcript::writeResult(out, item.time,
                                            item.debugLog ? debugLogPlainText(item.content()).toUtf8() : item.text.bytes())) {
            return false;
        }
    }
    return true;
}

QString CListModelCmdResult::saveTranscript(const QString& pathOrUrl)
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    if (path.trimmed().isEmpty())
        return tr("保存记录失败：%1").arg(tr("没有文件名"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeTranscript(file) || !file.commit())
        return tr("保存记录失败：%1").arg(file.errorString());
    lastSaveFolder = QFileInfo(path).absolutePath();
    return QString();
}

QString CListModelCmdResult::transcriptPath(const QString& target) const
{
    QString folder = lastSaveFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(transcript::defaultFileName(target, QDateTime::currentDateTime()));
}

void CListModelCmdResult::copyItem(int index)
{
    if (index < 0 || index >= rows.size())
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(itemAtModelRow(index).content(), QClipboard::Clipboard);
}

void CListModelCmdResult::insertCommandRow(const QString& text, qint32 id)
{
    beginInsertRows(QModelIndex(), 0, 0);
    rows.append(CmdResultItem{true, ResultText(text), nowText(), id});
    endInsertRows();
    if (rows.size() == 1)
        emit transcriptChanged();
}

void CListModelCmdResult::addResultText(const QString& text, qint32 id)
{
    for (int i = rows.size() - 1; i >= 0; --i) {
        CmdResultItem& item = rows[i];
        if (item.isCmd)
            continue;
        if (item.cmdId < id)
            break; // output of a newer command: a row of its own
        if (item.cmdId == id) {
            item.text.append(text);
            if (!item.debugLog)
                item.debugLog = isDebugLogPage(item.text);
            const QModelIndex changed = index(rows.size() - 1 - i);
            emit dataChanged(changed, changed, {});
            return;
        }
    }
    beginInsertRows(QModelIndex(), 0, 0);
    CmdResultItem item{false, ResultText(text), nowText(), id};
    item.debugLog = isDebugLogPage(item.text);
    rows.append(std::move(item));
    endInsertRows();
    if (rows.size() == 1)
        emit transcriptChanged();
}

QString CListModelCmdResult::previousCmd()
{
    const int n = rows.size();
    int c = qMax(historyCursor, -1);
    if (n == 0 || c >= n - 1)
        return QString();
    const QString current = c >= 0 ? itemAtModelRow(c).content() : QString();
    for (;;) {
        ++c;
        historyCursor = c;
        if (c >= n)
            return QString();
        const CmdResultItem& item = itemAtModelRow(c);
        if (item.isCmd && item.content() != current)
            return item.content();
    }
}

QString CListModelCmdResult::nextCmd()
{
    const int n = rows.size();
    int c = historyCursor;
    if (n == 0 || c <= 0)
        return QString();
    if (c > n)
        c = n; // left over from before clearAll
    const QString current = itemAtModelRow(c == n ? n - 1 : c).content();
    for (;;) {
        --c;
        historyCursor = c;
        if (c < 0)
            return QString();
        const CmdResultItem& item = itemAtModelRow(c);
        if (item.isCmd && item.content() != current)
            return item.content();
    }
}

int CListModelCmdResult::calculateUiSize(int nSize)
{
    return screenScale.scale(nSize);
}

CListModelCmdResult::SessionState CListModelCmdResult::sessionState() const
{
    const SessionTargets& targets = session.targetState();
    const DeviceSession::TimerState timers = session.timerState();
    SessionState s;
    s.connectedNumber = targets.connectedNumber;
    s.connectedAddress = targets.connectedAddress;
    s.pendingAddress = targets.pendingAddress;
    s.pendingNumber = targets.pendingNumber;
    s.timeoutCount = timers.timeoutCount;
    s.idleTicks = timers.idleTicks;
    s.historyCursor = historyCursor;
    s.responseTimerActive = timers.responseTimerActive;
    s.responseTimerInterval = timers.responseTimerInterval;
    s.keepAliveTimerActive = timers.keepAliveTimerActive;
    s.screenClass = screenScale.screenClass();
    return s;
}

void CListModelCmdResult::receiveDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    session.receiveDatagram(datagram, sender);
}

void CListModelCmdResult::connectHost(QString strAccountOrIp)
{
    if (loginCancelled) {
        loginCancelled = false; // the login of a cancelled attempt came back: start nothing
        return;
    }
    if (!resolver.connectHost(strAccountOrIp)) {
        // Nothing to connect to (an all-zero MAC address): say so when the user is waiting for it.
        if (attemptActive) {
            emit messageTip(tr("无效的连接目标"));
            endAttempt(false);
        }
        return;
    }
    attemptActive = true;
    setStep(QStringLiteral("activating"));
}

QString CListModelCmdResult::connectionState() const
{
    if (waitingForBox)
        return QStringLiteral("waitingForBox");
    if (attemptActive)
        return QStringLiteral("connecting");
    if (!session.isConnected())
        return QStringLiteral("idle");
    return session.isSilent() ? QStringLiteral("noAnswer") : QStringLiteral("connected");
}

void CListModelCmdResult::setStep(const QString& value)
{
    step = value;
    emit connectionStateChanged();
}

void CListModelCmdResult::startAttempt()
{
    loginCancelled = false;
    attemptActive = true;
    setStep(QStringLiteral("signingIn"));
}

void CListModelCmdResult::startReconnect()
{
    if (!session.isConnected() || attemptActive || waitingForBox)
        return;
    session.beginReattach();
    startAttempt();
}

void CListModelCmdResult::loginFailed()
{
    loginCancelled = false;
    if (attemptActive)
        endAttempt(false);
}

void CListModelCmdResult::cancelAttempt()
{
    if (waitingForBox) {
        disconnectHost();
        return;
    }
    if (!attemptActive)
        return;
    loginCancelled = step == QLatin1String("signingIn");
    resolver.abandon();
    session.dropPendingAttempt();
    endAttempt(false);
}

void CListModelCmdResult::endAttempt(bool connected)
{
    attemptActive = false;
    if (connected) {
        waitingForBox = false;
        retryTimer.stop();
        waitBound.stop();
    } else if (waitingForBox) {
        retryTimer.start(session.timing().scaled(kRetryAfterMs));
    } else if (session.isReattaching()) {
        session.endReattach(); // the reconnect failed: back to the connection as it was
    }
    setStep(QString());
}

void CListModelCmdResult::enterWaitForBox()
{
    waitingForBox = true;
    session.beginReattach();
    retryTimer.start(session.timing().scaled(kRetryAfterMs));
    waitBound.start(endpoints().rebootWaitMs);
    emit connectionStateChanged();
}

void CListModelCmdResult::retryForBox()
{
    if (waitingForBox && !attemptActive)
        emit retryRequested();
}

int CListModelCmdResult::secondsSinceAnswer() const
{
    const qint64 ms = session.msSinceLastAnswer();
    return ms < 0 ? -1 : int(ms / 1000);
}

int CListModelCmdResult::secondsLeftToWait() const
{
    if (!waitingForBox)
        return 0;
    return (qMax(0, waitBound.remainingTime()) + 999) / 1000;
}

void CListModelCmdResult::onHttpQuery(bool bOk, QHttpClient* pHttp)
{
    resolver.onHttpQuery(bOk, pHttp);
}

void CListModelCmdResult::sendCommand(QString strCommand)
{
    const QString text = strCommand.trimmed();
    if (text.isEmpty())
        return;
    if (text == QLatin1String("exit") || text == QLatin1String("quit")) {
        disconnectHost();
        return;
    }
    if (waitingForBox || session.isReattaching())
        return; // the command line is closed until the box is back
    historyCursor = -1;
    const bool wasConnected = session.isConnected();
    const qint32 id = session.sendCommand(text);
    insertCommandRow(text, id);
    // After "reboot" the console waits for the box to come back and reconnects, keeping the list.
    if (text == QLatin1String("reboot") && wasConnected)
        enterWaitForBox();
}

void CListModelCmdResult::disconnectHost()
{
    resolver.abandon();
    attemptActive = false;
    waitingForBox = false;
    loginCancelled = false;
    retryTimer.stop();
    waitBound.stop();
    step.clear();
    historyCursor = -1;
    session.disconnectHost();
}

void CListModelCmdResult::delayDisconnect()
{
    disconnectHost();
}

void CListModelCmdResult::onRecvUdpData()
{
    session.onRecvUdpData();
}

void CListModelCmdResult::onConnectTest()
{
    session.onConnectTest();
}

void CListModelCmdResult::onUdpTimeout()
{
    session.onUdpTimeout();
}

void CListModelCmdResult::onKeepActive()
{
    session.onKeepActive();
}
