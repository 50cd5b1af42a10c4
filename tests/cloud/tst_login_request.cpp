/*
 * Runs real login requests against a local HTTPS server and compares what the server received with
 * what the request reports. initTestCase() starts the server and names the CA to trust, and init()
 * points the console endpoint back at it before every test row. Most slots go through login(),
 * which waits for finished and picks out the request the server recorded. The account name selects
 * the server's answer, so a row can ask for a refusal, a malformed reply or a delay.
 */
#include "cloud/LoginManager.h"
#include "cloud/LoginRequest.h"
#include "tests/support/TestHttpServer.h"
#include "util/Endpoints.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

using rdtest::HttpTestServer;
using Outcome = LoginRequest::Outcome;

// Lets the enum be used as a column type in test tables, where values are stored in a QVariant.
Q_DECLARE_METATYPE(LoginRequest::Outcome)

namespace {

QStringList g_messages;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

} // namespace

// One sign-in to the cloud console against a loopback HTTPS login: what the request carries
// (the prepared target, encoded values, a bounded URL), how each answer and each failure to
// reach the cloud ends, and that two logins on their way at once each report their own.
class TestLoginRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void targetPreparation_data();
    void targetPreparation();
    void queryValuesEncoded();
    void urlBounded_data();
    void urlBounded();
    void answers_data();
    void answers();
    void connectionFailures_data();
    void connectionFailures();
    void overlappingLoginsEachReportTheirOwn();

private:
    // Runs one login to its end: the request the server saw (empty when none) and the outcome.
    rdtest::SeenRequest login(const QString& user, const QString& password, const QString& target,
                              Outcome* outcome = nullptr, QString* message = nullptr);

    std::unique_ptr<HttpTestServer> httpsServer;
    // Address of the local server with its port, kept so that init() can restore it after a test
    // has pointed the endpoint elsewhere.
    QString consoleHost;
};

void TestLoginRequest::initTestCase()
{
    // Without TLS every login would fail to connect, so the run stops here with the reason instead
    // of a string of misleading failures.
    if (!QSslSocket::supportsSsl())
        QFAIL("Qt has no TLS backend here (libssl is needed)");
    qRegisterMetaType<LoginRequest::Outcome>();
    qInstallMessageHandler(captureMessages);
    httpsServer = std::make_unique<HttpTestServer>(HttpTestServer::Cert::Trusted);
    HttpTestServer* https = httpsServer.get();
    httpsServer->server().Get("/api/user/login", [https](const httplib::Request& req, httplib::Response& res) {
        const std::string account = req.get_param_value("account");
        // The delay comes before the answer is chosen, and "slow" has no branch of its own, so it
        // ends in the same acceptance as an ordinary account.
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
    consoleHost = QStringLiteral("127.0.0.1:%1").arg(httpsServer->port());
    // The client checks the server's certificate against this CA. The rogue server in
    // connectionFailures() is refused under the same setting.
    endpoints().trustedCaFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
}

void TestLoginRequest::init()
{
    // Runs before each data row as well, so a row of connectionFailures() cannot leave its dead
    // address to the next one.
    endpoints().consoleHost = consoleHost;
    g_messages.clear();
}

void TestLoginRequest::cleanupTestCase()
{
    httpsServer.reset();
}

rdtest::SeenRequest TestLoginRequest::login(const QString& user, const QString& password, const QString& target,
                                            Outcome* outcome, QString* message)
{
    // The server's list grows over the whole run, so the count taken before the start is the index
    // of this login's request. With three earlier requests, the new one is at index 3.
    const int before = httpsServer->requestCount();
    LoginRequest request(user, password, target);
    QSignalSpy finished(&request, &LoginRequest::finished);
    request.start();
    // wait() notices only signals that arrive while it runs, so finished has to come from the
    // event loop and not from inside start(). On a timeout the output arguments keep what the
    // caller put in them.
    if (!finished.wait(10000))
        return {};
    if (outcome)
        *outcome = request.outcome();
    if (message)
        *message = request.message();
    const QList<rdtest::SeenRequest> seen = httpsServer->requests();
    // No new entry means that the server never saw the login, and an empty request is returned in
    // place of an older one.
    return seen.size() > before ? seen.at(before) : rdtest::SeenRequest{};
}

void TestLoginRequest::targetPreparation_data()
{
    const QString prefix = endpoints().macPrefixes.at(0);
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("address with spaces") << QStringLiteral("  192.168.1.20 ") << QStringLiteral("ip") << QStringLiteral("192.168.1.20");
    // Four parts make an address only when none of them is 255; otherwise the text goes out as a
    // user_id.
    QTest::newRow("part of 255") << QStringLiteral("192.168.1.255") << QStringLiteral("user_id") << QStringLiteral("192.168.1.255");
    QTest::newRow("three parts") << QStringLiteral("10.0.0") << QStringLiteral("user_id") << QStringLiteral("10.0.0");
    // Parts that are not numbers count as 0, which passes the range check, and the text is still
    // sent as it was typed.
    QTest::newRow("letters count as 0") << QStringLiteral("a.b.c.d") << QStringLiteral("ip") << QStringLiteral("a.b.c.d");
    QTest::newRow("device number") << QStringLiteral("600066051") << QStringLiteral("user_id") << QStringLiteral("600066051");
    // The last three bytes of the MAC form a number: 01:02:03 is 1*65536 + 2*256 + 3 = 66051,
    // which added to 600000000 gives 600066051.
    QTest::newRow("MAC, upper case") << prefix + QStringLiteral(":01:02:03") << QStringLiteral("user_id") << QStringLiteral("600066051");
    QTest::newRow("MAC, lower case, padded") << QStringLiteral(" ") + (prefix + QStringLiteral(":01:02:03")).toLower()
                                             << QStringLiteral("user_id") << QStringLiteral("600066051");
    // No device number comes out of this MAC, yet the user_id key is still sent, with an empty
    // value.
    QTest::newRow("all-zero MAC") << QStringLiteral("00:00:00:00:00:00") << QStringLiteral("user_id") << QString();
    QTest::newRow("empty") << QString() << QStringLiteral("user_id") << QString();
}

void TestLoginRequest::targetPreparation()
{
    QFETCH(QString, target);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Preset to a failure, so a login that times out cannot pass the check for Accepted.
    Outcome outcome = Outcome::CloudUnreachable;
    const rdtest::SeenRequest seen = login(QStringLiteral("tech"), QStringLiteral("pw"), target, &outcome);
    const QString other = key == QLatin1String("ip") ? QStringLiteral("user_id") : QStringLiteral("ip");
    // Presence is checked apart from the value, because looking up a missing key also gives an
    // empty string and would satisfy the rows that expect one.
    QVERIFY(seen.params.contains(key));
    QVERIFY(!seen.params.contains(other));
    QCOMPARE(seen.params.value(key), value);
    const QByteArray expectedQuery = "account=tech&password=pw&" + key.toUtf8() + '='
            + QUrl::toPercentEncoding(value) + "&source=pc&tool_type=remoteDebug";
    // Compares the raw target, which fixes the order of the parameters and their encoding as well
    // as their decoded values.
    QCOMPARE(seen.target, QByteArray("/api/user/login?") + expectedQuery);
    QCOMPARE(outcome, Outcome::Accepted);
    // The prepared target is available from construction on, without starting the request.
    QCOMPARE(LoginRequest(QStringLiteral("tech"), QStringLiteral("pw"), target).target(), value);
}

void TestLoginRequest::queryValuesEncoded()
{
    const QString user = QStringLiteral("技术员 A");
    // Characters with a meaning of their own in a URL. The literal %26 must arrive as those three
    // characters: encoded once too few, it would be decoded to an ampersand.
    const QString password = QStringLiteral("p&w=d+ %26中文?#");
    const rdtest::SeenRequest seen = login(user, password, QStringLiteral("600066051"));
    // A raw ampersand in the password would split it and add a sixth parameter.
    QCOMPARE(seen.params.size(), 5);
    QCOMPARE(seen.params.value(QStringLiteral("account")), user);
    QCOMPARE(seen.params.value(QStringLiteral("password")), password);
    QCOMPARE(seen.params.value(QStringLiteral("source")), QStringLiteral("pc"));
    QCOMPARE(seen.params.value(QStringLiteral("tool_type")), QStringLiteral("remoteDebug"));
}

void TestLoginRequest::urlBounded_data()
{
    QTest::addColumn<int>("passwordLength");
    for (int n : {100, 150, 155, 156, 157, 160})
        QTest::newRow(qPrintable(QStringLiteral("%1 characters").arg(n))) << n;
}

void TestLoginRequest::urlBounded()
{
    QFETCH(int, passwordLength);
    // '&' encodes to three characters, so the cut lands anywhere inside an escape.
    const QString password = QStringLiteral("x") + QString(passwordLength - 1, QLatin1Char('&'));
    const QString text = CLoginManager::loginUrlText(QStringLiteral("tech"), password, QStringLiteral("600066051"));
    QVERIFY(text.size() <= CLoginManager::kUrlLimit);
    // The text is cut at the limit, less an escape that would be left incomplete. That costs at
    // most two characters, a "%" or a "%2".
    QVERIFY(text.size() >= CLoginManager::kUrlLimit - 2);
    QVERIFY(text.startsWith(QStringLiteral("https://") + consoleHost + QStringLiteral("/api/user/login?account=tech&password=x%26")));
    const int percent = text.lastIndexOf(QLatin1Char('%'));
    // The last percent sign needs two characters after it, or an escape was cut in half.
    QVERIFY2(percent <= text.size() - 3, qPrintable(text.right(4)));
    // Strict mode rejects a stray percent sign instead of repairing it.
    QVERIFY(QUrl(text, QUrl::StrictMode).isValid());
}

void TestLoginRequest::answers_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");
    // The server does send "ok" here, but an accepted login reports no message.
    QTest::newRow("accepted") << QStringLiteral("tech") << Outcome::Accepted << QString();
    QTest::newRow("refused: the server's msg") << QStringLiteral("refuse") << Outcome::Refused << QStringLiteral("账号或密码错误");
    // A reply that cannot be parsed is still an answer from the cloud, so it ends as a refusal and
    // not as unreachable.
    QTest::newRow("not JSON: empty msg") << QStringLiteral("notjson") << Outcome::Refused << QString();
    QTest::newRow("no code") << QStringLiteral("nocode") << Outcome::Refused << QStringLiteral("没有代码");
    // The code must be the JSON number 1; the string "1" does not accept the login.
    QTest::newRow("code as text is not a number") << QStringLiteral("textcode") << Outcome::Refused << QStringLiteral("字符串");
}

void TestLoginRequest::answers()
{
    QFETCH(QString, account);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);
    Outcome seenOutcome = Outcome::CloudUnreachable;
    QString seenMessage;
    // A non-empty path proves that the request reached the server, so the outcome rests on its
    // answer.
    QVERIFY(!login(account, QStringLiteral("new"), QStringLiteral("600066051"), &seenOutcome, &seenMessage).path.isEmpty());
    QCOMPARE(seenOutcome, outcome);
    QCOMPARE(seenMessage, message);
}

void TestLoginRequest::connectionFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("nobody listening") << 0;
    QTest::newRow("untrusted certificate") << 1;
    QTest::newRow("certificate for another host") << 2;
}

void TestLoginRequest::connectionFailures()
{
    QFETCH(int, kind);
    // Declared outside the branch so that the server stays up until the request has ended.
    std::unique_ptr<HttpTestServer> rogue;
    QTcpServer probe;
    if (kind == 0) {
        // Port 0 lets the system pick a free port, whose number is read before the socket is
        // closed.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close(); // the port is free again: the connection is refused
    } else {
        rogue = std::make_unique<HttpTestServer>(kind == 1 ? HttpTestServer::Cert::Rogue : HttpTestServer::Cert::WrongHost);
        QVERIFY(rogue->start());
        endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(rogue->port());
    }
    LoginRequest request(QStringLiteral("tech"), QStringLiteral("hunter2-secret"), QStringLiteral("600066051"));
    QSignalSpy finished(&request, &LoginRequest::finished);
    request.start();
    QVERIFY(finished.wait(10000));
    QCOMPARE(request.outcome(), Outcome::CloudUnreachable);
    // The message is reserved for the server's own words, and here no answer was received.
    QCOMPARE(request.message(), QString());
    // The password travels in the query: no line of the console's may show it.
    for (const QString& line : qAsConst(g_messages))
        QVERIFY2(!line.contains(QLatin1String("hunter2")), qPrintable(line));
}

void TestLoginRequest::overlappingLoginsEachReportTheirOwn()
{
    // One window's two tabs signing in at once must each get their own answer and target.
    LoginRequest slow(QStringLiteral("slow"), QStringLiteral("pw1"), QStringLiteral("600066051"));
    LoginRequest fast(QStringLiteral("fast"), QStringLiteral("pw2"), QStringLiteral("600066052"));
    QList<LoginRequest*> reported;
    // Both requests report into one list, and the pointer carried by the signal tells which of
    // them is done.
    for (LoginRequest* request : {&slow, &fast})
        connect(request, &LoginRequest::finished, this, [&](LoginRequest* done) { reported << done; });
    slow.start();
    fast.start();
    // Keeps the event loop running until both have reported, as neither request is waited for
    // separately.
    QTRY_COMPARE(reported.size(), 2);
    // Compared as a set because the order of arrival is not fixed. With a list of two, both
    // members being present also means that neither reported twice.
    QCOMPARE(QSet<LoginRequest*>(reported.begin(), reported.end()), (QSet<LoginRequest*>{&slow, &fast}));
    for (LoginRequest* request : {&slow, &fast})
        QCOMPARE(request->outcome(), Outcome::Accepted);
    // The targets differ in the last digit, so values shared between the two requests would show
    // up here.
    QCOMPARE(slow.target(), QStringLiteral("600066051"));
    QCOMPARE(fast.target(), QStringLiteral("600066052"));
    QCOMPARE(fast.user(), QStringLiteral("fast"));
    QCOMPARE(fast.password(), QStringLiteral("pw2"));
}

QTEST_MAIN(TestLoginRequest)
#include "tst_login_request.moc"
