/*
 * Compares the user at the other end of a local socket with this process's user, and builds the
 * port-lending socket's name. The preprocessor picks each function's body by platform.
 */
#include "util/PeerCredentials.h"

#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#if defined(Q_OS_WIN)
#include <QDir>
#endif

bool peerIsSameUser(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed query counts as a different user.
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0)
        return false;
    return uid == ::getuid();
#else
    Q_UNUSED(descriptor)
    return true;
#endif
}

QString portLendingSocketName(quint16 port)
{
#if defined(Q_OS_WIN)
    // The home folder's last part serves as the user name: "dev" and 19248 give
    // "remote-debugger-port-dev-19248".
    const QString user = QDir::home().dirName();
    return QStringLiteral("remote-debugger-port-%1-%2").arg(user).arg(port);
#else
    // Qt makes the runtime folder the user's own (0700) or refuses it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/remote-debugger-port-%1").arg(port);
#endif
}
