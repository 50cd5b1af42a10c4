#include "cloud/LoginManager.h"
#include "target/TargetClassification.h"
#include "tests/support/TestHttpServer.h"
#include "util/Endpoints.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

using rdtest::HttpTestServer;

namespace {

QStringList g_messages;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

const QString kFailure = QStringLiteral("连接云服务器失败！");

} // namespace

class TestLoginManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void setters_data();
    void setters();
    void asteriskRule_data();
    void asteriskRule();
    void targetPreparation_data();
    void targetPreparation();
    void queryValuesEncoded();
    void urlBounded_data();
    void urlBounded();
    void answers_data();
    void answers();
    void connectionFailures_data();
    void connectionFailures();
    void successCommitsAndSignalsOnlyChanges();
    void overlappingLoginsBothReport();

private:
    // Runs one login to the end; returns the request the server saw.
    rdtest::SeenRequest login(CLoginManager& manager, const QString& user, const QString& password,
                              const QString& target);

    std::unique_ptr<HttpTestServer> httpsServer;
    QString savedConsoleHost;
};

void TestLoginManager::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QFAIL("Qt has no TLS backend here (libssl is needed)");
    qInstallMessageHandler(captureMessages);
    httpsServer = std::make_unique<HttpTestServer>(HttpTestServer::Cert::Trusted);
    HttpTestServer* https = httpsServer.get();
    httpsServer->server().Get("/api/user/login", [https](const httplib::Request& req, httplib::Response& res) {
        const std::string account = req.get_param_value("account");
        if (account == "slow")
            https->waitOrStop(300);
        if (account == "refuse")
            res.set_content(R"({"code":0,"msg":"账号或密码错误"})", "application/json");
        else if (account == "notjson")
            res.set_content("<html>busy</html>", "text/html");
        else if (account == "nocode")
            res.set_content(R"({"msg":"没有代码"})", "application/json");
        else if (account == "textcode")
            res.set_content(R"({"code":"1","msg":"字符串"})", "application/json");
        else
            res.set_content(R"({"code":1,"msg":"ok"})", "application/json");
    });
    QVERIFY(httpsServer->start());
    savedConsoleHost = QStringLiteral("127.0.0.1:%1").arg(httpsServer->port());
    endpoints().trustedCaFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
}

void TestLoginManager::init()
{
    endpoints().consoleHost = savedConsoleHost;
    g_messages.clear();
}

void TestLoginManager::cleanupTestCase()
{
    httpsServer.reset();
}

rdtest::SeenRequest TestLoginManager::login(CLoginManager& manager, const QString& user, const QString& password,
                                            const QString& target)
{
    QSignalSpy tips(&manager, &CLoginManager::messageTip);
    QSignalSpy success(&manager, &CLoginManager::loginSuccessChanged);
    const int before = httpsServer->requestCount();
    if (!manager.userLogin(user, password, target))
        return {};
    if (!QTest::qWaitFor([&] { return tips.count() + success.count() > 0; }, 5000))
        return {};
    const QList<rdtest::SeenRequest> seen = httpsServer->requests();
    return seen.size() > before ? seen.at(before) : rdtest::SeenRequest{};
}

void TestLoginManager::setters_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("asterisks");
    QTest::newRow("ascii") << QStringLiteral("secret") << QStringLiteral("******");
    QTest::newRow("chinese") << QStringLiteral("密码") << QStringLiteral("**");
    QTest::newRow("outside the BMP counts two") << QStringLiteral("a\U0001F600") << QStringLiteral("***");
    QTest::newRow("empty") << QString() << QString();
}

void TestLoginManager::setters()
{
    QFETCH(QString, password);
    QFETCH(QString, asterisks);
    CLoginManager manager;
    QSignalSpy nameChanged(&manager, &CLoginManager::userNameChanged);
    QSignalSpy passwordChanged(&manager, &CLoginManager::userPasswordChanged);
    manager.setUserPassword(password);
    QCOMPARE(passwordChanged.count(), password.isEmpty() ? 0 : 1);
    QCOMPARE(manager.convertPassword(), asterisks);
    QCOMPARE(manager.property("convertPassword").toString(), asterisks);
    manager.setUserPassword(password);
    QCOMPARE(passwordChanged.count(), password.isEmpty() ? 0 : 1);
    manager.setProperty("userName", QStringLiteral("tech"));
    manager.setUserName(QStringLiteral("tech"));
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(manager.userName(), QStringLiteral("tech"));
}

void TestLoginManager::asteriskRule_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    const QString stored = QStringLiteral("s3cr3t");
    QTest::newRow("six asterisks use the stored one") << stored << QStringLiteral("******") << stored;
    QTest::newRow("five asterisks as typed") << stored << QStringLiteral("*****") << QStringLiteral("*****");
    QTest::newRow("seven asterisks as typed") << stored << QStringLiteral("*******") << QStringLiteral("*******");
    QTest::newRow("typed in full") << stored << stored << stored;
    QTest::newRow("another password") << stored << QStringLiteral("n3w-pass") << QStringLiteral("n3w-pass");
    QTest::newRow("both empty") << QString() << QString() << QString();
}

void TestLoginManager::asteriskRule()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    CLoginManager manager;
    manager.setUserPassword(stored);
    const rdtest::SeenRequest seen = login(manager, QStringLiteral("tech"), typed, QStringLiteral("600066051"));
    QCOMPARE(seen.path, QStringLiteral("/api/user/login"));
    QCOMPARE(seen.params.value(QStringLiteral("password")), sent);
    QCOMPARE(manager.userPassword(), sent); // committed on success
}

void TestLoginManager::targetPreparation_data()
{
    const QString prefix = endpoints().macPrefixes.at(0);
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("address with spaces") << QStringLiteral("  192.168.1.20 ") << QStringLiteral("ip") << QStringLiteral("192.168.1.20");
    QTest::newRow("part of 255") << QStringLiteral("192.168.1.255") << QStringLiteral("user_id") << QStringLiteral("192.168.1.255");
    QTest::newRow("three parts") << QStringLiteral("10.0.0") << QStringLiteral("user_id") << QStringLiteral("10.0.0");
    QTest::newRow("letters count as 0") << QStringLiteral("a.b.c.d") << QStringLiteral("ip") << QStringLiteral("a.b.c.d");
    QTest::newRow("device number") << QStringLiteral("600066051") << QStringLiteral("user_id") << QStringLiteral("600066051");
    QTest::newRow("MAC, upper case") << prefix + QStringLiteral(":01:02:03") << QStringLiteral("user_id") << QStringLiteral("600066051");
    QTest::newRow("MAC, lower case, padded") << QStringLiteral(" ") + (prefix + QStringLiteral(":01:02:03")).toLower()
                                             << QStringLiteral("user_id") << QStringLiteral("600066051");
    QTest::newRow("all-zero MAC") << QStringLiteral("00:00:00:00:00:00") << QStringLiteral("user_id") << QString();
    QTest::newRow("empty") << QString() << QStringLiteral("user_id") << QString();
}

void TestLoginManager::targetPreparation()
{
    QFETCH(QString, target);
    QFETCH(QString, key);
    QFETCH(QString, value);
    CLoginManager manager;
    QSignalSpy success(&manager, &CLoginManager::loginSuccessChanged);
    const rdtest::SeenRequest seen = login(manager, QStringLiteral("tech"), QStringLiteral("pw"), target);
    const QString other = key == QLatin1String("ip") ? QStringLiteral("user_id") : QStringLiteral("ip");
    QVERIFY(seen.params.contains(key));
    QVERIFY(!seen.params.contains(other));
    QCOMPARE(seen.params.value(key), value);
    const QByteArray expectedQuery = "account=tech&password=pw&" + key.toUtf8() + '='
            + QUrl::toPercentEncoding(value) + "&source=pc&tool_type=remoteDebug";
    QCOMPARE(seen.target, QByteArray("/api/user/login?") + expectedQuery);
    QCOMPARE(success.count(), 1);
    QCOMPARE(success.first().first().toString(), value);
}

void TestLoginManager::queryValuesEncoded()
{
    CLoginManager manager;
    const QString user = QStringLiteral("技术员 A");
    const QString password = QStringLiteral("p&w=d+ %26中文?#");
    const rdtest::SeenRequest seen = login(manager, user, password, QStringLiteral("600066051"));
    QCOMPARE(seen.params.size(), 5);
    QCOMPARE(seen.params.value(QStringLiteral("account")), user);
    QCOMPARE(seen.params.value(QStringLiteral("password")), password);
    QCOMPARE(seen.params.value(QStringLiteral("source")), QStringLiteral("pc"));
    QCOMPARE(seen.params.value(QStringLiteral("tool_type")), QStringLiteral("remoteDebug"));
}

void TestLoginManager::urlBounded_data()
{
    QTest::addColumn<int>("passwordLength");
    for (int n : {100, 150, 155, 156, 157, 160})
        QTest::newRow(qPrintable(QStringLiteral("%1 characters").arg(n))) << n;
}

void TestLoginManager::urlBounded()
{
    QFETCH(int, passwordLength);
    // '&' encodes to three characters, so the cut lands anywhere inside an escape.
    const QString password = QStringLiteral("x") + QString(passwordLength - 1, QLatin1Char('&'));
    const QString text = CLoginManager::loginUrlText(QStringLiteral("tech"), password, QStringLiteral("600066051"));
    QVERIFY(text.size() <= CLoginManager::kUrlLimit);
    QVERIFY(text.size() >= CLoginManager::kUrlLimit - 2);
    QVERIFY(text.startsWith(QStringLiteral("https://") + savedConsoleHost + QStringLiteral("/api/user/login?account=tech&password=x%26")));
    const int percent = text.lastIndexOf(QLatin1Char('%'));
    QVERIFY2(percent <= text.size() - 3, qPrintable(text.right(4)));
    QVERIFY(QUrl(text, QUrl::StrictMode).isValid());
}

void TestLoginManager::answers_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("tip");
    QTest::newRow("accepted") << QStringLiteral("tech") << true << QString();
    QTest::newRow("refused: the server's msg") << QStringLiteral("refuse") << false << QStringLiteral("账号或密码错误");
    QTest::newRow("not JSON: empty msg") << QStringLiteral("notjson") << false << QString();
    QTest::newRow("no code") << QStringLiteral("nocode") << false << QStringLiteral("没有代码");
    QTest::newRow("code as text is not a number") << QStringLiteral("textcode") << false << QStringLiteral("字符串");
}

void TestLoginManager::answers()
{
    QFETCH(QString, account);
    QFETCH(bool, ok);
    QFETCH(QString, tip);
    CLoginManager manager;
    manager.setUserName(QStringLiteral("before"));
    manager.setUserPassword(QStringLiteral("old"));
    QSignalSpy tips(&manager, &CLoginManager::messageTip);
    QSignalSpy success(&manager, &CLoginManager::loginSuccessChanged);
    login(manager, account, QStringLiteral("new"), QStringLiteral("600066051"));
    QTest::qWait(50);
    QCOMPARE(success.count(), ok ? 1 : 0);
    QCOMPARE(tips.count(), ok ? 0 : 1);
    if (!ok)
        QCOMPARE(tips.first().first().toString(), tip);
    QCOMPARE(manager.userName(), ok ? account : QStringLiteral("before"));
    QCOMPARE(manager.userPassword(), ok ? QStringLiteral("new") : QStringLiteral("old"));
}

void TestLoginManager::connectionFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("nobody listening") << 0;
    QTest::newRow("untrusted certificate") << 1;
    QTest::newRow("certificate for another host") << 2;
}

void TestLoginManager::connectionFailures()
{
    QFETCH(int, kind);
    std::unique_ptr<HttpTestServer> rogue;
    if (kind == 0) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    } else {
        rogue = std::make_unique<HttpTestServer>(kind == 1 ? HttpTestServer::Cert::Rogue : HttpTestServer::Cert::WrongHost);
        QVERIFY(rogue->start());
        endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(rogue->port());
    }
    CLoginManager manager;
    QSignalSpy tips(&manager, &CLoginManager::messageTip);
    QSignalSpy success(&manager, &CLoginManager::loginSuccessChanged);
    QSignalSpy nameChanged(&manager, &CLoginManager::userNameChanged);
    QVERIFY(manager.userLogin(QStringLiteral("tech"), QStringLiteral("hunter2-secret"), QStringLiteral("600066051")));
    QTRY_COMPARE(tips.count(), 1);
    QCOMPARE(tips.first().first().toString(), kFailure);
    QTest::qWait(100);
    QCOMPARE(tips.count(), 1);
    QCOMPARE(success.count(), 0);
    QCOMPARE(nameChanged.count(), 0);
    QVERIFY(manager.userName().isEmpty());
    for (const QString& line : qAsConst(g_messages))
        QVERIFY2(!line.contains(QLatin1String("hunter2")), qPrintable(line));
}

void TestLoginManager::successCommitsAndSignalsOnlyChanges()
{
    CLoginManager manager;
    QSignalSpy nameChanged(&manager, &CLoginManager::userNameChanged);
    QSignalSpy passwordChanged(&manager, &CLoginManager::userPasswordChanged);
    QSignalSpy success(&manager, &CLoginManager::loginSuccessChanged);
    login(manager, QStringLiteral("tech"), QStringLiteral("s3cr3t"), QStringLiteral("600066051"));
    QCOMPARE(success.count(), 1);
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(passwordChanged.count(), 1);
    QCOMPARE(manager.convertPassword(), QStringLiteral("******"));

    // The form shows the asterisks; nothing changes, only the success is reported.
    const rdtest::SeenRequest seen = login(manager, QStringLiteral("tech"), manager.convertPassword(), QStringLiteral("600066052"));
    QCOMPARE(seen.params.value(QStringLiteral("password")), QStringLiteral("s3cr3t"));
    QCOMPARE(success.count(), 2);
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(passwordChanged.count(), 1);
    QCOMPARE(success.last().first().toString(), QStringLiteral("600066052"));
}

void TestLoginManager::overlappingLoginsBothReport()
{
    CLoginManager manager;
    QSignalSpy success(&manager, &CLoginManager::loginSuccessChanged);
    QVERIFY(manager.userLogin(QStringLiteral("slow"), QStringLiteral("pw1"), QStringLiteral("600066051")));
    QVERIFY(manager.userLogin(QStringLiteral("fast"), QStringLiteral("pw2"), QStringLiteral("600066052")));
    QTRY_COMPARE(success.count(), 2);
    // Each login reports its own target (one window's two tabs must not both connect the
    // later one's box), and the one that finished last leaves its credentials remembered.
    const QSet<QString> reported{success.at(0).first().toString(), success.at(1).first().toString()};
    QCOMPARE(reported, (QSet<QString>{QStringLiteral("600066051"), QStringLiteral("600066052")}));
    const bool fastLast = success.at(1).first().toString() == QLatin1String("600066052");
    QCOMPARE(manager.userName(), fastLast ? QStringLiteral("fast") : QStringLiteral("slow"));
    QCOMPARE(manager.userPassword(), fastLast ? QStringLiteral("pw2") : QStringLiteral("pw1"));
    QTest::qWait(100);
    QCOMPARE(success.count(), 2);
}

QTEST_MAIN(TestLoginManager)
#include "tst_login_manager.moc"
