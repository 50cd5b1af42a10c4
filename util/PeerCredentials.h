#pragma once

#include <QString>
#include <QtGlobal>

// Whether the process at the other end of a local socket runs as the same user as this one.
// Linux: SO_PEERCRED; other Unix systems: getpeereid. Windows: the user of the process at the
// other end of the named pipe (PeerCredentialsWin.cpp).
[[nodiscard]] bool peerIsSameUser(qintptr localSocketDescriptor);

// Where the console's port-lending socket for `port` lives: in the user's runtime folder
// (private to the user), or, on Windows, a pipe name carrying the user's name.
[[nodiscard]] QString portLendingSocketName(quint16 port);
