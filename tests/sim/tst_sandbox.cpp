// rd-sandbox as a real process on free ports, driven the way the console drives its peers:
// HTTPS login and activation trusting the sandbox CA, datagrams straight to a box or through
// the relay. Header, messages and the ready line are read here independently of the sandbox's
// own code.
#include "codec/FrameFormat.h"
#include "session/wire/SessionProtocol.h"
#include "tests/e2e/SandboxProcess.h"
#include "tests/support/FakeBox.h"
#include "util/Endpoints.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace {

const QString kDirectBox = QStringLiteral("300000001");
const QString kRelayBox = QStringLiteral("300000002");
const QString kMacBox = QStringLiteral("600066051");
const QString kExeDir = QStringLiteral("/system/bin/marvoKtv");
const QString kOutside = QStringLiteral("Permission denied (outside the box's file tree)");

// The console's side: a fake box that never answers by itself, sending the console's own
// messages and reading every answer as the console reads it.
void send(FakeBox& peer, const QByteArray& text, quint16 port, qint32 number, const QHostAddress& to = QHostAddress::LocalHost)
{
    peer.sendTo({to, port}, text, number);
}
// Exactly the console's connection test.
void connectTest(FakeBox& peer, quint16 port, qint32 number, const QHostAddress& to = QHostAddress::LocalHost)
{
    send(peer, connectTestMessage(4242), port, number, to);
}
// The console's command: indented JSON, keys sorted.
void exec(FakeBox& peer, quint16 port, qint32 number, const QString& command, int id)
{
    send(peer, execCommandMessage(command, id), port, number);
}
// The first line number of each piece of "stream" output, in the order the pieces came.
QList<int> streamLineNumbers(const QList<FakeBox::Received>& pieces)
{
    QList<int> numbers;
    for (const FakeBox::Received& piece : pieces)
        numbers << piece.json.value(QStringLiteral("result")).toString().left(8).toInt();
    return numbers;
}
int connectOks(const FakeBox& peer)
{
    int n = 0;
    for (const FakeBox::Received& a : peer.received())
        n += a.json.value(QStringLiteral("result")).toString() == QLatin1String("[connectOk.]");
    return n;
}
QList<FakeBox::Received> piecesOf(const FakeBox& peer, int id)
{
    QList<FakeBox::Received> out;
    for (const FakeBox::Received& a : peer.received()) {
        if (a.json.contains(QStringLiteral("cmd_id")) && a.json.value(QStringLiteral("cmd_id")).toInt() == id)
            out << a;
    }
    return out;
}
QString textOf(const FakeBox& peer, int id)
{
    QString text;
    for (const FakeBox::Received& a : piecesOf(peer, id))
        text += a.json.value(QStringLiteral("result")).toString();
    return text;
}
// What the frame of an answer looked like: its stream length field and its stream's length.
int lengthFieldOf(const FakeBox::Received& a)
{
    return a.bytes.size() >= 6 ? qFromLittleEndian<quint16>(a.bytes.constData() + 4) : 0;
}
int streamBytesOf(const FakeBox::Received& a)
{
    return a.bytes.size() >= 6 ? a.bytes.size() - 4 - 2 - 5 : 0;
}

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject json;
};

} // namespace

class TestSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void login_data();
    void login();
    void directRoute();
    void relayRoute_data();
    void relayRoute();
    void largeOutput_data();
    void largeOutput();
    void debugLogPage();
    void misbehavingBox_data();
    void misbehavingBox();
    void pathTraversalRefused();
    void rebootSilencesTheBox();
    void silenceCommand();
    void answersGoOnlyToTheSender_data();
    void answersGoOnlyToTheSender();
    void fixedAnswerHeader();
    void reorderedDatagrams();
    void duplicatedDatagrams();
    void faultsRepeatWithTheSeed();
    void boxProfiles();
    void configFile();
    void startAndStop();

private:
    bool startSandbox(const QStringList& extra = {});
    HttpAnswer get(const QString& url);
    HttpAnswer login(const QString& targetKey, const QString& target, const QString& password = QStringLiteral("demo123"));
    QString runCommand(FakeBox& peer, quint16 port, qint32 number, const QString& command, int id);
    // The sandbox's log lines that match, oldest first.
    QVector<SandboxProcess::LogLine> logged(const QString& pattern) const;
    // Waits until the sandbox has logged `count` lines that match: what it did, as it did it.
    bool waitForLog(const QString& pattern, int count = 1);

    std::unique_ptr<SandboxProcess> sandbox;
    SandboxPorts ports;
    std::unique_ptr<QNetworkAccessManager> nam;
    QSslConfiguration tls;
};

void TestSandbox::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(RD_SANDBOX_EXE)), RD_SANDBOX_EXE);
    tls = QSslConfiguration::defaultConfiguration();
    const auto ca = QSslCertificate::fromPath(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"));
    QCOMPARE(ca.size(), 1);
    tls.addCaCertificates(ca);
    nam = std::make_unique<QNetworkAccessManager>();
}

void TestSandbox::cleanup()
{
    if (sandbox && QTest::currentTestFailed()) {
        // What the sandbox did, to read beside the failure.
        const QVector<SandboxProcess::LogLine>& log = sandbox->log();
        for (int i = qMax(0, log.size() - 40); i < log.size(); ++i)
            qInfo("sandbox: %s", qPrintable(log.at(i).text));
    }
    sandbox.reset();
}

void TestSandbox::cleanupTestCase()
{
    // Its HTTPS connections end here, while the event loop still runs, not during the exit.
    nam.reset();
}

bool TestSandbox::startSandbox(const QStringList& extra)
{
    cleanup();
    // Free ports (SandboxProcess adds --any-ports): the fixed ones may belong to a sandbox or
    // console running on this machine. --verbose logs every datagram the boxes take or send.
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE), QStringList{QStringLiteral("--verbose")} + extra);
    if (!sandbox->start()) {
        qWarning("%s", qPrintable(sandbox->error()));
        return false;
    }
    ports = sandbox->ports();
    return true;
}

QVector<SandboxProcess::LogLine> TestSandbox::logged(const QString& pattern) const
{
    return sandbox->matching(QRegularExpression(pattern));
}

bool TestSandbox::waitForLog(const QString& pattern, int count)
{
    if (QTest::qWaitFor([&] { return logged(pattern).size() >= count; }, 10000))
        return true;
    qWarning("the sandbox logged %d of %d lines matching %s", int(logged(pattern).size()), count, qPrintable(pattern));
    return false;
}

HttpAnswer TestSandbox::get(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(nam->get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    HttpAnswer answer;
    if (!finished.wait(10000))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.json = QJsonDocument::fromJson(answer.body).object();
    return answer;
}

HttpAnswer TestSandbox::login(const QString& targetKey, const QString& target, const QString& password)
{
    return get(QStringLiteral("https://127.0.0.1:%1/api/user/login?account=demo&password=%2&%3=%4&source=pc&tool_type=remoteDebug")
                   .arg(ports.login)
                   .arg(password, targetKey, target));
}

QString TestSandbox::runCommand(FakeBox& peer, quint16 port, qint32 number, const QString& command, int id)
{
    exec(peer, port, number, command, id);
    if (!QTest::qWaitFor([&] { return !piecesOf(peer, id).isEmpty(); }, 5000))
        return QString(); // nothing came: the caller's checks fail then
    return textOf(peer, id);
}

void TestSandbox::login_data()
{
    QTest::addColumn<QString>("query"); // after "https://127.0.0.1:18443/api/user/login?"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("msg");
    const QString tail = QStringLiteral("&source=pc&tool_type=remoteDebug");
    QTest::newRow("device number") << "account=demo&password=demo123&user_id=300000002" + tail << 1 << "登录成功";
    QTest::newRow("number of the MAC box") << "account=demo&password=demo123&user_id=600066051" + tail << 1 << "登录成功";
    QTest::newRow("address") << "account=demo&password=demo123&ip=127.0.0.1" + tail << 1 << "登录成功";
    QTest::newRow("wrong password") << "account=demo&password=demo124&user_id=300000002" + tail << 0 << "用户名或密码错误";
    QTest::newRow("password prefix") << "account=demo&password=demo12&user_id=300000002" + tail << 0 << "用户名或密码错误";
    QTest::newRow("unknown user") << "account=nobody&password=demo123&user_id=300000002" + tail << 0 << "用户名或密码错误";
    QTest::newRow("unknown box") << "account=demo&password=demo123&user_id=123456789" + tail << 0 << "设备不存在";
    QTest::newRow("unknown address") << "account=demo&password=demo123&ip=127.0.0.9" + tail << 0 << "设备不存在";
    QTest::newRow("empty target") << "account=demo&password=demo123&user_id=" + tail << 0 << "设备不存在";
    QTest::newRow("wrong password and unknown box")
        << "account=demo&password=x&user_id=123456789" + tail << 0 << "用户名或密码错误";
    QTest::newRow("no tool type") << "account=demo&password=demo123&user_id=300000002&source=pc" << 0 << "请求参数错误";
    QTest::newRow("both targets") << "account=demo&password=demo123&ip=127.0.0.1&user_id=300000002" + tail << 0
                                  << "请求参数错误";
}

void TestSandbox::login()
{
    QFETCH(QString, query);
    QFETCH(int, code);
    QFETCH(QString, msg);
    QVERIFY(startSandbox());
    const HttpAnswer answer = get(QStringLiteral("https://127.0.0.1:%1/api/user/login?").arg(ports.login) + query);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.json.value(QStringLiteral("code")).toInt(), code);
    QCOMPARE(answer.json.value(QStringLiteral("msg")).toString(), msg);
}

void TestSandbox::directRoute()
{
    QVERIFY(startSandbox());
    FakeBox peer;
    QVERIFY(peer.start());
    connectTest(peer, ports.agent, 0);
    exec(peer, ports.agent, 0, QStringLiteral("pwd"), 7);
    // Remote debugging is still off: the box takes both and answers neither.
    QVERIFY(waitForLog(QStringLiteral(R"(box 300000001 ignores 127\.0\.0\.1 because remote debugging is off)"), 2));
    QCOMPARE(peer.received().size(), 0);

    QCOMPARE(get(QStringLiteral("http://127.0.0.1:%1/vod/remote_dbg.html?method=active").arg(ports.web)).status, 200);
    connectTest(peer, ports.agent, 0);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 5000);
    const QJsonObject ok{{QStringLiteral("query"), QStringLiteral("execResult")},
        {QStringLiteral("result"), QStringLiteral("[connectOk.]")}};
    QCOMPARE(peer.received()[0].json, ok);
    QCOMPARE(peer.received()[0].header, endpoints().headerBias);

    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("pwd"), 1234), kExeDir);
    const FakeBox::Received last = peer.received().last();
    QCOMPARE(last.json.value(QStringLiteral("query")).toString(), QStringLiteral("execResult"));
    QCOMPARE(last.json.value(QStringLiteral("cmd_id")).toInt(), 1234);
    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("cd /system/bin/marvoKtv/sdcard/marvoKtv"), -5),
        kExeDir + QStringLiteral("/sdcard/marvoKtv"));
    QVERIFY(runCommand(peer, ports.agent, 0, QStringLiteral("ls"), 3).contains(QStringLiteral("config.ini")));
}

void TestSandbox::relayRoute_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("plain device number") << kRelayBox;
    QTest::newRow("box named by its MAC") << kMacBox;
}

void TestSandbox::relayRoute()
{
    QFETCH(QString, number);
    QVERIFY(startSandbox());
    const qint32 n = number.toInt();
    const QString activate =
        QStringLiteral("https://localhost:%1/kiosk/remote_command.html?method=set&account=%2&cmd=activeRemoteDebug")
            .arg(ports.command)
            .arg(number);
    FakeBox peer;
    QVERIFY(peer.start());

    connectTest(peer, ports.relay, n);
    QVERIFY(waitForLog(QStringLiteral(R"(box %1 ignores 127\.0\.0\.1 because remote debugging is off)").arg(number)));
    QCOMPARE(peer.received().size(), 0);

    // The remote-command service wants a login naming the box first.
    HttpAnswer refused = get(activate);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.json.value(QStringLiteral("code")).toInt(), 0);
    QCOMPARE(login(QStringLiteral("user_id"), number).json.value(QStringLiteral("code")).toInt(), 1);
    QCOMPARE(get(activate).status, 200);

    connectTest(peer, ports.relay, n);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 1, 5000);
    QCOMPARE(peer.received()[0].header, quint32(n) + endpoints().headerBias);

    // A number the relay does not know goes nowhere.
    connectTest(peer, ports.relay, 123456789);
    QVERIFY(waitForLog(QStringLiteral("relay: no box with device number 123456789; datagram from 127.0.0.1 dropped")));

    // "top" with arguments streams its screens over time, all under the command's id: screen k
    // leaves k x 0.4 s after the command came, by the sandbox's own clock. A busy machine may
    // send a screen late, never early; 700 ms late still tells 0.4 s from the default 1 s.
    exec(peer, ports.relay, n, QStringLiteral("top -n 3 -d 0.4"), 99);
    QTRY_COMPARE_WITH_TIMEOUT(piecesOf(peer, 99).size(), 3, 5000);
    for (const FakeBox::Received& a : piecesOf(peer, 99))
        QVERIFY(a.json.value(QStringLiteral("result")).toString().contains(QStringLiteral("PID PR CPU%")));
    const QString sent = QStringLiteral(R"(box %1 sent \d+ bytes to .* \(command 99\)$)").arg(number);
    QVERIFY(waitForLog(sent, 3));
    const QVector<SandboxProcess::LogLine> asked = logged(QStringLiteral("box %1 exec 99 top").arg(number));
    QCOMPARE(asked.size(), 1);
    const QVector<SandboxProcess::LogLine> screens = logged(sent);
    for (int k = 0; k < 3; ++k) {
        const qint64 after = screens[k].stampMs - asked[0].stampMs;
        QVERIFY2(after >= k * 400 - 2 && after <= k * 400 + 700,
            qPrintable(QStringLiteral("screen %1 left %2 ms after the command").arg(k).arg(after)));
    }

    // No fourth screen, nothing for the unknown number: a second "top" sent now shows its second
    // screen 0.5 s later, after a fourth screen of the first would have left (at 1.2 s).
    exec(peer, ports.relay, n, QStringLiteral("top -n 2 -d 0.5"), 100);
    QTRY_COMPARE_WITH_TIMEOUT(piecesOf(peer, 100).size(), 2, 5000);
    QCOMPARE(piecesOf(peer, 99).size(), 3);
    QCOMPARE(peer.received().size(), 1 + 3 + 2);
}

void TestSandbox::largeOutput_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("dmesg, direct") << false << "dmesg" << 3000 << QStringList{};
    QTest::newRow("song list, relay")
        << true << "cat /system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data/songlist.txt" << 2500
        << QStringList{};
    QTest::newRow("dmesg, small pieces") << true << "dmesg" << 3000 << QStringList{"--piece-bytes", "2000"};
    QTest::newRow("dmesg, pieces bound by the frame only")
        << false << "dmesg" << 3000 << QStringList{"--piece-bytes", "1048576"};
}

void TestSandbox::largeOutput()
{
    QFETCH(bool, relay);
    QFETCH(QString, command);
    QFETCH(int, lines);
    QFETCH(QStringList, extra);
    QVERIFY(startSandbox(QStringList{"--active"} + extra));
    FakeBox peer;
    QVERIFY(peer.start());
    const quint16 port = relay ? ports.relay : ports.agent;
    const qint32 number = relay ? kRelayBox.toInt() : 0;
    exec(peer, port, number, command, 5);
    // The box answers in order: the answer to a command sent after it comes after its last piece.
    exec(peer, port, number, QStringLiteral("echo after"), 6);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(peer, 6), QStringLiteral("after"), 30000);
    QCOMPARE(textOf(peer, 5).count(QLatin1Char('\n')), lines - 1);
    QCOMPARE(peer.received().last().json.value(QStringLiteral("cmd_id")).toInt(), 6);
    const QList<FakeBox::Received> pieces = piecesOf(peer, 5);
    QCOMPARE(pieces.size(), peer.received().size() - 1);
    QVERIFY(!pieces.isEmpty());
    for (const FakeBox::Received& a : pieces) {
        QVERIFY(streamBytesOf(a) <= int(kMaxFrameStreamLength));
        QCOMPARE(lengthFieldOf(a), streamBytesOf(a) + kFrameLengthBias);
    }
    if (extra.isEmpty())
        QVERIFY2(pieces.size() > 1, "output of this size comes in several datagrams");
    if (extra.contains(QStringLiteral("2000")))
        QVERIFY(pieces.size() > 50);
    const QString text = textOf(peer, 5);
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    for (const QString& line : text.split(QLatin1Char('\n')))
        QVERIFY2(!line.isEmpty(), "pieces end at line breaks, none is lost or doubled");
}

void TestSandbox::debugLogPage()
{
    QVERIFY(startSandbox({"--active"}));
    FakeBox peer;
    QVERIFY(peer.start());
    exec(peer, ports.agent, 0, QStringLiteral("query vod/debuglog.html"), 8);
    QTRY_VERIFY_WITH_TIMEOUT(textOf(peer, 8).endsWith(QLatin1String("</body></html>")), 5000);
    const QString page = textOf(peer, 8);
    const QString header = QStringLiteral("<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                          "charset=utf-8\" />\n<title>debuglog</title>\n</head>\n<body>\n");
    QVERIFY(page.startsWith(header));
    const QStringList lines = page.mid(header.size()).chopped(14).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 4);
    for (const QString& line : lines)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\t[^\n]*<br>$")).match(line).hasMatch(), qPrintable(line));
    QVERIFY(page.contains(QStringLiteral("a & b <tag> \"quoted\"<br>\n")));
}

void TestSandbox::misbehavingBox_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("answersTests");
    QTest::addColumn<bool>("answersCommands");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("dropLine"); // what the box logs for each request it leaves unanswered
    QTest::newRow("silent") << "--silent" << false << false << 0
                            << R"(box 300000001 dropped a datagram from 127\.0\.0\.1 \d+ \(it is silent\))";
    QTest::newRow("commands ignored") << "--ignore-commands" << true << false << 0
                                      << R"(box 300000001 ignores exec 11 \(it ignores commands\))";
    QTest::newRow("every datagram lost") << "--loss-percent=100" << false << false << 0
                                         << "box 300000001 lost an incoming datagram";
    QTest::newRow("slow") << "--delay-ms=700" << true << true << 700 << QString();
}

void TestSandbox::misbehavingBox()
{
    QFETCH(QString, option);
    QFETCH(bool, answersTests);
    QFETCH(bool, answersCommands);
    QFETCH(int, delayMs);
    QFETCH(QString, dropLine);
    QVERIFY(startSandbox({"--active", option}));
    FakeBox peer;
    QVERIFY(peer.start());
    connectTest(peer, ports.agent, 0);
    exec(peer, ports.agent, 0, QStringLiteral("pwd"), 11);
    // The box logs each request it drops: once logged, no answer to it can be on its way.
    const int unanswered = int(!answersTests) + int(!answersCommands);
    if (unanswered > 0)
        QVERIFY(waitForLog(dropLine, unanswered));
    if (answersTests)
        QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 1, 5000);
    if (answersCommands)
        QTRY_COMPARE_WITH_TIMEOUT(piecesOf(peer, 11).size(), 1, 5000);
    QCOMPARE(connectOks(peer), answersTests ? 1 : 0);
    QCOMPARE(piecesOf(peer, 11).size(), answersCommands ? 1 : 0);
    for (const FakeBox::Received& a : peer.received())
        QVERIFY(a.atMs >= delayMs - 50);

    // The delay as the box kept it: from the request's arrival to the answer's departure.
    if (delayMs > 0) {
        const QString test = QStringLiteral("box 300000001 connection test from");
        const QString command = QStringLiteral("box 300000001 exec 11 pwd");
        const QString ok = QStringLiteral(R"(box 300000001 sent \d+ bytes to .* \(connectOk\))");
        const QString piece = QStringLiteral(R"(box 300000001 sent \d+ bytes to .* \(command 11\))");
        QVERIFY(waitForLog(ok) && waitForLog(piece));
        for (const auto& [asked, answered] : {std::pair{test, ok}, std::pair{command, piece}}) {
            const qint64 kept = logged(answered).first().stampMs - logged(asked).first().stampMs;
            QVERIFY2(kept >= delayMs - 2, qPrintable(QStringLiteral("%1: answered after %2 ms").arg(asked).arg(kept)));
        }
    }
}

void TestSandbox::pathTraversalRefused()
{
    QVERIFY(startSandbox({"--active"}));
    FakeBox peer;
    QVERIFY(peer.start());
    const QStringList commands{"cat ../../../../../../../etc/passwd", "cd /..", "ls ../../../../../../..",
        "cat /etc/passwd", "cat /proc/self/environ", "pm install ../../../../../../../tmp/x.apk"};
    int id = 100;
    for (const QString& command : commands) {
        const QString text = runCommand(peer, ports.agent, 0, command, ++id);
        QVERIFY2(text.contains(kOutside) || text.contains(QStringLiteral("No such file")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("root:")));
    }
    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("pwd"), 200), kExeDir);
}

void TestSandbox::rebootSilencesTheBox()
{
    QVERIFY(startSandbox({"--active", "--reboot-seconds=2"}));
    FakeBox peer;
    QVERIFY(peer.start());
    QVERIFY(runCommand(peer, ports.agent, 0, QStringLiteral("reboot"), 1).contains(QStringLiteral("restarts")));
    connectTest(peer, ports.agent, 0); // while it reboots
    QVERIFY(waitForLog(QStringLiteral(R"(box 300000001 dropped a datagram from 127\.0\.0\.1 \d+ \(it reboots\))")));
    QVERIFY(waitForLog(QStringLiteral("box 300000001 is back; remote debugging is off")));
    const qint64 offline = logged(QStringLiteral("box 300000001 is back")).first().stampMs
                           - logged(QStringLiteral("box 300000001 reboots; silent for 2 s")).first().stampMs;
    QVERIFY2(offline >= 1900, qPrintable(QString::number(offline))); // a coarse timer fires up to 5 % early
    connectTest(peer, ports.agent, 0); // back, but remote debugging is off again
    QVERIFY(waitForLog(QStringLiteral(R"(box 300000001 ignores 127\.0\.0\.1 because remote debugging is off)")));
    QCOMPARE(connectOks(peer), 0);
    QCOMPARE(get(QStringLiteral("http://127.0.0.1:%1/vod/remote_dbg.html?method=active").arg(ports.web)).status, 200);
    connectTest(peer, ports.agent, 0);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 1, 5000);
}

void TestSandbox::silenceCommand()
{
    QVERIFY(startSandbox({"--active"}));
    FakeBox peer;
    QVERIFY(peer.start());
    const qint32 box = kRelayBox.toInt();
    exec(peer, ports.relay, box, QStringLiteral("top -n 2 -d 0.5"), 1); // second screen falls into the silence
    QCOMPARE(runCommand(peer, ports.relay, box, QStringLiteral("silence 2"), 2), QStringLiteral("silent for 2 s"));
    connectTest(peer, ports.relay, box);
    // The box logs what it leaves unanswered and unsent while silent.
    QVERIFY(waitForLog(QStringLiteral(R"(box 300000002 dropped a datagram from 127\.0\.0\.1 \d+ \(it keeps silent on request\))")));
    QVERIFY(waitForLog(QStringLiteral(R"(box 300000002 keeps silent: nothing sent to .* \(command 1\))")));
    QCOMPARE(connectOks(peer), 0);
    QCOMPARE(piecesOf(peer, 1).size(), 1);
    QVERIFY(waitForLog(QStringLiteral("box 300000002 answers again")));
    connectTest(peer, ports.relay, box); // still switched on afterwards
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 1, 5000);
}

void TestSandbox::answersGoOnlyToTheSender_data()
{
    QTest::addColumn<bool>("relay");
    QTest::newRow("direct") << false;
    QTest::newRow("relay") << true;
}

void TestSandbox::answersGoOnlyToTheSender()
{
    QFETCH(bool, relay);
    QVERIFY(startSandbox({"--active"}));
    FakeBox a, b;
    QVERIFY(a.start() && b.start());
    const quint16 port = relay ? ports.relay : ports.agent;
    const qint32 number = relay ? kMacBox.toInt() : 0;
    exec(a, port, number, QStringLiteral("top -n 3 -d 0.3"), 7);
    connectTest(b, port, number);
    QTRY_COMPARE_WITH_TIMEOUT(piecesOf(a, 7).size(), 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(b), 1, 5000);
    // Each tests the connection again: the box answers in order, so that answer comes after
    // anything the box sent the same peer before.
    connectTest(a, port, number);
    connectTest(b, port, number);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(a), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(b), 2, 5000);
    QCOMPARE(a.received().size(), 3 + 1);
    QCOMPARE(b.received().size(), 2);
}

// With --answer-header every answer carries that one header, whatever the request's: on the
// direct route, through the relay, and in the paced pieces of "stream". Tests of the console
// run with it to show that nothing there reads an answer's header.
void TestSandbox::fixedAnswerHeader()
{
    const quint32 fixed = 0x0BADF00D;
    QVERIFY(startSandbox({"--active", "--answer-header", "0x0BADF00D"}));
    FakeBox peer;
    QVERIFY(peer.start());
    const struct {
        quint16 port;
        qint32 number;
    } routes[] = {{ports.agent, 0}, {ports.relay, kRelayBox.toInt()}, {ports.relay, kMacBox.toInt()}};
    int id = 100;
    for (const auto& route : routes) {
        connectTest(peer, route.port, route.number);
        exec(peer, route.port, route.number, QStringLiteral("echo fixed"), ++id);
    }
    exec(peer, ports.relay, kRelayBox.toInt(), QStringLiteral("stream 2k 64k 1k"), ++id);
    QTRY_COMPARE_WITH_TIMEOUT(piecesOf(peer, id).size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 3, 5000);
    for (int echoed = 101; echoed <= 103; ++echoed)
        QTRY_COMPARE_WITH_TIMEOUT(textOf(peer, echoed), QStringLiteral("fixed"), 5000);
    QCOMPARE(peer.received().size(), 8);
    for (const FakeBox::Received& answer : peer.received())
        QCOMPARE(answer.header, fixed);
}

// Every datagram held back and sent after the next one: the pieces of a stream come in swapped
// pairs; the request itself, with no next one, goes on after a pause.
void TestSandbox::reorderedDatagrams()
{
    QVERIFY(startSandbox({"--active", "--reorder-percent", "100"}));
    FakeBox peer;
    QVERIFY(peer.start());
    exec(peer, ports.agent, 0, QStringLiteral("stream 6k 1m 1k"), 5); // lines 0, 16, ... 80, a millisecond apart
    QVERIFY(waitForLog(QStringLiteral("box 300000001 releases a held-back incoming datagram after a pause")));
    QTRY_COMPARE_WITH_TIMEOUT(piecesOf(peer, 5).size(), 6, 5000);
    QCOMPARE(streamLineNumbers(piecesOf(peer, 5)), (QList<int>{16, 0, 48, 32, 80, 64}));
    QCOMPARE(logged(QStringLiteral("box 300000001 held back an outgoing datagram \\(reorder simulation\\)")).size(), 3);
}

// Every datagram twice: the box takes each request twice and sends each answer twice.
void TestSandbox::duplicatedDatagrams()
{
    QVERIFY(startSandbox({"--active", "--duplicate-percent", "100"}));
    FakeBox peer;
    QVERIFY(peer.start());
    connectTest(peer, ports.agent, 0);
    exec(peer, ports.agent, 0, QStringLiteral("echo twice"), 9);
    QVERIFY(waitForLog(QStringLiteral("box 300000001 exec 9 echo twice"), 2));
    QTRY_COMPARE_WITH_TIMEOUT(piecesOf(peer, 9).size(), 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 4, 5000);
    QCOMPARE(textOf(peer, 9), QStringLiteral("twicetwicetwicetwice"));
    QCOMPARE(logged(QStringLiteral("box 300000001 duplicated an incoming datagram")).size(), 2);
}

// Loss, reordering and duplication drawn from the seed: two runs see the same stream. The seed
// lets the request through untouched, so both runs send the same 32 pieces.
void TestSandbox::faultsRepeatWithTheSeed()
{
    QList<QList<int>> runs;
    for (int run = 0; run < 2; ++run) {
        QVERIFY(startSandbox({"--active", "--seed", "11", "--loss-percent", "10", "--reorder-percent", "30",
            "--duplicate-percent", "30"}));
        FakeBox peer;
        QVERIFY(peer.start());
        exec(peer, ports.agent, 0, QStringLiteral("stream 32k 1m 1k"), 3);
        // The box logs what it does with each piece: sent (a copy logs "duplicated" and a second
        // "sent"), lost, or held back and sent later. Once all 32 are accounted for, it is done.
        const auto count = [&](const char* pattern) { return int(logged(QLatin1String(pattern)).size()); };
        QTRY_COMPARE_WITH_TIMEOUT(count(R"(box 300000001 sent \d+ bytes to .* \(command 3\))")
                                      - count("box 300000001 duplicated an outgoing datagram")
                                      + count("box 300000001 lost an outgoing datagram"),
            32, 10000);
        const int sent = count(R"(box 300000001 sent \d+ bytes to .* \(command 3\))");
        QTRY_COMPARE_WITH_TIMEOUT(int(piecesOf(peer, 3).size()), sent, 5000);
        QCOMPARE(logged(QStringLiteral("box 300000001 exec 3 ")).size(), 1);
        runs << streamLineNumbers(piecesOf(peer, 3));
    }
    QCOMPARE(runs[0], runs[1]);
    QList<int> inOrder;
    for (int line = 0; line < 512; line += 16)
        inOrder << line;
    QVERIFY2(runs[0] != inOrder, "the faults changed nothing");
}

// A box's profile from the configuration, through its agent: a missing tool, a read-only folder,
// a small disk, and grow's log lines.
void TestSandbox::boxProfiles()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("sandbox.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"boxes": [{"number": "42", "address": "127.0.0.1", "active": true, "missingTools": ["base64"],
                              "readOnlyDirs": ["/system"], "diskBytes": 40000}]})");
    file.close();
    QVERIFY(startSandbox({"--config", file.fileName()}));
    FakeBox peer;
    QVERIFY(peer.start());
    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("echo AB|base64 2>&1;echo AB|od -An -tx1 -v"), 1),
        QStringLiteral("sh: base64: not found\n 41 42 0a"));
    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("printf '' >/system/x"), 2),
        QStringLiteral("sh: can't create /system/x: Read-only file system"));
    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("grow /data/local/tmp/g 32k 1"), 3), QString());
    QVERIFY(waitForLog(QStringLiteral("box 42 grow /data/local/tmp/g starts: 32768 bytes/s for 1 s")));
    QVERIFY(waitForLog(QStringLiteral("box 42 grow /data/local/tmp/g ends: 32768 bytes appended")));
    QCOMPARE(runCommand(peer, ports.agent, 0, QStringLiteral("wc -c /data/local/tmp/g; mkrandom /data/local/tmp/r 8k"), 4),
        QStringLiteral("32768 /data/local/tmp/g\nmkrandom: /data/local/tmp/r: No space left on device"));
}

void TestSandbox::configFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("sandbox.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"boxes": [{"name": "quiet", "address": "127.0.0.1", "active": true, "silent": true, "number": "42"},
                             {"number": "43", "address": "127.0.0.7"},
                             {"number": "860000042", "mac": "02:4d:5b:00:00:2a", "active": true}]})");
    file.close();
    QVERIFY(startSandbox({"--config", file.fileName()}));
    FakeBox peer;
    QVERIFY(peer.start());
    connectTest(peer, ports.agent, 0);
    connectTest(peer, ports.relay, 860000042); // row 8 of the MAC table: leading 8, offset 60000000
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 1, 5000);
    QVERIFY(waitForLog(QStringLiteral(R"(box 42 dropped a datagram from 127\.0\.0\.1 \d+ \(it is silent\))")));
    QCOMPARE(peer.received().size(), 1);
    QCOMPARE(peer.received()[0].header, 860000042u + endpoints().headerBias);

    // Both direct boxes on the agent and web ports of the ready line, each on its own address.
    const QHostAddress second(QStringLiteral("127.0.0.7"));
    QCOMPARE(get(QStringLiteral("http://127.0.0.7:%1/vod/remote_dbg.html?method=active").arg(ports.web)).status, 200);
    connectTest(peer, ports.agent, 0, second);
    QTRY_COMPARE_WITH_TIMEOUT(connectOks(peer), 2, 5000);

    // A configuration that names a non-loopback address is refused before anything listens.
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"boxes": [{"number": "1", "address": "192.0.2.1"}]})");
    bad.close();
    QProcess refused;
    refused.start(QStringLiteral(RD_SANDBOX_EXE), {"--config", bad.fileName()});
    QVERIFY(refused.waitForFinished(10000));
    QCOMPARE(refused.exitCode(), 2);
    QVERIFY(refused.readAllStandardError().contains("not an IPv4 loopback address"));
}

void TestSandbox::startAndStop()
{
    QVERIFY(startSandbox());
    for (const quint16 port : {ports.login, ports.command, ports.relay, ports.agent, ports.web})
        QVERIFY2(port != 0, qPrintable(ports.readyLine()));

    // A second sandbox asked for the same ports fails as a whole and says why.
    QProcess second;
    second.start(QStringLiteral(RD_SANDBOX_EXE),
        {"--login-port", QString::number(ports.login), "--command-port", QString::number(ports.command), "--relay-port",
            QString::number(ports.relay), "--agent-port", QString::number(ports.agent), "--web-port",
            QString::number(ports.web)});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("cannot bind"));
    QVERIFY(!second.readAllStandardOutput().contains("ready"));

    // One asked for any ports starts beside it.
    QProcess beside;
    beside.start(QStringLiteral(RD_SANDBOX_EXE), {"--any-ports"});
    QVERIFY(beside.waitForStarted(5000));
    QByteArray besideOut;
    QTRY_VERIFY_WITH_TIMEOUT((besideOut += beside.readAllStandardOutput()).contains("\nready "), 10000);

    // A ready sandbox stops on SIGTERM, closing every listener, with status 0.
    QElapsedTimer stopping;
    stopping.start();
    beside.terminate(); // SIGTERM on Unix
    QVERIFY(beside.waitForFinished(5000));
#ifdef Q_OS_UNIX
    QCOMPARE(beside.exitStatus(), QProcess::NormalExit);
    QCOMPARE(beside.exitCode(), 0);
    QVERIFY(stopping.elapsed() < 3000);
#endif
}

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
