#include "util/PeerCredentials.h"

#include <QByteArray>
#include <QDir>

#include <windows.h>

namespace {

// The security identifier of the user a process runs as; empty when it cannot be read.
QByteArray userOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    QByteArray sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size > 0) {
        QByteArray buffer(int(size), '\0');
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.constData());
            if (IsValidSid(user->User.Sid))
                sid = QByteArray(static_cast<const char*>(user->User.Sid), int(GetLengthSid(user->User.Sid)));
        }
    }
    CloseHandle(token);
    return sid;
}

} // namespace

bool peerIsSameUser(qintptr descriptor)
{
    // The pipe's access list keeps other users from connecting to a console's pipe; this check
    // also keeps a run from talking to a pipe that another user created under the console's name.
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    if (descriptor == -1 || pipe == nullptr)
        return false;
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return false;
    ULONG peerId = 0;
    const BOOL known = (flags & PIPE_SERVER_END) != 0 ? GetNamedPipeClientProcessId(pipe, &peerId)
                                                       : GetNamedPipeServerProcessId(pipe, &peerId);
    if (!known || peerId == 0)
        return false;
    HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peerId);
    if (peer == nullptr)
        return false; // another user's process is closed to us
    const QByteArray theirs = userOf(peer);
    CloseHandle(peer);
    const QByteArray ours = userOf(GetCurrentProcess());
    return !ours.isEmpty() && theirs == ours;
}

QString portLendingSocketName(quint16 port)
{
    // Named pipes share one namespace on the computer: the user's name keeps two users' consoles
    // on the same port apart (the pipe's access list and the check above keep them safe).
    const QString user = QDir::home().dirName();
    return QStringLiteral("remote-debugger-port-%1-%2").arg(user).arg(port);
}
