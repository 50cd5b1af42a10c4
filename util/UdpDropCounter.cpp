#include "util/UdpDropCounter.h"

#include <QFile>
#include <QList>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// Columns of a row: "sl:", local address:port, remote address:port, st, tx:rx queue, tr:when,
// retrnsmt, uid, timeout, inode, ref, pointer, drops.
constexpr int kLocalColumn = 1;
constexpr int kInodeColumn = 9;
constexpr int kDropsColumn = 12;

std::optional<quint64> numberIn(const QByteArray& text, int base)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, base);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

} // namespace

void UdpDropCounter::follow(quint16 localPort, qintptr descriptor)
{
    port = localPort;
    inode = 0;
#ifdef Q_OS_LINUX
    if (descriptor < 0)
        return;
    // The link, not the descriptor: "socket:[inode]".
    char target[64] = {};
    const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(static_cast<qint64>(descriptor));
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length > 0)
        inode = socketInode(QString::fromLatin1(target, static_cast<int>(length)));
#else
    Q_UNUSED(descriptor)
#endif
}

std::optional<quint64> UdpDropCounter::read() const
{
#ifdef Q_OS_LINUX
    if (port == 0)
        return std::nullopt;
    for (const char* path : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile table(QString::fromLatin1(path));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<quint64> drops = dropsIn(table.readAll(), port, inode))
            return drops;
    }
#endif
    return std::nullopt;
}

std::optional<quint64> UdpDropCounter::dropsIn(const QByteArray& table, quint16 localPort, quint64 inode)
{
    std::optional<quint64> found;
    int matches = 0;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() <= kDropsColumn)
            continue; // the header has as many words, but no port in its second one
        const QByteArray& local = columns.at(kLocalColumn);
        const int colon = local.lastIndexOf(':');
        const std::optional<quint64> rowPort = colon > 0 ? numberIn(local.mid(colon + 1), 16) : std::nullopt;
        const std::optional<quint64> rowInode = numberIn(columns.at(kInodeColumn), 10);
        const std::optional<quint64> drops = numberIn(columns.at(kDropsColumn), 10);
        if (!rowPort || !rowInode || !drops || *rowPort != localPort)
            continue;
        if (inode != 0 && *rowInode != inode)
            continue;
        found = drops;
        ++matches;
    }
    // Two sockets on one port (another address, or shared) and no inode: neither is known to be ours.
    return matches == 1 ? found : std::nullopt;
}

quint64 UdpDropCounter::socketInode(const QString& linkTarget)
{
    const QLatin1String prefix("socket:[");
    if (!linkTarget.startsWith(prefix) || !linkTarget.endsWith(QLatin1Char(']')))
        return 0;
    bool ok = false;
    const quint64 value = linkTarget.mid(prefix.size(), linkTarget.size() - prefix.size() - 1).toULongLong(&ok);
    return ok ? value : 0;
}
