/*
 * Presents a box session to QML as a flat list model, newest row first, and turns the form's calls
 * into calls on the connection controller held in `control`. The rows live in the controller's
 * CommandRows in arrival order; that object's signals become the model's insert, change and reset
 * notifications here, with row numbers flipped between the two orders. Connection and transfer
 * signals are passed on, some after local state such as the history recall has been brought up to
 * date. Saving, opening the log folder and starting a transfer report failure as a returned text,
 * and an empty text means success.
 */
#include "session/ListModelCmdResult.h"

#include "session/rows/DebugLogRender.h"
#include "session/rows/TranscriptFormat.h"
#include "session/transfer/TransferCommands.h"
#include "session/transfer/TransferRowText.h"
#include "session/transport/DatagramHub.h"
#include "session/wire/CommandVocabulary.h"
#include "target/TargetPreparation.h"
#include "util/ClockText.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QMetaEnum>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Holds one opener for the whole process in a function-local static, created on first use. It is
// returned by reference so that setFolderOpener() can replace it; the default hands the URL to the
// desktop.
std::function<bool(const QUrl&)>& folderOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// "TestingRelay" -> "testingRelay": the names QML reads.
// Where a box's files are put for a while, writable on every box: the first remote folder proposed.

template <typename Enum>
QString lowerCamelName(Enum value)
{
    // valueToKey() gives null for a value the enum does not declare, which becomes an empty string
    // here. The names come straight from the enumerators, so renaming one also changes the text
    // QML compares with.
    QString name = QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
    // Guards the write to the first character, which an empty string does not have.
    if (!name.isEmpty())
        name[0] = name.at(0).toLower();
    return name;
}
} // namespace

CListModelCmdResult::CListModelCmdResult(QObject* parent)
    : QAbstractListModel(parent), control(DatagramHub::acquire(endpoints().consoleUdpPort))
{
    // QML delegates read the roles by these names, and roleNames() hands out this same map.
    // Changing a name here breaks each delegate that uses it.
    roles.insert(CmdOrResultRole, QByteArrayLiteral("cmdOrResult"));
    roles.insert(ContentRole, QByteArrayLiteral("content"));
    roles.insert(TimeRole, QByteArrayLiteral("time"));
    roles.insert(DebugLogRole, QByteArrayLiteral("isDebugLog"));
    roles.insert(SentToSeveralRole, QByteArrayLiteral("sentToSeveral"));

    CommandRows& rows = control.rows();
    // A row appended to the end of the array appears at the top of the view, so each append is
    // announced as an insertion at model row 0. The begin call has to run before the array grows
    // and the end call after it, as QAbstractItemModel requires.
    connect(&rows, &CommandRows::rowAboutToBeAppended, this, [this] { beginInsertRows(QModelIndex(), 0, 0); });
    connect(&rows, &CommandRows::rowAppended, this, [this] { endInsertRows(); });
    // The array index must be flipped with the count at this moment: with five rows, array index 3
    // is model row 1. The empty role list tells views that any role of the row may have changed.
    connect(&rows, &CommandRows::rowTextAppended, this, [this](int arrayIndex) {
        const QModelIndex changed = index(flippedRow(arrayIndex, control.rows().count()));
        emit dataChanged(changed, changed, {});
    });
    // Clearing is announced as a model reset, opened before the rows go and closed afterwards, so
    // views drop their old indexes.
    connect(&rows, &CommandRows::aboutToClear, this, [this] { beginResetModel(); });
    connect(&rows, &CommandRows::cleared, this, [this] { endResetModel(); });
    connect(&rows, &CommandRows::transcriptChanged, this, &CListModelCmdResult::transcriptChanged);
    connect(&control.hub(), &DatagramHub::lentRunsChanged, this, &CListModelCmdResult::lentRunsChanged);

    // The state of the connection as the form shows it, settled before the form hears of the
    // connection (the command line opens then).
    connect(&control, &ConnectionController::stateChanged, this, &CListModelCmdResult::connectionStateChanged);
    connect(&control, &ConnectionController::messageTip, this, &CListModelCmdResult::messageTip);
    // The recall position is reset before the signal is passed on, so the form's handlers already
    // find history browsing back at its start.
    connect(&control, &ConnectionController::isConnectedChanged, this, [this] {
        recall.reset();
        emit isConnectedChanged();
    });
    connect(&control, &ConnectionController::connectObjectChanged, this, &CListModelCmdResult::connectObjectChanged);
    connect(&control, &ConnectionController::loginAccepted, this, &CListModelCmdResult::loginAccepted);
    connect(&control, &ConnectionController::transferChanged, this, &CListModelCmdResult::onTransferChanged);
    // A second connection to stateChanged: Qt calls slots in the order they were connected, so the
    // form hears connectionStateChanged first and the transfer signals after it.
    connect(&control, &ConnectionController::stateChanged, this, &CListModelCmdResult::onTransferChanged);
    connect(&logRecorder, &SessionLogRecorder::failed, this, &CListModelCmdResult::messageTip);
    // The running flag is settled before the message goes out. The transfer is looked up again and
    // may be null, in which case no message is sent.
    connect(&control, &ConnectionController::transferFinished, this, [this] {
        onTransferChanged();
        // The outcome as a message too (the row may be out of view): short, the file's name.
        if (const FileTransfer* finished = control.transfer())
            emit messageTip(transferOutcome(*finished));
    });
}

CListModelCmdResult::~CListModelCmdResult() = default;

// Replaces the opener for all models in the process, not just for one instance.
void CListModelCmdResult::setFolderOpener(std::function<bool(const QUrl&)> opener)
{
    folderOpener() = std::move(opener);
}

QString CListModelCmdResult::openLogFolder()
{
    const QString folder = SessionLogRecorder::folder();
    if (folder.isEmpty())
        return tr("没有日志文件夹");
    QString reason;
    // The order matters: the folder is prepared first, and when that yields an empty result the
    // opener is not called at all. Both failures give the same message.
    if (SessionLogWriter::prepareFolder(folder, &reason).isEmpty() || !folderOpener()(QUrl::fromLocalFile(folder)))
        return tr("无法打开日志文件夹：%1").arg(QDir::toNativeSeparators(folder));
    return QString();
}

int CListModelCmdResult::rowCount(const QModelIndex&) const
{
    return control.rows().count();
}

QVariant CListModelCmdResult::data(const QModelIndex& index, int role) const
{
    // An index from another model, or one left over from before the list shrank, gets an empty
    // value instead of reaching past the end of the rows.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0
        || index.row() >= rowCount())
        return QVariant();
    const CmdResultItem& item = itemAtModelRow(index.row());
    switch (role) {
    case CmdOrResultRole:
        return item.isCmd ? QStringLiteral("cmd") : QStringLiteral("result");
    case ContentRole:
        // Debug log rows are rendered for display each time they are asked for; the stored text
        // stays as it arrived, and copyItem() copies that stored text.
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

QString CListModelCmdResult::portTakenMessage() const
{
    if (control.hub().bindError().isEmpty())
        return QString();
    // Names the wanted port, not the local one, because after a failed bind the socket has no port
    // of its own to report.
    return ConnectionController::failureMessage(ConnectionController::Failure::PortTaken,
                                                QString::number(control.hub().wantedPort()));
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

bool CListModelCmdResult::writeTranscript(QIODevice& out, bool withoutSgr) const
{
    return control.rows().writeTranscript(out, false, withoutSgr);
}

QString CListModelCmdResult::saveTranscript(const QString& pathOrUrl, bool withoutSgr)
{
    const QUrl url(pathOrUrl);
    // A file dialog in QML hands over a file URL, while other callers may pass a plain path; a
    // plain path does not count as a local file URL and is used unchanged.
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    if (path.trimmed().isEmpty())
        return tr("保存记录失败：%1").arg(tr("没有文件名"));
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening or
    // writing fails, commit() is not reached and an existing file keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeTranscript(file, withoutSgr) || !file.commit())
        return tr("保存记录失败：%1").arg(file.errorString());
    // Remembered only after a successful save, so a failed attempt does not change the folder that
    // transcriptPath() proposes next.
    lastSaveFolder = QFileInfo(path).absolutePath();
    return QString();
}

QString CListModelCmdResult::transcriptPath(const QString& target) const
{
    // Tries the last save folder, then the documents folder, then the home folder. Each is tested
    // again because a remembered folder may have been removed since.
    QString folder = lastSaveFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(transcript::defaultFileName(target, QDateTime::currentDateTime()));
}

QString CListModelCmdResult::localPathOf(const QString& pathOrUrl) const
{
    return TransferPaths::localPathOf(pathOrUrl);
}

QString CListModelCmdResult::proposedRemoteFolder() const
{
    return paths.proposedRemoteFolder();
}

QString CListModelCmdResult::proposedLocalPath(const QString& remote) const
{
    return paths.proposedLocalPath(remote);
}

QString CListModelCmdResult::proposedRemotePath(const QString& localPathOrUrl) const
{
    return paths.proposedRemotePath(localPathOrUrl);
}

bool CListModelCmdResult::pullWouldReplace(const QString& remote, const QString& localPathOrUrl) const
{
    return paths.pullWouldReplace(remote, localPathOrUrl);
}

// The first reason that applies is returned, and an empty string means a transfer may start. Being
// connected is not enough: DeviceSession keeps a connection recorded while it reattaches, so the
// waiting and reconnecting cases need their own checks.
QString CListModelCmdResult::transferRefusal() const
{
    if (!control.isConnected())
        return tr("未连接设备");
    if (control.isTransferring())
        return tr("已有文件传输正在进行");
    if (control.isWaitingForBox())
        return tr("正在等待设备重启");
    if (control.isAttemptActive())
        return tr("正在重新连接");
    return QString();
}

QString CListModelCmdResult::startPull(const QString& remote, const QString& localPathOrUrl)
{
    return startTransfer(FileTransfer::Direction::Pull, paths.checkPull(remote, localPathOrUrl), remote);
}

QString CListModelCmdResult::startPush(const QString& localPathOrUrl, const QString& remote)
{
    return startTransfer(FileTransfer::Direction::Push, paths.checkPush(localPathOrUrl, remote), remote);
}

// Shared end of startPull() and startPush(). The callers have already checked the paths, but a
// refusal by the session is reported first when both apply, since correcting a path would not help
// then.
QString CListModelCmdResult::startTransfer(FileTransfer::Direction direction, const TransferPaths::Checked& checked,
                                           const QString& remote)
{
    if (const QString refusal = transferRefusal(); !refusal.isEmpty())
        return refusal;
    if (!checked.error.isEmpty())
        return checked.error;
    const bool pull = direction == FileTransfer::Direction::Pull;
    const QString remotePath = remote.trimmed();
    // The two calls take their paths in opposite order, source first: remote then local for a
    // pull, local then remote for a push. The controller may still decline, and then nothing is
    // remembered.
    if (!(pull ? control.pull(remotePath, checked.path) : control.push(checked.path, remotePath)))
        return tr("现在不能传输文件");
    // Stored only once the transfer has been accepted, so later proposals build on paths that were
    // really used.
    if (pull)
        paths.rememberPull(remotePath, checked.path);
    else
        paths.rememberPush(checked.path, remotePath);
    return QString();
}

void CListModelCmdResult::cancelTransfer()
{
    control.cancelTransfer();
}

// Runs on progress, on the end of a transfer and on each connection state change. The last known
// value is compared so that transferRunningChanged goes out only when running starts or stops,
// while transferChanged goes out every time.
void CListModelCmdResult::onTransferChanged()
{
    const bool running = control.isTransferring();
    if (running != wasTransferring) {
        wasTransferring = running;
        emit transferRunningChanged();
    }
    emit transferChanged();
}

QString CListModelCmdResult::transferStatus() const
{
    const FileTransfer* running = control.transfer();
    // The controller can still hand out a transfer that has finished, as the transferFinished
    // handler relies on, so a non-null pointer does not mean one is running.
    if (!running || !running->isRunning())
        return QString();
    const FileTransfer::Result& r = running->result();
    const bool pull = running->direction() == FileTransfer::Direction::Pull;
    const QString head = pull ? tr("正在拉取 %1").arg(transfer::remoteNameOf(r.remotePath))
                              : tr("正在推送 %1").arg(QFileInfo(r.localPath).fileName());
    // A negative size means it is not known yet, so no percentage can be given.
    if (r.size < 0)
        return head + tr("（准备中）");
    // Multiplying before dividing keeps the integer result useful: 512 of 2048 bytes gives 25,
    // where dividing first would give 0. An empty file counts as 100, which also avoids dividing
    // by zero.
    const qint64 percent = r.size > 0 ? running->bytesDone() * 100 / r.size : 100;
    return head + tr("（%1%）").arg(percent);
}

QString CListModelCmdResult::transferOutcome(const FileTransfer& finished)
{
    const FileTransfer::Result& r = finished.result();
    const bool pull = finished.direction() == FileTransfer::Direction::Pull;
    // Names the file at its destination: the local name after a pull, the remote name after a
    // push. transferStatus() names the source instead.
    return transferOutcomeText(finished, pull ? QFileInfo(r.localPath).fileName() : transfer::remoteNameOf(r.remotePath));
}

int CListModelCmdResult::runningTransferRow() const
{
    if (!control.isTransferring())
        return -1;
    const CommandRows& rows = control.rows();
    // Searches from the newest row back and stops at the first one carrying a transfer, so rows of
    // earlier transfers are passed over. The array index is flipped to the model row that the view
    // uses.
    for (int i = rows.count() - 1; i >= 0; --i) {
        if (rows.at(i).transfer)
            return flippedRow(i, rows.count());
    }
    return -1;
}

double CListModelCmdResult::transferFraction() const
{
    const FileTransfer* running = control.transfer();
    // Returns -1 both when nothing runs and when the total is still unknown, so a caller must
    // treat a negative value as no measurable progress.
    if (!running || !running->isRunning() || running->bytesTotal() < 0)
        return -1.0;
    // A total of zero counts as complete and avoids a division by zero; otherwise 512 of 2048
    // bytes gives 0.25.
    return running->bytesTotal() == 0 ? 1.0 : double(running->bytesDone()) / double(running->bytesTotal());
}

void CListModelCmdResult::copyItem(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    // The clipboard needs a QGuiApplication. Under a plain QCoreApplication, as in a command-line
    // program or a test, copying does nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(itemAtModelRow(index).content(), QClipboard::Clipboard);
}

void CListModelCmdResult::insertCommandRow(const QString& text, qint32 id)
{
    // No begin or end call belongs here: CommandRows emits its own signals around the append, and
    // the constructor's connections notify the views.
    control.rows().addCommand(text, id);
}

void CListModelCmdResult::addResultText(const QString& text, qint32 id)
{
    control.rows().addResult(text, id);
}

void CListModelCmdResult::setHistory(CommandHistory* history)
{
    if (recall.keptHistory() == history)
        return;
    recall.setHistory(history);
    // The old position referred to the previous history, so browsing starts afresh before anyone
    // hears of the change.
    recall.reset();
    emit historyChanged();
}

QString CListModelCmdResult::previousCmd(const QString& onLine)
{
    return recall.previous(onLine);
}

QString CListModelCmdResult::nextCmd(const QString& onLine)
{
    return recall.next(onLine);
}

// Copies values from the session, its timers and the rows into one snapshot; it does not follow
// later changes.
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
    // A negative port stands for the configured debug port of the box, so a caller passing -1 need
    // not know it. The test has to come before the cast, which would turn -1 into 65535.
    control.hub().receiveDatagram(datagram, sender, quint16(senderPort < 0 ? endpoints().boxDebugPort : senderPort));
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
    // No step gives an empty string rather than the enumerator's name, so QML can test the text
    // for emptiness; failureReason() does the same.
    return control.step() == ConnectionController::Step::None ? QString() : lowerCamelName(control.step());
}

QString CListModelCmdResult::failureReason() const
{
    return control.lastFailure() == ConnectionController::Failure::None ? QString()
                                                                         : lowerCamelName(control.lastFailure());
}

void CListModelCmdResult::cancelAttempt()
{
    control.cancel();
}

int CListModelCmdResult::secondsSinceAnswer() const
{
    const qint64 ms = control.msSinceLastAnswer();
    // The negative case is kept apart because -1 / 1000 is 0 in integer division, which would read
    // as an answer just received. Otherwise the value is rounded down: 2999 ms gives 2.
    return ms < 0 ? -1 : int(ms / 1000);
}

QString CListModelCmdResult::minutesAndSeconds(int seconds) const
{
    return clockText(seconds);
}

int CListModelCmdResult::secondsLeftToWait() const
{
    return control.secondsLeftToWait();
}

void CListModelCmdResult::sendCommand(QString strCommand)
{
    // The command is sent first, because the id it returns decides whether the typed text enters
    // the history.
    commandSent(strCommand, control.sendCommand(strCommand));
}

bool CListModelCmdResult::sendCommandToSeveral(QString strCommand)
{
    // Returns before commandSent(), so a tab without a connection keeps its recall position and
    // adds nothing to the history.
    if (!control.isConnected())
        return false;
    const qint32 id = control.sendCommand(strCommand, true);
    commandSent(strCommand, id); // each tab keeps it: the history holds it once
    return id != 0;
}

// Browsing starts again at the end after each attempt, but the text is kept only when the id is
// not 0, the value that marks a command as not sent. A model without a history skips the storing.
void CListModelCmdResult::commandSent(const QString& typed, qint32 id)
{
    recall.reset();
    if (id != 0 && recall.keptHistory())
        recall.keptHistory()->add(typed);
}

bool CListModelCmdResult::isSingleBoxCommand(QString strCommand) const
{
    return CommandVocabulary::isSingleBoxCommand(strCommand);
}

QStringList CListModelCmdResult::directoryShortcuts()
{
    return CommandVocabulary::directoryShortcuts();
}

QString CListModelCmdResult::offeredCommand()
{
    return CommandVocabulary::debugLogPageCommand();
}

QString CListModelCmdResult::prepareTarget(QString strTarget) const
{
    // The leading :: selects the free function; without it the name would resolve to this method
    // itself.
    return ::prepareTarget(strTarget).text;
}

void CListModelCmdResult::disconnectHost()
{
    // Reset here as well as in the isConnectedChanged handler, so it does not depend on that
    // signal being emitted, for instance when only a pending attempt is dropped.
    recall.reset();
    control.disconnectHost();
}
