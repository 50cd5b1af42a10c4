/*
 * Checks the text of the two activation URLs, the box's over HTTP and the cloud's over HTTPS, byte
 * for byte. Both are limited to 126 bytes, so the tables pair ordinary input with input long
 * enough to be cut, and the last test parses a cut text to show that host, port and path survive.
 */
#include "session/connect/ActivationUrls.h"

#include <QtTest>

class TestActivationUrls : public QObject
{
    Q_OBJECT
private slots:
    void boxUrl_data();
    void boxUrl();
    void cloudUrl_data();
    void cloudUrl();
    void cutUrlStillParses();
};

void TestActivationUrls::boxUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("address") << QStringLiteral("192.168.1.20")
                             << QByteArray("http://192.168.1.20:12080/vod/remote_dbg.html?method=active");
    // 7 + 60 + 40 = 107 bytes: fits; 80 characters: cut after the 126th byte.
    const QString longAddress = QStringLiteral("a.b.c.") + QString(74, QLatin1Char('d'));
    // 7 + 80 + 40 = 127 bytes, so exactly one is dropped and the text ends in "method=activ".
    QTest::newRow("cut after 126 bytes")
        << longAddress
        << QByteArray("http://" + longAddress.toUtf8() + ":12080/vod/remote_dbg.html?method=active").left(126);
}

void TestActivationUrls::boxUrl()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, url);
    QCOMPARE(boxActivationUrlText(address), url);
    QVERIFY(boxActivationUrlText(address).size() <= 126);
}

void TestActivationUrls::cloudUrl_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("device number unchanged")
        << QByteArray("cloud.test") << QStringLiteral("836777215")
        << QByteArray("https://cloud.test:11443/kiosk/remote_command.html?method=set&account=836777215&cmd=activeRemoteDebug");
    // Each reserved character has to be escaped: a bare & would end the account and start a second
    // cmd parameter, and a bare # would start the fragment. The Chinese character becomes its
    // three UTF-8 bytes, each escaped.
    QTest::newRow("user text percent-encoded")
        << QByteArray("h") << QStringLiteral("1&cmd=x #/中")
        << QByteArray("https://h:11443/kiosk/remote_command.html?method=set&account=1%26cmd%3Dx%20%23%2F%E4%B8%AD&cmd=activeRemoteDebug");
    QTest::newRow("empty host (no record yet)")
        << QByteArray() << QStringLiteral("7")
        << QByteArray("https://:11443/kiosk/remote_command.html?method=set&account=7&cmd=activeRemoteDebug");
    const QString longNumber(60, QLatin1Char('9'));
    // The text before the number takes 70 bytes, so 56 of the 60 nines fit and the cmd parameter
    // is lost entirely; that is why the expected text is built without it.
    QTest::newRow("cut after 126 bytes")
        << QByteArray("cloud.test") << longNumber
        << QByteArray("https://cloud.test:11443/kiosk/remote_command.html?method=set&account=" + longNumber.toLatin1()).left(126);
}

void TestActivationUrls::cloudUrl()
{
    QFETCH(QByteArray, host);
    QFETCH(QString, number);
    QFETCH(QByteArray, url);
    QCOMPARE(cloudActivationUrlText(host, number), url);
}

void TestActivationUrls::cutUrlStillParses()
{
    // The cut can fall inside a percent escape; the lenient parse keeps a usable URL.
    const QString number = QString(44, QLatin1Char('1')) + QStringLiteral("中中");
    // 70 bytes of prefix and 44 digits make 114. The first character's escapes take 9 more and
    // leave 3, just enough for the first byte of the second character.
    const QByteArray text = cloudActivationUrlText("cloud.test", number);
    QCOMPARE(text.size(), 126);
    QVERIFY(text.endsWith("%E4%B8%AD%E4"));
    const QUrl url = activationUrl(text);
    // The cut leaves an incomplete UTF-8 sequence in the query, which must not make the whole URL
    // invalid.
    QVERIFY(url.isValid());
    QCOMPARE(url.host(), QStringLiteral("cloud.test"));
    QCOMPARE(url.port(), 11443);
    QCOMPARE(url.path(), QStringLiteral("/kiosk/remote_command.html"));
}

QTEST_APPLESS_MAIN(TestActivationUrls)
#include "tst_activation_urls.moc"
