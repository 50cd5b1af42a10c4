/*
 * Works out the local and remote ends of a transfer from text and the local file system alone.
 * Proposals and checks resolve against the same local folder, and the checks return either a path
 * or a message without changing anything. Only the remember methods move the folders, so they
 * belong after a transfer has started, not after a mere check.
 */
#include "session/TransferPaths.h"

#include "session/transfer/FileTransfer.h"
#include "session/transfer/TransferCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

// Must end in "/", because proposedRemotePath() appends the file name directly.
const QString TransferPaths::kDefaultRemoteFolder = QStringLiteral("/data/local/tmp/");

QString TransferPaths::localPathOf(const QString& pathOrUrl)
{
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

QString TransferPaths::localFolder() const
{
    // The remembered folder is tested each time, since it may have been removed after the transfer
    // that set it.
    for (const QString& folder : {lastLocalFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QString TransferPaths::proposedRemoteFolder() const
{
    return lastRemoteFolder.isEmpty() ? kDefaultRemoteFolder : lastRemoteFolder;
}

QString TransferPaths::proposedLocalPath(const QString& remote) const
{
    const QString folder = localFolder();
    const QString name = FileTransfer::localNameFor(remote.trimmed());
    if (name.isEmpty())
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return QDir(folder).filePath(name);
}

QString TransferPaths::proposedRemotePath(const QString& localPathOrUrl) const
{
    return proposedRemoteFolder() + QFileInfo(localPathOf(localPathOrUrl.trimmed())).fileName();
}

QString TransferPaths::pullDestination(const QString& remote, const QString& localPathOrUrl) const
{
    QString path = localPathOf(localPathOrUrl.trimmed());
    // Must come before the relative-path step: an empty path counts as relative and would turn
    // into the proposed folder.
    if (path.isEmpty())
        return QString();
    if (QDir::isRelativePath(path))
        path = QDir(localFolder()).filePath(path);
    // A trailing "/" marks a folder even when none exists there. With the proposed folder /home/u,
    // pulling /data/a.log to "logs/" gives /home/u/logs/a.log; checkPull() then reports a missing
    // logs folder.
    if (path.endsWith(QLatin1Char('/')) || QFileInfo(path).isDir()) {
        const QString name = FileTransfer::localNameFor(remote.trimmed());
        if (name.isEmpty())
            return QString();
        path = QDir(path).filePath(name);
    }
    return QDir::cleanPath(path);
}

bool TransferPaths::pullWouldReplace(const QString& remote, const QString& localPathOrUrl) const
{
    const QString destination = pullDestination(remote, localPathOrUrl);
    // An existing folder of that name gives false here; checkPull() refuses that case itself.
    return !destination.isEmpty() && QFileInfo(destination).isFile();
}

TransferPaths::Checked TransferPaths::checkPull(const QString& remote, const QString& localPathOrUrl) const
{
    const QString remotePath = remote.trimmed();
    if (const QString problem = FileTransfer::remotePathProblem(remotePath); !problem.isEmpty())
        return {QString(), problem};
    if (remotePath.endsWith(QLatin1Char('/')))
        return {QString(), tr("请填写远程文件名：%1 是一个目录").arg(remotePath)};
    // Tested apart from pullDestination(), whose empty result can also mean that the remote name
    // cannot serve as a local one; each case has its own message.
    if (localPathOf(localPathOrUrl.trimmed()).isEmpty())
        return {QString(), tr("没有本地文件名")};
    const QString destination = pullDestination(remotePath, localPathOrUrl);
    if (destination.isEmpty())
        return {QString(), tr("请填写本地文件名")};
    const QFileInfo file(destination);
    // Still possible after the remote name was added: the chosen folder may hold a folder called
    // a.log.
    if (file.isDir())
        return {QString(), tr("%1 是一个文件夹").arg(destination)};
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return {QString(), tr("本地文件夹不存在：%1").arg(folder.absoluteFilePath())};
    if (!folder.isWritable())
        return {QString(), tr("无法写入本地文件夹：%1").arg(folder.absoluteFilePath())};
    return {destination, QString()};
}

TransferPaths::Checked TransferPaths::checkPush(const QString& localPathOrUrl, const QString& remote) const
{
    QString path = localPathOf(localPathOrUrl.trimmed());
    if (path.isEmpty())
        return {QString(), tr("没有本地文件")};
    if (QDir::isRelativePath(path))
        path = QDir(localFolder()).filePath(path);
    const QFileInfo file(path);
    if (!file.exists())
        return {QString(), tr("本地文件不存在：%1").arg(path)};
    if (file.isDir())
        return {QString(), tr("%1 是一个文件夹：一次只能推送一个文件").arg(path)};
    if (!file.isReadable())
        return {QString(), tr("无法读取本地文件：%1").arg(path)};
    // A trailing "/" gets no refusal of its own here, unlike in checkPull(), because a push may
    // name just the remote folder.
    if (const QString problem = FileTransfer::remotePathProblem(remote.trimmed()); !problem.isEmpty())
        return {QString(), problem};
    return {file.absoluteFilePath(), QString()};
}

void TransferPaths::rememberPull(const QString& remote, const QString& localFile)
{
    lastLocalFolder = QFileInfo(localFile).absolutePath();
    rememberRemoteFolder(transfer::remoteFolderOf(remote.trimmed()));
}

void TransferPaths::rememberPush(const QString& localFile, const QString& remote)
{
    lastLocalFolder = QFileInfo(localFile).absolutePath();
    const QString remotePath = remote.trimmed();
    rememberRemoteFolder(remotePath.endsWith(QLatin1Char('/')) ? remotePath : transfer::remoteFolderOf(remotePath));
}

void TransferPaths::rememberRemoteFolder(const QString& folder)
{
    // Keeps the rule that a remembered remote folder ends in "/", on which proposedRemotePath()
    // relies.
    lastRemoteFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
