#include "session/ListModelCmdResult.h"

#include "session/DebugLogRender.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTime>
#include <QTimer>

namespace {
constexpr int kRebootDisconnectDelayMs = 1800;

QString nowText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}
} // namespace

CListModelCmdResult::CListModelCmdResult(QObject* parent) : QAbstractListModel(parent)
{
    roles.insert(CmdOrResultRole, QByteArrayLiteral("cmdOrResult"));
    roles.insert(ContentRole, QByteArrayLiteral("content"));
    roles.insert(TimeRole, QByteArrayLiteral("time"));

    session.bind(endpoints().consoleUdpPort);
    connect(&session, &DeviceSession::messageTip, this, &CListModelCmdResult::messageTip);
    connect(&session, &DeviceSession::isConnectedChanged, this, &CListModelCmdResult::isConnectedChanged);
    connect(&session, &DeviceSession::connectObjectChanged, this, &CListModelCmdResult::connectObjectChanged);
    connect(&session, &DeviceSession::resultReceived, this, &CListModelCmdResult::addResultText);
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
        return renderDebugLog(item.content);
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
    rows.clear();
    endResetModel();
}

void CListModelCmdResult::copyItem(int index)
{
    if (index < 0 || index >= rows.size())
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(itemAtModelRow(index).content, QClipboard::Clipboard);
}

void CListModelCmdResult::insertCommandRow(const QString& text, qint32 id)
{
    beginInsertRows(QModelIndex(), 0, 0);
    rows.append(CmdResultItem{true, text, nowText(), id});
    endInsertRows();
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
            item.content += text;
            const QModelIndex changed = index(rows.size() - 1 - i);
            emit dataChanged(changed, changed, {});
            return;
        }
    }
    beginInsertRows(QModelIndex(), 0, 0);
    rows.append(CmdResultItem{false, text, nowText(), id});
    endInsertRows();
}

QString CListModelCmdResult::previousCmd()
{
    const int n = rows.size();
    int c = qMax(historyCursor, -1);
    if (n == 0 || c >= n - 1)
        return QString();
    const QString current = c >= 0 ? itemAtModelRow(c).content : QString();
    for (;;) {
        ++c;
        historyCursor = c;
        if (c >= n)
            return QString();
        const CmdResultItem& item = itemAtModelRow(c);
        if (item.isCmd && item.content != current)
            return item.content;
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
    const QString current = itemAtModelRow(c == n ? n - 1 : c).content;
    for (;;) {
        --c;
        historyCursor = c;
        if (c < 0)
            return QString();
        const CmdResultItem& item = itemAtModelRow(c);
        if (item.isCmd && item.content != current)
            return item.content;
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
    resolver.connectHost(strAccountOrIp);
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
    historyCursor = -1;
    const qint32 id = session.sendCommand(text);
    insertCommandRow(text, id);
    if (text == QLatin1String("reboot"))
        QTimer::singleShot(session.timing().scaled(kRebootDisconnectDelayMs), this, &CListModelCmdResult::delayDisconnect);
}

void CListModelCmdResult::disconnectHost()
{
    resolver.abandonLookup();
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
