#include "session/ListModelCmdResult.h"

#include "cloud/LoginRequest.h"
#include "session/DatagramHub.h"
#include "session/DebugLogRender.h"
#include "session/TranscriptFormat.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QMetaEnum>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
std::function<int(int)>& uiSizeScaler()
{
    static std::function<int(int)> scaler;
    return scaler;
}

// "TestingRelay" -> "testingRelay": the names QML reads.
template <typename Enum>
QString lowerCamelName(Enum value)
{
    QString name = QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
    if (!name.isEmpty())
        name[0] = name.at(0).toLower();
    return name;
}
} // namespace

CListModelCmdResult::CListModelCmdResult(QObject* parent)
    : QAbstractListModel(parent), control(DatagramHub::acquire(endpoints().consoleUdpPort))
{
    roles.insert(CmdOrResultRole, QByteArrayLiteral("cmdOrResult"));
    roles.insert(ContentRole, QByteArrayLiteral("content"));
    roles.insert(TimeRole, QByteArrayLiteral("time"));
    roles.insert(DebugLogRole, QByteArrayLiteral("isDebugLog"));
    roles.insert(SentToSeveralRole, QByteArrayLiteral("sentToSeveral"));

    CommandRows& rows = control.rows();
    connect(&rows, &CommandRows::rowAboutToBeAppended, this, [this] { beginInsertRows(QModelIndex(), 0, 0); });
    connect(&rows, &CommandRows::rowAppended, this, [this] { endInsertRows(); });
    connect(&rows, &CommandRows::rowTextAppended, this, [this](int arrayIndex) {
        const QModelIndex changed = index(control.rows().count() - 1 - arrayIndex);
        emit dataChanged(changed, changed, {});
    });
    connect(&rows, &CommandRows::aboutToClear, this, [this] { beginResetModel(); });
    connect(&rows, &CommandRows::cleared, this, [this] { endResetModel(); });
    connect(&rows, &CommandRows::transcriptChanged, this, &CListModelCmdResult::transcriptChanged);
    connect(&control.hub(), &DatagramHub::lentRunsChanged, this, &CListModelCmdResult::lentRunsChanged);

    // The state of the connection as the form shows it, settled before the form hears of the
    // connection (the command line opens then).
    connect(&control, &ConnectionController::stateChanged, this, &CListModelCmdResult::connectionStateChanged);
    connect(&control, &ConnectionController::messageTip, this, &CListModelCmdResult::messageTip);
    connect(&control, &ConnectionController::isConnectedChanged, this, &CListModelCmdResult::isConnectedChanged);
    connect(&control, &ConnectionController::connectObjectChanged, this, &CListModelCmdResult::connectObjectChanged);
    connect(&control, &ConnectionController::retryRequested, this, &CListModelCmdResult::retryRequested);
    connect(&control, &ConnectionController::loginAccepted, this, &CListModelCmdResult::loginAccepted);
}

CListModelCmdResult::~CListModelCmdResult() = default;

void CListModelCmdResult::setUiSizeScaler(std::function<int(int)> scaler)
{
    uiSizeScaler() = std::move(scaler);
}

int CListModelCmdResult::rowCount(const QModelIndex&) const
{
    return control.rows().count();
}

QVariant CListModelCmdResult::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0
        || index.row() >= rowCount())
        return QVariant();
    const CmdResultItem& item = itemAtModelRow(index.row());
    switch (role) {
    case CmdOrResultRole:
        return item.isCmd ? QStringLiteral("cmd") : QStringLiteral("result");
    case ContentRole:
        return item.debugLog ? renderDebugLog(item.content()) : item.content();
    case DebugLogRole:
        return item.debugLog;
    case SentToSeveralRole:
        return item.sentToSeveral;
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

QString CListModelCmdResult::udpBindError() const
{
    return control.hub().bindError();
}

int CListModelCmdResult::lentRuns() const
{
    return control.hub().lentRuns();
}

int CListModelCmdResult::udpPortWanted() const
{
    return control.hub().wantedPort();
}

quint16 CListModelCmdResult::udpLocalPort() const
{
    return control.hub().localPort();
}

void CListModelCmdResult::clearAll()
{
    // The list empties, but the session's transcript stays for a save until the next connection.
    control.rows().clear();
}

bool CListModelCmdResult::writeTranscript(QIODevice& out) const
{
    return control.rows().writeTranscript(out);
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
    if (index < 0 || index >= rowCount())
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(itemAtModelRow(index).content(), QClipboard::Clipboard);
}

void CListModelCmdResult::insertCommandRow(const QString& text, qint32 id)
{
    control.rows().addCommand(text, id);
}

void CListModelCmdResult::addResultText(const QString& text, qint32 id)
{
    control.rows().addResult(text, id);
}

QString CListModelCmdResult::previousCmd()
{
    return control.rows().previousCommand();
}

QString CListModelCmdResult::nextCmd()
{
    return control.rows().nextCommand();
}

int CListModelCmdResult::calculateUiSize(int nSize)
{
    const auto& scaler = uiSizeScaler();
    return scaler ? scaler(nSize) : nSize;
}

CListModelCmdResult::SessionState CListModelCmdResult::sessionState() const
{
    const DeviceSession& session = control.session();
    const SessionTargets& targets = session.targetState();
    const DeviceSession::TimerState timers = session.timerState();
    SessionState s;
    s.connectedNumber = targets.connectedNumber;
    s.connectedAddress = targets.connectedAddress;
    s.pendingAddress = targets.pendingAddress;
    s.pendingNumber = targets.pendingNumber;
    s.timeoutCount = timers.timeoutCount;
    s.idleTicks = timers.idleTicks;
    s.historyCursor = control.rows().historyCursor();
    s.responseTimerActive = timers.responseTimerActive;
    s.responseTimerInterval = timers.responseTimerInterval;
    s.keepAliveTimerActive = timers.keepAliveTimerActive;
    return s;
}

void CListModelCmdResult::receiveDatagram(const QByteArray& datagram, const QHostAddress& sender, int senderPort)
{
    control.hub().receiveDatagram(datagram, sender, quint16(senderPort < 0 ? endpoints().boxDebugPort : senderPort));
}

void CListModelCmdResult::connectHost(QString strAccountOrIp)
{
    control.connectHost(strAccountOrIp);
}

void CListModelCmdResult::connectTo(QString strUser, QString strPassword, QString strTarget)
{
    control.connectTo(strUser, strPassword, strTarget);
}

void CListModelCmdResult::reconnect()
{
    control.reconnect();
}

QString CListModelCmdResult::connectionState() const
{
    return lowerCamelName(control.state());
}

QString CListModelCmdResult::connectStep() const
{
    return control.step() == ConnectionController::Step::None ? QString() : lowerCamelName(control.step());
}

QString CListModelCmdResult::failureReason() const
{
    return control.lastFailure() == ConnectionController::Failure::None ? QString()
                                                                         : lowerCamelName(control.lastFailure());
}

void CListModelCmdResult::startAttempt()
{
    control.beginExternalLogin();
}

void CListModelCmdResult::startReconnect()
{
    control.beginExternalReconnect();
}

void CListModelCmdResult::loginFailed()
{
    control.externalLoginFailed();
}

void CListModelCmdResult::cancelAttempt()
{
    control.cancel();
}

int CListModelCmdResult::secondsSinceAnswer() const
{
    const qint64 ms = control.msSinceLastAnswer();
    return ms < 0 ? -1 : int(ms / 1000);
}

int CListModelCmdResult::secondsLeftToWait() const
{
    return control.secondsLeftToWait();
}

void CListModelCmdResult::onHttpQuery(bool bOk, QHttpClient* pHttp)
{
    control.resolver().onHttpQuery(bOk, pHttp);
}

void CListModelCmdResult::sendCommand(QString strCommand)
{
    control.sendCommand(strCommand);
}

bool CListModelCmdResult::sendCommandToSeveral(QString strCommand)
{
    if (!control.isConnected())
        return false;
    return control.sendCommand(strCommand, true) != 0;
}

bool CListModelCmdResult::isSingleBoxCommand(QString strCommand) const
{
    return ConnectionController::isSingleBoxCommand(strCommand);
}

QString CListModelCmdResult::prepareTarget(QString strTarget) const
{
    return LoginRequest::prepareTarget(strTarget);
}

void CListModelCmdResult::disconnectHost()
{
    control.disconnectHost();
}

void CListModelCmdResult::delayDisconnect()
{
    disconnectHost();
}

void CListModelCmdResult::onRecvUdpData()
{
    control.hub().onRecvUdpData();
}

void CListModelCmdResult::onConnectTest()
{
    control.session().onConnectTest();
}

void CListModelCmdResult::onUdpTimeout()
{
    control.session().onUdpTimeout();
}

void CListModelCmdResult::onKeepActive()
{
    control.session().onKeepActive();
}
