// The console's session core takes a long paced stream from rd-sandbox without losing a
// datagram, on the direct route and through the relay: every numbered line arrives, in order.
// RD_INTAKE_BYTES sets the amount (10 MiB by default; the suite streams 2 MiB), at 3 MiB/s.
// Prints the time, the receive buffer the system granted and the datagrams it dropped;
// bench/bench_intake measures the same with more options.
#include "sim/SandboxEndpoints.h"
#include "tests/e2e/SandboxProcess.h"
#include "tests/stress/StreamIntake.h"

#include <QtTest>
#include <memory>

class TestStreamIntake : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLineArrivesInOrder_data();
    void everyLineArrivesInOrder();

private:
    std::unique_ptr<SandboxProcess> sandbox;
};

void TestStreamIntake::initTestCase()
{
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE), QStringList{QStringLiteral("--active")});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), sandbox->ports());
}

void TestStreamIntake::cleanupTestCase()
{
    sandbox.reset();
}

void TestStreamIntake::everyLineArrivesInOrder_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("stallMs"); // the console's event loop blocked this long, soon and then every second
    QTest::newRow("direct, 1 KB pieces") << "127.0.0.1" << 1024 << 0;
    QTest::newRow("direct, 30 KB pieces") << "127.0.0.1" << 30720 << 0;
    QTest::newRow("direct, 1 KB pieces, console busy 500 ms a second") << "127.0.0.1" << 1024 << 500;
    // Small pieces make the most datagrams; a long one compresses to a few kilobytes on the wire.
    QTest::newRow("relay, 1 KB pieces, console busy 500 ms a second") << "300000002" << 1024 << 500;
}

void TestStreamIntake::everyLineArrivesInOrder()
{
    QFETCH(QString, target);
    QFETCH(int, pieceBytes);
    QFETCH(int, stallMs);
    const qint64 bytes = qEnvironmentVariableIsSet("RD_INTAKE_BYTES") ? qEnvironmentVariable("RD_INTAKE_BYTES").toLongLong()
                                                                       : 10 * 1024 * 1024;
    const StreamRequest request{bytes, 3 * 1024 * 1024, pieceBytes};
    StreamIntake intake;
    intake.stallMs = stallMs;
    const StreamIntake::Result result = intake.run(target, request);
    qInfo("%lld bytes in %lld pieces in %.2f s (%.2f MiB/s); receive buffer %d bytes; %llu datagrams dropped by the system",
          result.bytes, result.pieces, result.seconds, double(result.bytes) / 1048576.0 / qMax(result.seconds, 1e-9),
          result.receiveBufferBytes, static_cast<unsigned long long>(result.dropped));
    // Zero loss is the promise of the large receive buffer: where the system grants less (Linux:
    // net.core.rmem_max below 4 MiB), the test cannot prove it and says why instead of passing
    // or failing by chance.
    QVERIFY2(result.receiveBufferBytes >= DatagramHub::kReceiveBufferBytes,
             qPrintable(QStringLiteral("receive buffer %1 bytes granted of %2 asked: raise net.core.rmem_max to 4194304")
                            .arg(result.receiveBufferBytes)
                            .arg(DatagramHub::kReceiveBufferBytes)));
    QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    QCOMPARE(result.bytes, bytes);
    QCOMPARE(result.dropped, quint64(0));
}

QTEST_GUILESS_MAIN(TestStreamIntake)
#include "tst_stream_intake.moc"
