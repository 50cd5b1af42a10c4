/*
 * Tests the reading of one UDP socket's drop count from the kernel's socket tables, first on
 * made-up text and then on live sockets. The parsing tests are table-driven: rows built by a
 * helper are joined under a header and handed to the parser, with -1 in the expected column for
 * "no answer". The link test checks the step that turns a descriptor's link text into an inode,
 * the number that tells apart sockets sharing a port. The last test overfills a real loopback
 * socket and skips where the platform or /proc can't support it.
 */
#include "util/UdpDropCounter.h"

#include <QUdpSocket>
#include <QtTest>

// The drops column of /proc/net/udp and /proc/net/udp6, read for one socket.
class TestUdpDropCounter : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs a slot ending in _data before the slot of the same name, to fill its rows; it
    // isn't a test itself.
    void dropsIn_data();
    void dropsIn();
    void socketInode_data();
    void socketInode();
    void countsWhatAFullBufferDropped();
};

namespace {

// The header has more words than a row has fields: tx_queue and rx_queue are two words here but
// one colon-joined field in a row, as are tr and tm->when. Header word positions therefore don't
// index row fields.
const QByteArray kHeader =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
const QByteArray kHeader6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when "
    "retrnsmt   uid  timeout inode ref pointer drops\n";

// A row as the kernel writes it; 0x4B30 is port 19248.
QByteArray row(const char* local, quint64 inode, quint64 drops)
{
    // Split on whitespace and counted from 0, the local address is field 1, the inode field 9 and
    // the drops field 12.
    return QByteArrayLiteral(" 1011: ") + local
        + " 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 " + QByteArray::number(inode)
        + " 2 0000000000000000 " + QByteArray::number(drops) + '\n';
}

#ifdef Q_OS_LINUX
// What /proc shows of our sockets, for the reason of a skip: some sandboxes hide them.
QString procView(quint16 port)
{
    QStringList seen;
    seen << (QFileInfo(QStringLiteral("/proc/self/fd")).isDir() ? QStringLiteral("/proc/self/fd is there")
                                                                 : QStringLiteral("no /proc/self/fd"));
    for (const QString& path : {QStringLiteral("/proc/net/udp"), QStringLiteral("/proc/net/udp6")}) {
        QFile table(path);
        if (!table.open(QIODevice::ReadOnly)) {
            seen << path + QStringLiteral(" unreadable");
            continue;
        }
        const QList<QByteArray> rows = table.readAll().split('\n');
        // The port is matched as four upper-case hex digits between a colon and a space, so 80
        // becomes ":0050 " and can't match inside a longer number.
        const QByteArray portText = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
        int withPort = 0;
        for (const QByteArray& line : rows)
            withPort += line.contains(portText) ? 1 : 0;
        seen << QStringLiteral("%1: %2 lines, %3 on our port").arg(path).arg(rows.size()).arg(withPort);
    }
    return seen.join(QStringLiteral("; "));
}
#endif

} // namespace

void TestUdpDropCounter::dropsIn_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<quint64>("inode");
    QTest::addColumn<qint64>("expected"); // -1: not found

    // Inode 0 in these rows means the inode is unknown, so only the port can pick the row. Each
    // row has its own drop count, so a wrong pick shows in the result.
    const QByteArray ours = row("00000000:4B30", 5001, 17);
    const QByteArray otherPort = row("00000000:4B31", 5002, 99);
    const QByteArray otherAddress = row("0100007F:4B30", 5003, 4); // 127.0.0.1, same port
    QTest::newRow("empty text") << QByteArray() << quint64(0) << qint64(-1);
    QTest::newRow("header only") << kHeader << quint64(0) << qint64(-1);
    QTest::newRow("no row on the port") << kHeader + otherPort << quint64(0) << qint64(-1);
    QTest::newRow("the row on the port") << kHeader + otherPort + ours << quint64(0) << qint64(17);
    QTest::newRow("the row on the port, its inode") << kHeader + ours << quint64(5001) << qint64(17);
    QTest::newRow("the port, another inode") << kHeader + ours << quint64(4242) << qint64(-1);
    QTest::newRow("two sockets on the port, inode picks") << kHeader + otherAddress + ours << quint64(5001) << qint64(17);
    QTest::newRow("two sockets on the port, inode picks the other") << kHeader + otherAddress + ours << quint64(5003)
                                                                     << qint64(4);
    // Without an inode the two rows can't be told apart, so the answer is none, neither the first
    // row's 4 nor the sum 21.
    QTest::newRow("two sockets on the port, no inode") << kHeader + otherAddress + ours << quint64(0) << qint64(-1);
    QTest::newRow("IPv6 row") << kHeader6 + row("00000000000000000000000000000000:4B30", 6001, 3) << quint64(6001)
                              << qint64(3);
    QTest::newRow("IPv6 loopback row, no inode") << kHeader6 + row("00000000000000000000000001000000:4B30", 6002, 0)
                                                 << quint64(0) << qint64(0);
    // Cut to 32 bits, 5000000000 would come out as 705032704.
    QTest::newRow("drops above 32 bits") << kHeader + row("00000000:4B30", 5001, 5000000000ULL) << quint64(5001)
                                         << qint64(5000000000LL);
    QTest::newRow("no trailing line break") << kHeader + ours.chopped(1) << quint64(0) << qint64(17);

    // Malformed rows are skipped, and the good row is still found among them.
    const QByteArray malformed = QByteArrayLiteral(" 1: 00000000:4B30 00000000:0000 07\n")           // cut short
        + row("00000000:ZZZZ", 5001, 8)                                                              // port not hex
        + row("000000004B30", 5001, 8)                                                               // no colon
        + row(":4B30", 5001, 8)                                                                      // no address
        + QByteArrayLiteral(" 2: 00000000:4B30 00000000:0000 07 0:0 0:0 0 0 0 x 2 0 8\n")            // inode not a number
        + QByteArrayLiteral(" 3: 00000000:4B30 00000000:0000 07 0:0 0:0 0 0 0 5001 2 0 -8\n")        // negative drops
        + QByteArrayLiteral(" 4: 00000000:4B30 00000000:0000 07 0:0 0:0 0 0 0 5001 2 0 \xff\xfe\n") // binary drops
        + QByteArray(300, ' ') + '\n' + QByteArray("\0\0\0", 3) + '\n';
    // The rows with a bad port, address or drops field carry inode 5001 too, so the inode alone
    // must not be enough to accept them. Taking one that ends in 8 would not give the expected 17.
    QTest::newRow("malformed rows, then ours") << kHeader + malformed + ours << quint64(5001) << qint64(17);
    QTest::newRow("malformed rows only") << kHeader + malformed << quint64(5001) << qint64(-1);
    // 0x14B30 is 84784; cut to 16 bits it would become 0x4B30 and wrongly match 19248.
    QTest::newRow("port above 16 bits") << kHeader + row("00000000:14B30", 5001, 8) << quint64(5001) << qint64(-1);
}

void TestUdpDropCounter::dropsIn()
{
    QFETCH(QByteArray, table);
    QFETCH(quint64, inode);
    QFETCH(qint64, expected);
    const std::optional<quint64> drops = UdpDropCounter::dropsIn(table, 19248, inode);
    // A found row with 0 drops must differ from no row at all, so presence is compared first.
    // QCOMPARE returns on a mismatch, so the -1 never reaches the cast below.
    QCOMPARE(drops.has_value(), expected >= 0);
    if (drops)
        QCOMPARE(*drops, quint64(expected));
}

void TestUdpDropCounter::socketInode_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<quint64>("inode");
    QTest::newRow("socket") << "socket:[123456]" << quint64(123456);
    QTest::newRow("pipe") << "pipe:[123456]" << quint64(0);
    // The socket text must start the link; here it is only the end of a file's path.
    QTest::newRow("file") << "/tmp/socket:[1]" << quint64(0);
    QTest::newRow("not closed") << "socket:[123" << quint64(0);
    // A partial parse would give 12, and a hex one 298; the whole text between the brackets must
    // be decimal.
    QTest::newRow("not a number") << "socket:[12a]" << quint64(0);
    QTest::newRow("empty brackets") << "socket:[]" << quint64(0);
    QTest::newRow("empty") << QString() << quint64(0);
}

void TestUdpDropCounter::socketInode()
{
    QFETCH(QString, link);
    QFETCH(quint64, inode);
    QCOMPARE(UdpDropCounter::socketInode(link), inode);
}

void TestUdpDropCounter::countsWhatAFullBufferDropped()
{
#ifndef Q_OS_LINUX
    QSKIP("the drops column is Linux's");
#else
    // A socket that never reads, with the smallest buffer, beside another socket on the same port
    // (another loopback address): only the full one's drops count.
    QUdpSocket full;
    // Port 0 lets the system choose a free port, which the neighbour then reuses on its own
    // address.
    QVERIFY(full.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QUdpSocket neighbour;
    if (!neighbour.bind(QHostAddress(QStringLiteral("127.0.0.2")), full.localPort()))
        QSKIP("127.0.0.2 is not a loopback address here");
    // Set after bind, because QUdpSocket has no native socket to apply the option to before that.
    // Linux raises the 1 to its own minimum, so a few datagrams still fit.
    full.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1);
    UdpDropCounter counter;
    counter.follow(full.localPort(), full.socketDescriptor());
    const std::optional<quint64> before = counter.read();
    if (!before)
        QSKIP(qPrintable(QStringLiteral("this machine's /proc does not show the socket: ") + procView(full.localPort())));
    // A fresh socket starts at 0, so the later reading is due to the datagrams sent below alone.
    QCOMPARE(*before, quint64(0));

    QUdpSocket sender;
    const QByteArray datagram(1000, 'x');
    for (int i = 0; i < 200; ++i)
        sender.writeDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), full.localPort());
    // Nothing has read from the full socket, so what its buffer couldn't hold has been dropped: if
    // 3 datagrams fit, the count is 197.
    const std::optional<quint64> after = counter.read();
    QVERIFY(after.has_value());
    QVERIFY2(*after > 100, qPrintable(QString::number(*after))); // a few fit, the rest were dropped
    QVERIFY2(*after < 200, qPrintable(QString::number(*after)));

    // The neighbour shares the port but received nothing. A count taken by port alone would show
    // the full socket's drops here, or no value, instead of 0.
    UdpDropCounter neighbours;
    neighbours.follow(neighbour.localPort(), neighbour.socketDescriptor());
    QCOMPARE(neighbours.read(), std::optional<quint64>(0));
#endif
}

QTEST_MAIN(TestUdpDropCounter)
#include "tst_udp_drop_counter.moc"
