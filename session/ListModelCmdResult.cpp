#include "session/ListModelCmdResult.h"

#include "session/DebugLogRender.h"
#include "session/UiScaling.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTime>

namespace {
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

    const quint16 port = endpoints().consoleUdpPort;
    if (!udpSocket.bind(QHostAddress::AnyIPv4, port)) {
        bindError = QStringLiteral("UDP %1: %2").arg(port).arg(udpSocket.errorString());
        qCDebug(lcSession).noquote() << "Cannot bind the console's port:" << bindError;
    }
    connect(&udpSocket, &QUdpSocket::readyRead, this, &CListModelCmdResult::onRecvUdpData);
    responseTimer.setInterval(2000);
    keepAliveTimer.setInterval(1000);
    connect(&responseTimer, &QTimer::timeout, this, &CListModelCmdResult::onUdpTimeout);
    connect(&keepAliveTimer, &QTimer::timeout, this, &CListModelCmdResult::onKeepActive);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        adoptScreen(QGuiApplication::screens().value(0));
        connect(app, &QGuiApplication::screenRemoved, this, &CListModelCmdResult::onScreenRemoved);
    }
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
    if (!primaryScreen)
        return nSize;
    return scaleUiSize(nSize, screenClass, primaryScreen->size());
}

void CListModelCmdResult::adoptScreen(QScreen* screen)
{
    primaryScreen = screen;
    if (screen) {
        const QSizeF mm = screen->physicalSize();
        screenClass = screenClassForArea(physicalAreaMm2(mm.width(), mm.height()));
    }
}

void CListModelCmdResult::onScreenRemoved(QScreen* screen)
{
    // The stored screen is gone: scale for the first remaining screen, or not at all.
    if (screen && screen == primaryScreen)
        adoptScreen(screenAfterRemoval(primaryScreen, screen, QGuiApplication::screens()));
}

CListModelCmdResult::SessionState CListModelCmdResult::sessionState() const
{
    SessionState s;
    s.connectedNumber = connectedNumber;
    s.connectedAddress = connectedAddress;
    s.pendingAddress = pendingAddress;
    s.pendingNumber = pendingNumber;
    s.timeoutCount = timeoutCount;
    s.idleTicks = idleTicks;
    s.historyCursor = historyCursor;
    s.responseTimerActive = responseTimer.isActive();
    s.responseTimerInterval = responseTimer.interval();
    s.keepAliveTimerActive = keepAliveTimer.isActive();
    s.screenClass = screenClass;
    return s;
}
