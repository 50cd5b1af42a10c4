/*
 * Asks the kernel for the uid behind a local socket and compares it with this process's, and
 * places the port-lending socket in the runtime folder.
 */
#include "util/PeerCredentials.h"

#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

bool peerIsSameUser(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // If the kernel cannot name the peer, the answer is false.
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    // The gid is required by the call but plays no part in the result.
    if (::getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0)
        return false;
    return uid == ::getuid();
#endif
}

QString portLendingSocketName(quint16 port)
{
    // Qt makes the runtime folder the user's own (0700) or refuses it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/remote-debugger-port-%1").arg(port);
}
