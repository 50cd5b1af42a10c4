/*
 * Checks how the record of cloud, wechat and console servers is filled: from the endpoints, from
 * configuration text, from a file, and once for the whole process. The text and file rows start
 * from the fixed record of testDefaults(), so a value the input does not give must come out as its
 * default. A message handler collects log lines in g_messages, where the redirect notice is looked
 * for. The process-wide record cannot be built a second time, so no slot before the last may call
 * cloudHostName() or cloudServerConfig().
 */
#include "cloud/CloudServerConfig.h"
#include "util/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Shared by all slots and never emptied by the handler, so a test that looks for a message clears
// it just before the call it examines.
QStringList g_messages;

// Once installed, this takes the place of Qt's own handler: messages are stored here and not
// printed.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

// A record with recognisable defaults, independent of the build's endpoints.
CloudServerConfig testDefaults()
{
    // All six values are given in the text, so nothing is left to the default-constructed record
    // passed as the fallback.
    return CloudServerConfig::fromText(R"({"cloudServer":{"domain":"cloud.default","intraIp":"10.0.0.1"},)"
                                       R"("wechatServer":{"domain":"wechat.default","intraIp":"10.0.0.2"},)"
                                       R"("consoleServer":{"domain":"console.default","intraIp":"10.0.0.3"}})",
                                       CloudServerConfig());
}

// Flattens a record to host and intranet address for cloud, wechat and console, in that order.
// kDefaults and the index given to withField() rely on the same order: 0 is the cloud host, 5 the
// console address.
QStringList fields(const CloudServerConfig& r)
{
    return {QString::fromUtf8(r.cloudHost()),   QString::fromUtf8(r.cloudIntraIp()),
            QString::fromUtf8(r.wechatHost()),  QString::fromUtf8(r.wechatIntraIp()),
            QString::fromUtf8(r.consoleHost()), QString::fromUtf8(r.consoleIntraIp())};
}

const QStringList kDefaults{QStringLiteral("cloud.default"),   QStringLiteral("10.0.0.1"),
                            QStringLiteral("wechat.default"),  QStringLiteral("10.0.0.2"),
                            QStringLiteral("console.default"), QStringLiteral("10.0.0.3")};

// The defaults with one value replaced, so a row also proves that the other five stayed as they
// were.
QStringList withField(int index, const QString& value)
{
    QStringList f = kDefaults;
    f[index] = value;
    return f;
}

} // namespace

class TestCloudServerConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultsComeFromEndpoints();
    void fromText_data();
    void fromText();
    void fromFile_data();
    void fromFile();
    void processRecordBuiltOnceFromWorkingDirectory();
};

void TestCloudServerConfig::initTestCase()
{
    // Debug output of this category has to be on, or its messages could be filtered out before
    // they reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("rd.cloud.debug=true"));
    qInstallMessageHandler(captureMessages);
    // The other slots build on this record. If the parser cannot produce it, Qt Test stops here
    // and runs none of them.
    QCOMPARE(fields(testDefaults()), kDefaults);
}

void TestCloudServerConfig::defaultsComeFromEndpoints()
{
    // A full copy, because endpoints() hands out the shared object that the following lines
    // overwrite.
    const Endpoints saved = endpoints();
    endpoints().cloudServerHost = QStringLiteral("cloud.test");
    endpoints().cloudServerIntraIp = QStringLiteral("127.0.0.2");
    endpoints().wechatServerHost = QStringLiteral("wechat.test");
    endpoints().wechatServerIntraIp = QStringLiteral("127.0.0.3");
    endpoints().consoleHost = QStringLiteral("console.test:18443");
    // Two values are derived: the console host loses its port, so console.test:18443 becomes
    // console.test, and the console's intranet address is the wechat server's, 127.0.0.3.
    const QStringList expected{QStringLiteral("cloud.test"),   QStringLiteral("127.0.0.2"),
                               QStringLiteral("wechat.test"),  QStringLiteral("127.0.0.3"),
                               QStringLiteral("console.test"), QStringLiteral("127.0.0.3")};
    QCOMPARE(fields(CloudServerConfig::defaults()), expected);
    endpoints() = saved;
}

void TestCloudServerConfig::fromText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    // True when the cloud host ends up different from the default one. Changes to the wechat or
    // console values, or to an intranet address, do not count.
    QTest::addColumn<bool>("redirected");

    QTest::newRow("empty") << QByteArray() << kDefaults << false;
    QTest::newRow("cloud domain equal to the default")
        << QByteArray(R"({"cloudServer": {"domain": "cloud.default"}})") << kDefaults << false;
    QTest::newRow("cloud domain redirected")
        << QByteArray(R"({"cloudServer": {"domain": "cloud.other", "intraIp": "172.16.0.9"}})")
        << QStringList{QStringLiteral("cloud.other"), QStringLiteral("172.16.0.9"), kDefaults[2], kDefaults[3], kDefaults[4], kDefaults[5]}
        << true;
    // A key that is present with an empty value replaces the default, unlike a missing key.
    // QString compares null and empty as equal, so QString() matches the empty host.
    QTest::newRow("empty cloud domain redirects")
        << QByteArray(R"({"cloudServer": {"domain": ""}})") << withField(0, QString()) << true;
    QTest::newRow("70-character domain keeps 63")
        << QByteArray(R"({"consoleServer": {"domain": ")") + QByteArray(70, 'd') + R"("}})"
        << withField(4, QString(63, QLatin1Char('d'))) << false;
    // The value has 17 characters. The first 15 are kept, which is the longest a dotted IPv4
    // address can be, and the trailing ".7" is dropped.
    QTest::newRow("20-character intraIp keeps 15")
        << QByteArray(R"({"wechatServer": {"intraIp": "192.168.100.200.7"}})")
        << withField(3, QStringLiteral("192.168.100.200")) << false;
    // The search for a key starts at its section's name and does not stop at the section's closing
    // brace. The cloud host is therefore found in the wechat section as w.later, while the wechat
    // address, with no intraIp after it, keeps its default.
    QTest::newRow("key missing in its section is taken from a later one")
        << QByteArray(R"({"cloudServer": {"intraIp": "1.2.3.4"}, "wechatServer": {"domain": "w.later"}})")
        << QStringList{QStringLiteral("w.later"), QStringLiteral("1.2.3.4"), QStringLiteral("w.later"), kDefaults[3], kDefaults[4], kDefaults[5]}
        << true;
    // The wechat section is quoted and can be found, but its keys are not, so even there both
    // values stay at their defaults.
    QTest::newRow("unquoted keys are not found")
        << QByteArray(R"({cloudServer: {domain: "x.y"}, "wechatServer": {domain: "w.y", intraIp: "9.9.9.9"}})") << kDefaults << false;
    QTest::newRow("value without closing quote runs to the end")
        << QByteArray(R"({"consoleServer": {"intraIp": "10.1.2.)") << withField(5, QStringLiteral("10.1.2.")) << false;
    // The explicit length keeps the bytes behind the zero in the array. Built from the bare
    // literal, QByteArray would end at the zero by itself and the parser's own stop would go
    // untested.
    QTest::newRow("text ends at the first zero byte")
        << QByteArray("{\"cloudServer\": {\"domain\": \"a.b\"}}\0{\"wechatServer\": {\"domain\": \"zz\"}}", 66)
        << withField(0, QStringLiteral("a.b")) << true;
    QTest::newRow("all sections")
        << QByteArray(R"({"cloudServer":{"domain":"c","intraIp":"1.1.1.1"},"wechatServer":{"domain":"w","intraIp":"2.2.2.2"},)"
                      R"("consoleServer":{"domain":"k","intraIp":"3.3.3.3"}})")
        << QStringList{QStringLiteral("c"), QStringLiteral("1.1.1.1"), QStringLiteral("w"), QStringLiteral("2.2.2.2"),
                       QStringLiteral("k"), QStringLiteral("3.3.3.3")}
        << true;
    // 600 bytes: the console section starts after byte 511 and is never seen.
    QByteArray padded = R"({"cloudServer": {"domain": "c.pad"}, "filler": ")";
    // Fills up to offset 520, so the console section lies wholly past the part that is read, while
    // the cloud section at the start still counts.
    padded += QByteArray(520 - padded.size(), ' ');
    padded += R"(", "consoleServer": {"domain": "never.seen", "intraIp": "6.6.6.6"}})";
    padded += QByteArray(600 - padded.size(), ' ');
    QTest::newRow("600-byte file, console section after byte 511") << padded << withField(0, QStringLiteral("c.pad")) << true;
}

void TestCloudServerConfig::fromText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QFETCH(bool, redirected);
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the comparison.
    bool wasRedirected = !redirected;
    const CloudServerConfig record = CloudServerConfig::fromText(text, testDefaults(), &wasRedirected);
    QCOMPARE(fields(record), expected);
    QCOMPARE(wasRedirected, redirected);
}

void TestCloudServerConfig::fromFile_data()
{
    QTest::addColumn<QString>("kind"); // "none", "dir", or file contents follow
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("cloudHost");
    QTest::addColumn<bool>("logged");
    QTest::newRow("no file") << QStringLiteral("none") << QByteArray() << QStringLiteral("cloud.default") << false;
    QTest::newRow("cannot be opened (a folder)") << QStringLiteral("dir") << QByteArray() << QStringLiteral("cloud.default") << false;
    QTest::newRow("empty file") << QStringLiteral("file") << QByteArray() << QStringLiteral("cloud.default") << false;
    QTest::newRow("same host") << QStringLiteral("file") << QByteArray(R"({"cloudServer":{"domain":"cloud.default"}})")
                               << QStringLiteral("cloud.default") << false;
    QTest::newRow("redirected") << QStringLiteral("file") << QByteArray(R"({"cloudServer":{"domain":"elsewhere"}})")
                                << QStringLiteral("elsewhere") << true;
    // The spaces take offsets 0 to 510 and the JSON begins at offset 511, the first byte that is
    // no longer read.
    QByteArray late(511, ' ');
    late += R"({"cloudServer":{"domain":"beyond"}})";
    QTest::newRow("section beyond byte 511") << QStringLiteral("file") << late << QStringLiteral("cloud.default") << false;
}

void TestCloudServerConfig::fromFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, contents);
    QFETCH(QString, cloudHost);
    QFETCH(bool, logged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cloudServers.conf"));
    // For "none" nothing is created and the path stays missing. For "dir" a folder takes the
    // file's name, so the path exists but cannot be opened as a file.
    if (kind == QLatin1String("dir")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cloudServers.conf")));
    } else if (kind == QLatin1String("file")) {
        // The file is closed, and its buffer written out, when this block ends, before fromFile()
        // reads the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    g_messages.clear();
    const CloudServerConfig record = CloudServerConfig::fromFile(path, testDefaults());
    QCOMPARE(QString::fromUtf8(record.cloudHost()), cloudHost);
    // The list is searched for a whole line, so the text must match the logged message exactly.
    QCOMPARE(g_messages.contains(QStringLiteral("Cloud Server Redirected.")), logged);
}

void TestCloudServerConfig::processRecordBuiltOnceFromWorkingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config")));
    QFile file(dir.filePath(QStringLiteral("config/cloudServers.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"cloudServer":{"domain":"localhost","intraIp":"127.0.0.9"}})");
    file.close();
    const QString previous = QDir::currentPath();
    // The folder and the endpoint must be in place before the threads start, because the first
    // call to cloudHostName() reads both and fixes the result. The file is found relative to the
    // working directory, and "cloud.before" differs from its "localhost", so a redirect is logged.
    QVERIFY(QDir::setCurrent(dir.path()));
    endpoints().cloudServerHost = QStringLiteral("cloud.before");
    g_messages.clear();

    // Concurrent first callers all get the one record.
    QList<const void*> seen;
    QMutex mutex;
    QList<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create([&] {
            const void* p = cloudHostName();
            // Taken after the call, so the lock guards the list without making the callers wait
            // for one another.
            QMutexLocker lock(&mutex);
            seen << p;
        });
    }
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        // A QThread must have finished before it is deleted; destroying a running one aborts the
        // program.
        QVERIFY(t->wait(5000));
        delete t;
    }
    // Restored ahead of the comparisons, since a failing one leaves the function at once.
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(seen.size(), 4);
    // Equal addresses, not just equal text, show that the callers share one record.
    for (const void* p : seen)
        QCOMPARE(p, static_cast<const void*>(cloudHostName()));
    QCOMPARE(QByteArray(cloudHostName()), QByteArray("localhost"));
    QCOMPARE(QByteArray(cloudServerConfig().cloudIntraIp()), QByteArray("127.0.0.9"));
    // One notice for four callers: a second build would have logged it again.
    QCOMPARE(g_messages.count(QStringLiteral("Cloud Server Redirected.")), 1);

    // Built once: later changes to the file or the defaults do not matter.
    endpoints().cloudServerHost = QStringLiteral("cloud.after");
    QCOMPARE(QByteArray(cloudHostName()), QByteArray("localhost"));
    QCOMPARE(g_messages.count(QStringLiteral("Cloud Server Redirected.")), 1);
}

// Supplies main(). The .moc include below it is needed because a class with Q_OBJECT is defined in
// a source file rather than a header.
QTEST_MAIN(TestCloudServerConfig)
#include "tst_cloud_server_config.moc"
