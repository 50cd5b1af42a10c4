// The console's own device session (CListModelCmdResult) against a running rd-sandbox on free
// ports: the sandbox must speak exactly what the console speaks, on both routes.
#include "cloud/CloudServerConfig.h"
#include "session/ListModelCmdResult.h"
#include "sim/SandboxEndpoints.h"
#include "tests/e2e/SandboxProcess.h"
#include "util/Endpoints.h"

#include <QtTest>
#include <memory>

class TestConsoleInterop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectAndRun_data();
    void connectAndRun();

private:
    // Content of the result row of the newest command, raw and as the list shows it.
    static QString newestResult(const CListModelCmdResult& model, int role);

    std::unique_ptr<SandboxProcess> sandbox;
};

void TestConsoleInterop::initTestCase()
{
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE), QStringList());
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), sandbox->ports());
}

void TestConsoleInterop::cleanupTestCase()
{
    sandbox.reset();
}

QString TestConsoleInterop::newestResult(const CListModelCmdResult& model, int role)
{
    if (model.rowCount() == 0)
        return QString();
    const QModelIndex newest = model.index(0, 0);
    if (model.data(newest, Qt::UserRole).toString() != QLatin1String("result"))
        return QString();
    return model.data(newest, role).toString();
}

void TestConsoleInterop::connectAndRun_data()
{
    QTest::addColumn<QString>("loginKey");
    QTest::addColumn<QString>("typed");
    QTest::newRow("direct route") << "ip" << "127.0.0.1";
    QTest::newRow("relay route, MAC typed") << "user_id" << "02:4d:56:01:02:03";
}

void TestConsoleInterop::connectAndRun()
{
    QFETCH(QString, loginKey);
    QFETCH(QString, typed);
    if (loginKey == QLatin1String("user_id") && *cloudHostName() == '\0')
        QSKIP("the cloud server record gives no host yet; the relay route needs it for the activation");

    endpoints().consoleUdpPort = 0; // any free port: the console may be running on its own
    CListModelCmdResult model;
    QVERIFY2(model.udpLocalPort() != 0, qPrintable(model.udpBindError()));
    endpoints().consoleUdpPort = model.udpLocalPort();
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    // The console's own sign-in names the box: the sandbox then allows its activation.
    model.connectTo(QStringLiteral("demo"), QStringLiteral("demo123"), typed);
    QTRY_VERIFY_WITH_TIMEOUT(model.isConnected(), 8000);
    QCOMPARE(tips.value(0).value(0).toString(), QStringLiteral("连接成功"));

    const int content = Qt::UserRole + 1;
    model.sendCommand(QStringLiteral("cd <data>"));
    QTRY_COMPARE_WITH_TIMEOUT(newestResult(model, content),
        QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data"), 5000);

    // Many pieces of one output grow one row.
    model.sendCommand(QStringLiteral("cat songlist.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(newestResult(model, content).count(QLatin1Char('\n')), 2499, 20000);

    // The debug-log page is rendered: time stamps in gray, the text escaped once.
    model.sendCommand(QStringLiteral("query vod/debuglog.html"));
    QTRY_VERIFY_WITH_TIMEOUT(newestResult(model, content).contains(QLatin1String("a &amp; b &lt;tag&gt; &quot;quoted&quot;")),
        5000);
    QVERIFY(newestResult(model, content).startsWith(QLatin1String("<font color=\"gray\">")));

    // A box told to keep silent is reported as silent after the direct route's wait (3 x 2 s).
    if (loginKey == QLatin1String("ip")) {
        model.sendCommand(QStringLiteral("silence 20"));
        QTRY_COMPARE_WITH_TIMEOUT(newestResult(model, content), QStringLiteral("silent for 20 s"), 5000);
        tips.clear();
        model.sendCommand(QStringLiteral("pwd"));
        QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 10000);
        QCOMPARE(tips.at(0).at(0).toString(), QStringLiteral("目标主机无响应"));
        QVERIFY(model.isConnected());
    }
    model.disconnectHost();
}

QTEST_MAIN(TestConsoleInterop)
#include "tst_console_interop.moc"
