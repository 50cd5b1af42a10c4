#include "session/connect/TargetResolver.h"
#include "session/transport/DatagramHub.h"
#include "session/transport/DeviceSession.h"
#include "tests/support/FakeBox.h"
#include "tests/util/IsolatedEndpoints.h"

#include <QtTest>

#include <utility>

// The session core on its own, without the list model or any GUI: a DeviceSession and its
// TargetResolver against fake peers on loopback ports bound as 0, with the waits sped up.
class TestSessionCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void bindFailureIsKept();
    void zeroReceiveBudgetStillHearsEveryDatagram();
    void toolCommandsLeaveTheUsersWaitAlone();
    void droppedDatagramsAreReportedWhenTheyGrow();
    void silenceIsReportedOnTheScaledWait();
    void relayTestWaitsForTheLookupThenTheDelay();
    void lookupOvertakenByAnotherStepIsDropped_data();
    void lookupOvertakenByAnotherStepIsDropped();
};

namespace {
constexpr int kSpeedUp = 10;

QStringList g_sessionLines;
QtMessageHandler g_previousHandler = nullptr;

void captureSessionLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (qstrcmp(context.category, "rd.session") == 0)
        g_sessionLines << text;
    g_previousHandler(type, context, text);
}

#ifdef Q_OS_LINUX
// Datagrams more than the session's receive buffer holds, sent while its event loop waits.
void overflowPort(quint16 port, int datagrams)
{
    QUdpSocket flood;
    const QByteArray datagram(60000, 'x');
    for (int i = 0; i < datagrams; ++i)
        flood.writeDatagram(datagram, QHostAddress::LocalHost, port);
}
#endif
const QString kBox = QStringLiteral("127.0.0.1");

// A hub of its own bound to the console port of the endpoint record, a session on it and its
// resolver.
struct Core {
    Core() : hub(std::make_shared<DatagramHub>())
    {
        bound = hub->bind(endpoints().consoleUdpPort);
        session.setTiming(SessionTiming{kSpeedUp});
        resolver.setTiming(SessionTiming{kSpeedUp});
    }
    std::shared_ptr<DatagramHub> hub;
    DeviceSession session{hub};
    TargetResolver resolver{session};
    bool bound = false;
};

void connectDirect(Core& core, FakeBox& box)
{
    core.resolver.connectHost(kBox);
    QTRY_COMPARE(box.connectTests(), 1);
    box.answerConnectOk();
    QTRY_VERIFY(core.session.isConnected());
}
} // namespace

void TestSessionCore::initTestCase()
{
    endpoints().headerBias = 0x01020304u;
    endpoints().cloudServerHost = QStringLiteral("127.0.0.1");
    QLoggingCategory::setFilterRules(QStringLiteral("rd.session.debug=true"));
    g_previousHandler = qInstallMessageHandler(captureSessionLines);
}

void TestSessionCore::init()
{
    // Nobody listens on the activation ports: every activation request fails at once. The
    // session binds any free port.
    QVERIFY(isolateEndpoints());
    endpoints().relayHostName = QStringLiteral("localhost");
    endpoints().relayFallbackAddress = QStringLiteral("127.0.0.3");
}

void TestSessionCore::bindFailureIsKept()
{
    Core first;
    QVERIFY(first.bound);
    QVERIFY(first.hub->bindError().isEmpty());
    QVERIFY(first.hub->localPort() != 0);

    endpoints().consoleUdpPort = first.hub->localPort();
    Core second; // a second console on the same machine, asking for the port the first one holds
    QVERIFY(!second.bound);
    QVERIFY2(second.hub->bindError().contains(QString::number(endpoints().consoleUdpPort)),
             qPrintable(second.hub->bindError()));
    QCOMPARE(second.hub->localPort(), quint16(0));
}

void TestSessionCore::zeroReceiveBudgetStillHearsEveryDatagram()
{
    // A turn whose budget is spent before it reads must still read one datagram: the socket
    // notifies again only after a read, and a turn that read nothing would leave it deaf.
    Core core;
    FakeBox box;
    QVERIFY(core.bound && box.start(endpoints().boxDebugPort));
    connectDirect(core, box);
    core.hub->setReceiveBudget(0, 0);

    QStringList pieces;
    connect(&core.session, &DeviceSession::resultReceived, this,
            [&pieces](const QString& text, qint32) { pieces << text; });
    const qint32 id = core.session.sendCommand(QStringLiteral("cat /log"));
    constexpr int kPieces = 40;
    for (int i = 0; i < kPieces; ++i)
        box.answerPiece(QString::number(i), id);
    QTRY_COMPARE(pieces.size(), kPieces);
    box.answerPiece(QStringLiteral("later"), id); // and it still hears what comes after
    QTRY_COMPARE(pieces.last(), QStringLiteral("later"));
}

// A file transfer's commands share the connection with the user's: their answers go their own
// way, unexpanded, and a user's command still owed an answer keeps its silence watch.
void TestSessionCore::toolCommandsLeaveTheUsersWaitAlone()
{
    Core core;
    FakeBox box;
    QVERIFY(core.bound && box.start(endpoints().boxDebugPort));
    connectDirect(core, box);
    QSignalSpy results(&core.session, &DeviceSession::resultReceived);
    QSignalSpy toolPieces(&core.session, &DeviceSession::toolPieceReceived);

    core.session.sendCommand(QStringLiteral("cat /big.log")); // never answered
    QVERIFY(core.session.timerState().responseTimerActive);
    const qint32 tool = core.session.sendToolCommand(QStringLiteral("cd <data>"));
    QTRY_COMPARE(box.commands().size(), 2);
    QCOMPARE(box.commandTexts().last(), QStringLiteral("cd <data>")); // no shortcut expansion
    box.answerPiece(QStringLiteral("tool output"), tool);
    QTRY_COMPARE(toolPieces.count(), 1);
    QCOMPARE(toolPieces.first().at(1).toInt(), tool);
    QCOMPARE(results.count(), 0);
    QVERIFY(core.session.timerState().responseTimerActive);

    // Forgotten, its late pieces go nowhere.
    core.session.forgetToolCommand(tool);
    box.answerPiece(QStringLiteral("late"), tool);
    box.answerPiece(QStringLiteral("marker"), core.session.latestCommandId());
    QTRY_COMPARE(results.count(), 1);
    QCOMPARE(toolPieces.count(), 1);
}

void TestSessionCore::droppedDatagramsAreReportedWhenTheyGrow()
{
#ifndef Q_OS_LINUX
    QSKIP("the system's drop count is read on Linux only");
#else
    Core core;
    FakeBox box;
    QVERIFY(core.bound && box.start(endpoints().boxDebugPort));
    const int granted = core.hub->receiveBufferBytes();
    qInfo("receive buffer granted: %d bytes of %d asked", granted, DatagramHub::kReceiveBufferBytes);
    QVERIFY(granted > 0);
    connectDirect(core, box);
    const QRegularExpression dropLine(QStringLiteral("datagrams dropped by the system: (\\d+) \\(total (\\d+)\\)"));
    auto dropLines = [&] {
        QStringList lines;
        for (const QString& line : g_sessionLines)
            if (dropLine.match(line).hasMatch())
                lines << line;
        return lines;
    };
    g_sessionLines.clear();

    // Twice the buffer in 60 KB datagrams; the keep-alive tick notices within a few ticks.
    const int flood = 2 * granted / 60000 + 20;
    overflowPort(core.hub->localPort(), flood);
    QTRY_COMPARE(dropLines().size(), 1);
    const QRegularExpressionMatch first = dropLine.match(dropLines().first());
    const quint64 dropped = first.captured(1).toULongLong();
    QVERIFY2(dropped > 0 && dropped < quint64(flood), qPrintable(dropLines().first()));
    QCOMPARE(first.captured(2).toULongLong(), dropped);
    QCOMPARE(core.hub->droppedDatagrams(), dropped);

    // No new drops, no new line; the next overflow says how many more and the new total.
    QCOMPARE(core.hub->checkDroppedDatagrams(), dropped);
    QCOMPARE(dropLines().size(), 1);
    overflowPort(core.hub->localPort(), flood);
    QVERIFY(core.hub->checkDroppedDatagrams() > dropped);
    QCOMPARE(dropLines().size(), 2);
    const QRegularExpressionMatch second = dropLine.match(dropLines().last());
    QCOMPARE(second.captured(1).toULongLong() + dropped, second.captured(2).toULongLong());
    QCOMPARE(core.hub->droppedDatagrams(), second.captured(2).toULongLong());
#endif
}

void TestSessionCore::silenceIsReportedOnTheScaledWait()
{
    Core core;
    FakeBox box;
    QVERIFY(core.bound && box.start(endpoints().boxDebugPort));
    QSignalSpy tips(&core.session, &DeviceSession::messageTip);
    QElapsedTimer clock;
    clock.start();
    core.resolver.connectHost(kBox);
    QTRY_COMPARE(box.connectTests(), 1);
    // Direct attempt: one expiry of the 2000 ms wait, here a tenth of it.
    QTRY_COMPARE(tips.count(), 1);
    QCOMPARE(tips.first().first().toString(), QStringLiteral("目标主机无响应"));
    QVERIFY2(clock.elapsed() >= (450 + 2000) / kSpeedUp, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!core.session.isConnected());
}

void TestSessionCore::relayTestWaitsForTheLookupThenTheDelay()
{
    Core core;
    FakeBox relay;
    QVERIFY(core.bound && relay.start(endpoints().relayPort));
    QElapsedTimer sinceActivation;
    QString addressAtActivationEnd = QStringLiteral("unset");
    connect(&core.resolver, &TargetResolver::activationFinished, this, [&] {
        sinceActivation.start();
        addressAtActivationEnd = core.session.targetState().pendingAddress;
    });
    core.resolver.connectHost(QStringLiteral("836777215"));
    QTRY_COMPARE(relay.connectTests(), 1);
    QCOMPARE(addressAtActivationEnd, QString()); // looked up only after the activation ended
    QCOMPARE(core.session.targetState().pendingAddress, kBox);
    QVERIFY2(sinceActivation.elapsed() >= 850 / kSpeedUp, qPrintable(QString::number(sinceActivation.elapsed())));
    QCOMPARE(relay.received().first().header, 0x01020304u + 836777215u);
}

void TestSessionCore::lookupOvertakenByAnotherStepIsDropped_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("pendingAddressAfter");
    QTest::newRow("disconnect") << "disconnect" << "";
    QTest::newRow("attempt at an address") << "127.0.0.4" << "127.0.0.4";
    QTest::newRow("attempt at another number") << "77" << "127.0.0.1";
}

void TestSessionCore::lookupOvertakenByAnotherStepIsDropped()
{
    QFETCH(QString, step);
    QFETCH(QString, pendingAddressAfter);
    Core core;
    FakeBox relay;
    QVERIFY(core.bound && relay.start(endpoints().relayPort));
    g_sessionLines.clear();
    // The step comes as soon as the first activation has ended: queued, it runs right after the
    // resolver has started the relay lookup, before the lookup can answer. Its context goes
    // first, so no step is left queued once the test is over.
    bool stepped = false;
    QObject stepContext;
    connect(&core.resolver, &TargetResolver::activationFinished, &stepContext, [&] {
        if (std::exchange(stepped, true))
            return; // a later attempt's activation
        if (step == QLatin1String("disconnect")) {
            core.resolver.abandon();
            core.session.disconnectHost();
        } else {
            core.resolver.connectHost(step);
        }
    }, Qt::QueuedConnection);
    // The activation port refuses (init), so the request ends at once and the lookup starts.
    QVERIFY(core.resolver.connectHost(QStringLiteral("5")));
    QTRY_VERIFY(stepped);
    // The first attempt's lookup answers and is dropped. A test it had scheduled would leave
    // one delay later: wait longer than that, then send the relay a sentinel; loopback keeps
    // the order, so a test sent before the sentinel would be recorded before it.
    QTRY_VERIFY(g_sessionLines.contains(QStringLiteral("Relay lookup of an ended attempt dropped")));
    const int expected = step == QLatin1String("77") ? 1 : 0;
    if (expected)
        QTRY_COMPARE(relay.connectTests(), 1); // the new attempt's own test
    QElapsedTimer delay;
    delay.start();
    QTRY_VERIFY(delay.elapsed() > 3 * 850 / kSpeedUp);
    QUdpSocket sentinel;
    sentinel.writeDatagram(QByteArray("sentinel"), QHostAddress(kBox), relay.port());
    QTRY_VERIFY(!relay.received().isEmpty() && relay.received().last().bytes == "sentinel");
    // The first attempt's lookup sent no test of its own: only the new attempt tests (after its
    // own failed activation and, for a number, its own lookup).
    QCOMPARE(relay.connectTests(), expected);
    if (expected)
        QCOMPARE(relay.received().first().header, 0x01020304u + 77u);
    QCOMPARE(core.session.targetState().pendingAddress, pendingAddressAfter);
}

QTEST_GUILESS_MAIN(TestSessionCore)
#include "tst_session_core.moc"
