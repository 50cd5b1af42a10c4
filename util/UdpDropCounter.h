#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Datagrams the system dropped on one UDP socket because its receive buffer was full, read from
// the "drops" column of /proc/net/udp and /proc/net/udp6 (Linux). Only those tables and the
// socket's /proc/self/fd link are read, never the socket itself, so the owner of the socket
// (QUdpSocket) keeps its reads to itself. On other systems it finds nothing.
class UdpDropCounter
{
public:
    // Follows the socket bound to `localPort`. `descriptor` (-1: unknown) tells it apart from
    // other sockets on the same port by the inode its descriptor link names.
    void follow(quint16 localPort, qintptr descriptor);

    // The socket's drops since it was opened; nothing when it cannot be found (not followed,
    // no /proc, another system).
    [[nodiscard]] std::optional<quint64> read() const;

    // The drops in one /proc/net/udp or /proc/net/udp6 text of the row on `localPort` with
    // that inode (0: the one row on that port). Nothing when no row matches, or several rows
    // on that port match and the inode cannot tell them apart. Malformed rows are skipped.
    [[nodiscard]] static std::optional<quint64> dropsIn(const QByteArray& table, quint16 localPort, quint64 inode);

    // The inode of a socket descriptor's link text ("socket:[12345]"); 0 for anything else.
    [[nodiscard]] static quint64 socketInode(const QString& linkTarget);

private:
    quint16 port = 0;
    quint64 inode = 0;
};
