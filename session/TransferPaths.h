#pragma once

#include <QCoreApplication>
#include <QString>

// Where a tab's transfers go: the paths its dialogs propose, and the checks of the paths the
// user gave before a transfer starts, with the folders of the latest transfer remembered for the
// next proposal. No connection and no window: the list model asks, and the tests ask directly.
class TransferPaths
{
    Q_DECLARE_TR_FUNCTIONS(TransferPaths)
public:
    // What a check of a transfer's paths found: the path to use, or why not (in the user's words).
    struct Checked {
        QString path;  // pull: the local file to write; push: the local file to read (absolute)
        QString error; // empty when the paths are good
    };

    // The remote folder the pull dialog starts with when nothing was transferred yet.
    static const QString kDefaultRemoteFolder;

    // A path, or a file URL as a file dialog or a drop gives it, as a local path.
    [[nodiscard]] static QString localPathOf(const QString& pathOrUrl);

    // The last remote folder used, with "/" (else the default one).
    [[nodiscard]] QString proposedRemoteFolder() const;
    // Where a pull of `remote` is proposed to land: the remote file's name in the folder of the
    // last transfer (else Documents, else home). Only the folder, ending in "/", when that name
    // cannot be a local one ("..", a name with "/"...): the user names the file.
    [[nodiscard]] QString proposedLocalPath(const QString& remote) const;
    // Where a push of a local file is proposed to go: its name in the last remote folder used.
    [[nodiscard]] QString proposedRemotePath(const QString& localPathOrUrl) const;
    // True when a pull of `remote` to `localPathOrUrl` would replace a file that exists.
    [[nodiscard]] bool pullWouldReplace(const QString& remote, const QString& localPathOrUrl) const;

    // A pull of the box's file `remote` to `localPathOrUrl` (a local folder, or a path ending in
    // "/", gets the remote file's name; a relative path lies in the proposed folder).
    [[nodiscard]] Checked checkPull(const QString& remote, const QString& localPathOrUrl) const;
    // A push of `localPathOrUrl` to `remote` on the box (a path ending in "/" names a folder).
    [[nodiscard]] Checked checkPush(const QString& localPathOrUrl, const QString& remote) const;

    // A transfer between these paths started: the next proposals start from their folders.
    void rememberPull(const QString& remote, const QString& localFile);
    void rememberPush(const QString& localFile, const QString& remote);

private:
    // The local file a pull writes, as an absolute path; empty when the user must name it.
    [[nodiscard]] QString pullDestination(const QString& remote, const QString& localPathOrUrl) const;
    // The folder proposals start from: the last transfer's, else Documents, else home.
    [[nodiscard]] QString localFolder() const;
    void rememberRemoteFolder(const QString& folder);

    QString lastLocalFolder;  // of the latest transfer's local file
    QString lastRemoteFolder; // of the latest transfer's remote file, with "/"
};
