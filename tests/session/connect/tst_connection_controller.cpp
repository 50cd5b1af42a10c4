#include "session/connect/ConnectionController.h"
#include "session/transport/DatagramHub.h"
#include "tests/support/FakeBox.h"
#include "tests/support/TestHttpServer.h"
#include "tests/util/IsolatedEndpoints.h"
#include "util/Endpoints.h"

#include <QtTest>

using rdtest::HttpTestServer;
using Failure = ConnectionController::Failure;
using State = ConnectionController::State;

Q_DECLARE_METATYPE(ConnectionController::Failure)

// One box from sign-in to the end of its connection, against a loopback cloud login, a box web
// service and the fake box: how each attempt ends (a reason, never a text to compare), the
// credentials handed back on success, and cancelling while the login is on its way.
class TestConnectionController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void attemptEndings_data();
    void attemptEndings();
    void acceptedLoginConnectsAndHandsBackTheCredentials();
    void cancelDuringLoginStartsNothingLater();
    void spedUpAttemptWaitsForALateAnswer_data();
    void spedUpAttemptWaitsForALateAnswer();
    void portTakenIsAReasonToo();
    void idsAreDistinctAndIncreasingAcrossConnections();

private:
    std::unique_ptr<HttpTestServer> cloud;  // the cloud console's login (HTTPS)
    std::unique_ptr<HttpTestServer> boxWeb; // a box's web service (HTTP): switches debugging on
    QString cloudHost;
    quint16 boxWebPort = 0;
};

namespace {
constexpr int kSpeedUp = 10;
const QString kNoAnswer = QStringLiteral("目标主机无响应");
} // namespace

void TestConnectionController::initTestCase()
{
    qRegisterMetaType<ConnectionController::Failure>();
    cloud = std::make_unique<HttpTestServer>(HttpTestServer::Cert::Trusted);
    HttpTestServer* server = cloud.get();
    cloud->server().Get("/api/user/login", [server](const httplib::Request& req, httplib::Response& res) {
        const std::string account = req.get_param_value("account");
        if (account == "slow")
            server->waitOrStop(400);
        if (account == "refuse")
            res.set_content(R"({"code":0,"msg":"账号或密码错误"})", "application/json");
        else
            res.set_content(R"({"code":1,"msg":"ok"})", "application/json");
    });
    QVERIFY(cloud->start());
    cloudHost = QStringLiteral("127.0.0.1:%1").arg(cloud->port());
    boxWeb = std::make_unique<HttpTestServer>(HttpTestServer::Cert::None);
    boxWeb->server().Get("/vod/remote_dbg.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    QVERIFY(boxWeb->start());
    boxWebPort = boxWeb->port();
}

void TestConnectionController::init()
{
    QVERIFY(isolateEndpoints());
    endpoints().trustedCaFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
    endpoints().consoleHost = cloudHost;
}

void TestConnectionController::attemptEndings_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("cloudUp");
    QTest::addColumn<bool>("boxWebUp");
    QTest::addColumn<Failure>("reason");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("tip");
    QTest::newRow("cloud unreachable") << "tech" << "127.0.0.1" << false << true << Failure::CloudUnreachable << ""
                                       << "连接云服务器失败！";
    QTest::newRow("login refused, the cloud's words") << "refuse" << "127.0.0.1" << true << true << Failure::LoginRefused
                                                      << "账号或密码错误" << "账号或密码错误";
    QTest::newRow("all-zero MAC names no box") << "tech" << "00:00:00:00:00:00" << true << true
                                               << Failure::InvalidTarget << "" << "无效的连接目标";
    QTest::newRow("activated, box silent") << "tech" << "127.0.0.1" << true << true << Failure::BoxSilent << ""
                                           << kNoAnswer;
    QTest::newRow("activation failed, box silent") << "tech" << "127.0.0.1" << true << false
                                                   << Failure::ActivationFailed << "" << kNoAnswer;
}

void TestConnectionController::attemptEndings()
{
    QFETCH(QString, user);
    QFETCH(QString, target);
    QFETCH(bool, cloudUp);
    QFETCH(bool, boxWebUp);
    QFETCH(Failure, reason);
    QFETCH(QString, detail);
    QFETCH(QString, tip);
    if (!cloudUp)
        endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(endpoints().boxWebPort); // refuses
    if (boxWebUp)
        endpoints().boxWebPort = boxWebPort;
    FakeBox box; // holds the debug port and never answers
    QVERIFY(box.start(endpoints().boxDebugPort));

    ConnectionController controller(DatagramHub::acquire(0));
    controller.setTiming(SessionTiming{kSpeedUp});
    QSignalSpy failed(&controller, &ConnectionController::failed);
    QSignalSpy tips(&controller, &ConnectionController::messageTip);
    QSignalSpy accepted(&controller, &ConnectionController::loginAccepted);
    controller.connectTo(user, QStringLiteral("pw"), target);
    QCOMPARE(controller.state(), State::Connecting);
    QCOMPARE(controller.step(), ConnectionController::Step::SigningIn);

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    QCOMPARE(failed.first().at(0).value<Failure>(), reason);
    QCOMPARE(failed.first().at(1).toString(), detail);
    QCOMPARE(controller.lastFailure(), reason);
    QCOMPARE(controller.state(), State::Idle);
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().first().toString(), tip);
    QCOMPARE(accepted.count(), reason == Failure::CloudUnreachable || reason == Failure::LoginRefused ? 0 : 1);
    if (reason == Failure::BoxSilent || reason == Failure::ActivationFailed)
        QCOMPARE(box.connectTests(), 1);
}

void TestConnectionController::acceptedLoginConnectsAndHandsBackTheCredentials()
{
    endpoints().boxWebPort = boxWebPort;
    FakeBox box(FakeBox::Answering::Automatic);
    QVERIFY(box.start(endpoints().boxDebugPort));
    ConnectionController controller(DatagramHub::acquire(0));
    controller.setTiming(SessionTiming{kSpeedUp});
    QSignalSpy accepted(&controller, &ConnectionController::loginAccepted);
    QSignalSpy failed(&controller, &ConnectionController::failed);
    controller.connectTo(QStringLiteral("tech"), QStringLiteral("s3cr3t"), QStringLiteral(" 127.0.0.1 "));
    QCOMPARE(controller.preparedTarget(), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), State::Connected, 15000);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(accepted.first(), (QVariantList{QStringLiteral("tech"), QStringLiteral("s3cr3t")}));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(controller.connectObject(), QStringLiteral("127.0.0.1"));

    const qint32 id = controller.sendCommand(QStringLiteral("uname"));
    QVERIFY(id != 0);
    QTRY_COMPARE(controller.rows().outputOf(id), QStringLiteral("ok: uname"));
    // Lines typed for several boxes: marked, and the single-box words refused.
    const qint32 several = controller.sendCommand(QStringLiteral("df"), true);
    QVERIFY(several > id);
    QVERIFY(controller.rows().at(controller.rows().count() - 1).sentToSeveral);
    for (const char* word : {"exit", "quit", " reboot "})
        QCOMPARE(controller.sendCommand(QString::fromLatin1(word), true), 0);
    QCOMPARE(controller.state(), State::Connected);
}

void TestConnectionController::spedUpAttemptWaitsForALateAnswer_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("direct") << "127.0.0.1";
    QTest::newRow("relay") << "836777215";
}

void TestConnectionController::spedUpAttemptWaitsForALateAnswer()
{
    // A loaded machine answers late: 800 ms after the test left, more than a tenth of the real
    // pace's waits but within the real ones. A sped-up run still gives the box the time the
    // real pace does to answer its connection test, so such a box is not taken for silent.
    QFETCH(QString, target);
    const bool relay = target != QLatin1String("127.0.0.1");
    endpoints().boxWebPort = boxWebPort;
    FakeBox box;
    QVERIFY(box.start(relay ? endpoints().relayPort : endpoints().boxDebugPort));
    ConnectionController controller(DatagramHub::acquire(0));
    controller.setTiming(SessionTiming{kSpeedUp});
    QSignalSpy failed(&controller, &ConnectionController::failed);
    controller.connectTo(QStringLiteral("tech"), QStringLiteral("pw"), target);
    QTRY_COMPARE_WITH_TIMEOUT(box.connectTests(), 1, 10000);
    QTimer::singleShot(800, &box, [&box] { box.answerConnectOk(); });
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), State::Connected, 5000);
    QCOMPARE(failed.count(), 0);
}

void TestConnectionController::cancelDuringLoginStartsNothingLater()
{
    endpoints().boxWebPort = boxWebPort;
    FakeBox box(FakeBox::Answering::Automatic);
    QVERIFY(box.start(endpoints().boxDebugPort));
    ConnectionController controller(DatagramHub::acquire(0));
    controller.setTiming(SessionTiming{kSpeedUp});
    QSignalSpy failed(&controller, &ConnectionController::failed);
    QSignalSpy accepted(&controller, &ConnectionController::loginAccepted);
    const int before = cloud->requestCount();
    controller.connectTo(QStringLiteral("slow"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    controller.cancel();
    QCOMPARE(controller.state(), State::Idle);
    QCOMPARE(controller.lastFailure(), Failure::Cancelled);
    QTRY_COMPARE(cloud->requestCount(), before + 1); // the login still reached the cloud
    // The login's answer comes back to nobody: a later attempt by another user proves the
    // cancelled one's answer has long arrived, and nothing was activated or tested for it.
    ConnectionController later(DatagramHub::acquire(0));
    later.setTiming(SessionTiming{kSpeedUp});
    later.connectTo(QStringLiteral("slow"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), State::Connected, 15000);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(controller.state(), State::Idle);
    QCOMPARE(box.connectTests(), 1);
    QCOMPARE(failed.count(), 1);
}

void TestConnectionController::portTakenIsAReasonToo()
{
    QUdpSocket holder; // another program on the console's port
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    auto hub = std::make_shared<DatagramHub>();
    QVERIFY(!hub->bind(holder.localPort()));
    ConnectionController controller(hub);
    const int before = cloud->requestCount();
    QSignalSpy failed(&controller, &ConnectionController::failed);
    QSignalSpy tips(&controller, &ConnectionController::messageTip);
    controller.connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).value<Failure>(), Failure::PortTaken);
    QCOMPARE(failed.first().at(1).toString(), QString::number(holder.localPort()));
    QVERIFY(tips.first().first().toString().contains(QString::number(holder.localPort())));
    QCOMPARE(cloud->requestCount(), before); // no login was sent
    QCOMPARE(controller.state(), State::Idle);
}

void TestConnectionController::idsAreDistinctAndIncreasingAcrossConnections()
{
    // Two connections of one hub, commands in one millisecond: every id is new, larger than
    // the one before, never 0; the clock used to give equal ids to two tabs.
    auto hub = DatagramHub::acquire(0);
    DeviceSession a(hub);
    DeviceSession b(hub);
    QVector<qint32> ids;
    for (int i = 0; i < 50; ++i)
        ids << a.sendCommand(QStringLiteral("x")) << b.sendCommand(QStringLiteral("y"));
    for (int i = 1; i < ids.size(); ++i)
        QVERIFY2(ids.at(i) > ids.at(i - 1) && ids.at(i - 1) != 0, qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(TestConnectionController)
#include "tst_connection_controller.moc"
