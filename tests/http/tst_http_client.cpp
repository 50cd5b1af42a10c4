#include "http/HttpClient.h"
#include "tests/support/TestHttpServer.h"
#include "util/Endpoints.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSslSocket>
#include <QtTest>

#include <atomic>

using rdtest::HttpTestServer;
using rdtest::RawTcpServer;

namespace {

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

QByteArray pattern(qint64 from, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((from + i) % 251);
    return bytes;
}

// Serves `total` pattern bytes in slices as fast as the client takes them.
void servePattern(HttpTestServer& http, const char* path, qint64 total, std::atomic<qint64>* written = nullptr)
{
    http.server().Get(path, [&http, total, written](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<size_t>(total), "application/octet-stream",
                                 [&http, written](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (!http.waitOrStop(0))
                                         return false;
                                     const int n = static_cast<int>(qMin<size_t>(length, 65536));
                                     const QByteArray bytes = pattern(static_cast<qint64>(offset), n);
                                     if (!sink.write(bytes.constData(), static_cast<size_t>(n)))
                                         return false;
                                     if (written)
                                         *written += n;
                                     return true;
                                 });
    });
}

} // namespace

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<bool> outcomes;
    QList<int> tags;
    QByteArray body;
public slots:
    void onQueryCompleted(bool bOk, QHttpClient* pHttpQuery)
    {
        outcomes << bOk;
        tags << pHttpQuery->clientTag();
        pHttpQuery->peekAll(body);
    }
};

class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void rangeHeader_data();
    void rangeHeader();
    void contentRange_data();
    void contentRange();

    void reportsOnceThenDeletes_data();
    void reportsOnceThenDeletes();
    void repeatWithinWindowRefused();
    void queuedGet_data();
    void queuedGet();
    void queuedUrlStaysAfterFailure();
    void redirectChainReportsOnce();
    void endlessRedirectsEndWithOneFailure_data();
    void endlessRedirectsEndWithOneFailure();
    void timeoutWithoutData_data();
    void timeoutWithoutData();
    void noTimeoutAfterFirstData();
    void repeatAllowedAfterTimeout();
    void supersededRequestReportsFailure_data();
    void supersededRequestReportsFailure();
    void postSendsBodyAndContentType();

    void slowConsumerHoldsTransferBack();
    void drainResumesAfterReplyFinished();
    void smallPiecesMerge();

    void tls_data();
    void tls();
    void errorLineHidesQueryAndUserInfo_data();
    void errorLineHidesQueryAndUserInfo();

    void conveniences();
    void urlBaseAndPath_data();
    void urlBaseAndPath();

private:
    static qint64 buffered(const QHttpClient& client)
    {
        QMutexLocker lock(&client.bufferMutex);
        qint64 sum = 0;
        for (const QByteArray& chunk : client.chunks)
            sum += chunk.size();
        return sum;
    }
    static bool pollRunning(const QHttpClient& client) { return client.pollTimer && client.pollTimer->isActive(); }
    static QList<int> chunkSizes(const QHttpClient& client)
    {
        QMutexLocker lock(&client.bufferMutex);
        QList<int> sizes;
        for (const QByteArray& chunk : client.chunks)
            sizes << chunk.size();
        return sizes;
    }

    QString caFile;
};

void TestHttpClient::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("rd.http.debug=true"));
    g_previousHandler = qInstallMessageHandler(captureMessages);
    caFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
    QVERIFY2(QFile::exists(caFile), qPrintable(caFile));
    endpoints().trustedCaFile = caFile;
}

void TestHttpClient::cleanup()
{
    endpoints().trustedCaFile = caFile;
    g_messages.clear();
}

void TestHttpClient::rangeHeader_data()
{
    QTest::addColumn<qint64>("fromByte");
    QTest::addColumn<qint64>("byteCount");
    QTest::addColumn<QString>("range"); // empty: no header
    QTest::newRow("no range") << qint64(0) << qint64(0) << QString();
    QTest::newRow("from 100 to the end") << qint64(100) << qint64(0) << QStringLiteral("bytes=100-");
    QTest::newRow("100..149") << qint64(100) << qint64(50) << QStringLiteral("bytes=100-149");
    QTest::newRow("first 50") << qint64(0) << qint64(50) << QStringLiteral("bytes=0-49");
}

void TestHttpClient::rangeHeader()
{
    QFETCH(qint64, fromByte);
    QFETCH(qint64, byteCount);
    QFETCH(QString, range);
    HttpTestServer http;
    http.server().Get("/data", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1000, 'x'), "application/octet-stream");
    });
    QVERIFY(http.start());

    QHttpClient* client = QHttpClient::createAutoDelete(0, nullptr);
    QSignalSpy done(client, &QHttpClient::downloadCompleted);
    QVERIFY(client->get(QUrl(http.url(QStringLiteral("/data"))), fromByte, byteCount, 5000));
    QTRY_COMPARE(done.count(), 1);
    const QList<rdtest::SeenRequest> seen = http.requests();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().headers.contains(QStringLiteral("range")), !range.isEmpty());
    QCOMPARE(seen.first().headers.value(QStringLiteral("range")), range);
}

void TestHttpClient::contentRange_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("total");
    QTest::newRow("Content-Range") << QByteArray("Content-Range: bytes 100-149/1000\r\n") << qint64(100) << qint64(50) << qint64(1000);
    QTest::newRow("Content-Length only") << QByteArray("Content-Length: 1234\r\n") << qint64(0) << qint64(0) << qint64(1234);
    QTest::newRow("neither") << QByteArray() << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("unknown total") << QByteArray("Content-Range: bytes 100-149/*\r\n") << qint64(100) << qint64(50) << qint64(-1);
    QTest::newRow("unsatisfied form") << QByteArray("Content-Range: bytes */1000\r\n") << qint64(0) << qint64(0) << qint64(-1);
    QTest::newRow("not a range") << QByteArray("Content-Range: items 1-2/3\r\n") << qint64(0) << qint64(0) << qint64(-1);
    QTest::newRow("Content-Length not a number") << QByteArray("Content-Length: lots\r\n") << qint64(0) << qint64(0) << qint64(0);
}

void TestHttpClient::contentRange()
{
    QFETCH(QByteArray, headers);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    QFETCH(qint64, total);
    RawTcpServer raw;
    QVERIFY(raw.start());
    // Bodies end with the connection (the Content-Length rows carry as many bytes as they say,
    // except the malformed one, which Qt rejects: it must not matter for the fields).
    const QByteArray body = headers.contains("1234") ? QByteArray(1234, 'b') : QByteArray(50, 'b');
    raw.setResponse("HTTP/1.1 200 OK\r\nConnection: close\r\n" + headers + "\r\n" + body, true);

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(QUrl(raw.url(QStringLiteral("/r"))), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    if (headers.contains("lots"))
        return; // Qt refuses the response before any body data: only the report matters
    QCOMPARE(client.contentRangeFirst(), first);
    QCOMPARE(client.contentRangeLength(), length);
    QCOMPARE(client.contentTotalLength(), total);
}

void TestHttpClient::reportsOnceThenDeletes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorPrefix"); // lastError() at the report
    QTest::newRow("success") << "/hello" << true << QByteArray("hello body") << QString();
    QTest::newRow("HTTP error (404)") << "/missing" << false << QByteArray()
                                      << QString::number(QNetworkReply::ContentNotFoundError) + QStringLiteral(": ");
}

void TestHttpClient::reportsOnceThenDeletes()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorPrefix);
    HttpTestServer http;
    http.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello body", "application/octet-stream");
    });
    QVERIFY(http.start()); // every other path is 404

    QPointer<QHttpClient> client = QHttpClient::createAutoDelete(3, nullptr);
    QSignalSpy done(client.data(), &QHttpClient::downloadCompleted);
    QByteArray received;
    QString error;
    connect(client.data(), &QHttpClient::downloadCompleted, this, [&](bool, QHttpClient* pHttp) {
        pHttp->peekAll(received);
        error = pHttp->lastError();
    });
    QVERIFY(client->get(QUrl(http.url(path)), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), ok);
    if (ok)
        QCOMPARE(received, body);
    else
        QVERIFY2(error.startsWith(errorPrefix), qPrintable(error));
    QTRY_VERIFY(client.isNull());
    // Deleted, it cannot report again; the spy, not a wait, shows the one report.
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::repeatWithinWindowRefused()
{
    HttpTestServer http;
    http.server().Get("/once", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("x", "application/octet-stream");
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    const QUrl url(http.url(QStringLiteral("/once")));
    QVERIFY(client.get(url, 0, 0, 5000));
    QVERIFY(!client.get(url, 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!client.get(url, 0, 0, 5000)); // still within the window after the answer
    QTest::qWait(100);
    QCOMPARE(http.requestCount(), 1);
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::queuedGet_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("one queued") << QStringList{QStringLiteral("/a")};
    QTest::newRow("later replaces earlier") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
}

void TestHttpClient::queuedGet()
{
    QFETCH(QStringList, queued);
    HttpTestServer http;
    http.server().Get("/slow", [&http](const httplib::Request&, httplib::Response& res) {
        http.waitOrStop(300);
        res.set_content("slow", "application/octet-stream");
    });
    http.server().Get(R"(/(a|b))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.path, "application/octet-stream");
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(QUrl(http.url(QStringLiteral("/slow"))), 0, 0, 5000));
    for (const QString& path : queued)
        QVERIFY(client.get(QUrl(http.url(path)), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(client.peekAll(), queued.last().toUtf8());
    QCOMPARE(client.requestUrl(), QUrl(http.url(queued.last())));
    QCOMPARE(client.timeoutTimer.interval(), QHttpClient::kFollowUpTimeoutMs);
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
    QStringList paths;
    for (const rdtest::SeenRequest& r : http.requests())
        paths << r.path;
    QCOMPARE(paths, (QStringList{QStringLiteral("/slow"), queued.last()}));
}

void TestHttpClient::queuedUrlStaysAfterFailure()
{
    HttpTestServer http;
    http.server().Get("/slow404", [&http](const httplib::Request&, httplib::Response& res) {
        http.waitOrStop(200);
        res.status = 404;
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(QUrl(http.url(QStringLiteral("/slow404"))), 0, 0, 5000));
    const QUrl queued(http.url(QStringLiteral("/next")));
    QVERIFY(client.get(queued, 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), false);
    QCOMPARE(client.pendingUrl, queued);
    QTest::qWait(200);
    QCOMPARE(http.requestCount(), 1);
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::redirectChainReportsOnce()
{
    HttpTestServer http;
    http.server().Get(R"(/r/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1]);
        if (n == 0)
            res.set_content("final", "application/octet-stream");
        else if (n % 2) // relative and absolute targets
            res.set_redirect(std::to_string(n - 1));
        else
            res.set_redirect("/r/" + std::to_string(n - 1));
    });
    QVERIFY(http.start());

    QPointer<QHttpClient> client = QHttpClient::createAutoDelete(0, nullptr);
    QSignalSpy done(client.data(), &QHttpClient::downloadCompleted);
    QByteArray body;
    QUrl finalUrl;
    int followUpTimeout = 0;
    connect(client.data(), &QHttpClient::downloadCompleted, this, [&](bool, QHttpClient* pHttp) {
        pHttp->peekAll(body);
        finalUrl = pHttp->requestUrl();
        followUpTimeout = pHttp->timeoutTimer.interval();
    });
    QVERIFY(client->get(QUrl(http.url(QStringLiteral("/r/4"))), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(body, QByteArray("final"));
    QCOMPARE(finalUrl, QUrl(http.url(QStringLiteral("/r/0"))));
    QCOMPARE(followUpTimeout, QHttpClient::kFollowUpTimeoutMs);
    QCOMPARE(http.requestCount(), 5);
    QTRY_VERIFY(client.isNull());
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::endlessRedirectsEndWithOneFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error");
    QTest::newRow("to itself: repeat refused") << QStringLiteral("/self") << 1 << QStringLiteral("Repeated request refused.");
    QTest::newRow("ping-pong: bounded") << QStringLiteral("/ping") << QHttpClient::kMaxRedirects + 1 << QStringLiteral("Too many redirects.");
    QTest::newRow("to a local file") << QStringLiteral("/file") << 1 << QStringLiteral("Redirect refused.");
}

void TestHttpClient::endlessRedirectsEndWithOneFailure()
{
    QFETCH(QString, path);
    QFETCH(int, requests);
    QFETCH(QString, error);
    HttpTestServer http;
    http.server().Get("/self", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/self"); });
    http.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pong"); });
    http.server().Get("/pong", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ping"); });
    http.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/hostname");
    });
    QVERIFY(http.start());

    QPointer<QHttpClient> client = QHttpClient::createAutoDelete(0, nullptr);
    QSignalSpy done(client.data(), &QHttpClient::downloadCompleted);
    QString lastError;
    connect(client.data(), &QHttpClient::downloadCompleted, this,
            [&lastError](bool, QHttpClient* pHttp) { lastError = pHttp->lastError(); });
    QVERIFY(client->get(QUrl(http.url(path)), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), false);
    QCOMPARE(lastError, error);
    QTRY_VERIFY(client.isNull());
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
    QCOMPARE(http.requestCount(), requests);
}

void TestHttpClient::timeoutWithoutData_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::newRow("silent") << QByteArray();
    QTest::newRow("headers only") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
}

void TestHttpClient::timeoutWithoutData()
{
    QFETCH(QByteArray, response);
    RawTcpServer raw;
    QVERIFY(raw.start());
    raw.setResponse(response, false);

    QPointer<QHttpClient> client = QHttpClient::createAutoDelete(0, nullptr);
    QSignalSpy done(client.data(), &QHttpClient::downloadCompleted);
    QString lastError;
    connect(client.data(), &QHttpClient::downloadCompleted, this,
            [&lastError](bool, QHttpClient* pHttp) { lastError = pHttp->lastError(); });
    QVERIFY(client->get(QUrl(raw.url(QStringLiteral("/quiet"))), 0, 0, 300));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), false);
    QCOMPARE(lastError, QStringLiteral("Time out."));
    QTRY_VERIFY(client.isNull());
    QTest::qWait(200);
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::noTimeoutAfterFirstData()
{
    RawTcpServer raw;
    QVERIFY(raw.start());
    raw.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false);

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QSignalSpy data(&client, &QHttpClient::readyRead);
    QVERIFY(client.get(QUrl(raw.url(QStringLiteral("/stall"))), 0, 0, 300));
    QTRY_VERIFY(data.count() >= 1);
    QTest::qWait(800);
    QCOMPARE(done.count(), 0);
    QCOMPARE(client.peekAll(), QByteArray("0123456789"));
    QCOMPARE(client.contentTotalLength(), qint64(100));
}

void TestHttpClient::repeatAllowedAfterTimeout()
{
    RawTcpServer raw;
    QVERIFY(raw.start());
    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    const QUrl url(raw.url(QStringLiteral("/quiet")));
    QVERIFY(client.get(url, 0, 0, 300));
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(client.get(url, 0, 0, 300));
    QTRY_COMPARE(done.count(), 2);
    // The repeat went out (Qt may send a request a second time on its own when the server drops
    // a reused connection before answering, which a loaded machine can bring about).
    QVERIFY(raw.requestHeads().size() >= 2);
}

void TestHttpClient::supersededRequestReportsFailure_data()
{
    QTest::addColumn<bool>("byPost");
    QTest::newRow("ranged GET") << false;
    QTest::newRow("POST") << true;
}

void TestHttpClient::supersededRequestReportsFailure()
{
    QFETCH(bool, byPost);
    RawTcpServer silent;
    QVERIFY(silent.start());
    HttpTestServer http;
    http.server().Get("/data", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100, 'd'), "application/octet-stream");
    });
    http.server().Post("/data", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, "application/octet-stream");
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(QUrl(silent.url(QStringLiteral("/first"))), 0, 0, 5000));
    QTRY_COMPARE(silent.requestHeads().size(), 1);
    // A GET queued behind the first request goes with it: the new request supersedes both.
    QVERIFY(client.get(QUrl(http.url(QStringLiteral("/queued"))), 0, 0, 5000));
    const QUrl second(http.url(QStringLiteral("/data")));
    if (byPost)
        QVERIFY(client.post(second, "p", 1, "text/plain", 5000));
    else
        QVERIFY(client.get(second, 10, 0, 5000));
    QCOMPARE(done.count(), 1); // the superseded request, at once
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(done.at(1).at(0).toBool(), true);
    QTest::qWait(100);
    QCOMPARE(done.count(), 2);
    QCOMPARE(http.requestCount(), 1); // "/data" only
    QVERIFY(client.pendingUrl.isEmpty());
}

void TestHttpClient::postSendsBodyAndContentType()
{
    HttpTestServer http;
    http.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "application/octet-stream");
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    const QByteArray payload("a=1&b=\0two", 10);
    QVERIFY(client.post(QUrl(http.url(QStringLiteral("/echo"))), payload.constData(), payload.size(),
                        "application/x-www-form-urlencoded", 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(client.peekAll(), QByteArray("application/x-www-form-urlencoded|") + payload);
}

void TestHttpClient::slowConsumerHoldsTransferBack()
{
    const qint64 total = 32LL * 1024 * 1024;
    std::atomic<qint64> written{0};
    HttpTestServer http;
    http.server().set_write_timeout(60, 0);
    servePattern(http, "/big", total, &written);
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(QUrl(http.url(QStringLiteral("/big"))), 0, 0, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(buffered(client) > QHttpClient::kHighWater, 10000);
    QTRY_VERIFY(pollRunning(client));
    // Nobody reads: once the kernel's socket buffers are full too, the peer must be stuck.
    qint64 before = -1;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const qint64 now = written.load();
                                 const bool stuck = now == before;
                                 before = now;
                                 QTest::qWait(300);
                                 return stuck;
                             }()),
                             60000); // a sanitized server on a busy machine fills the socket buffers slowly
    QVERIFY2(written.load() < total, QByteArray::number(written.load()));
    const qint64 bound = QHttpClient::kHighWater + QHttpClient::kReadSlice;
    QVERIFY2(buffered(client) <= bound, QByteArray::number(buffered(client)));
    QCOMPARE(done.count(), 0);

    // Now a consumer reads in slices; the buffer never exceeds the bound and nothing is lost.
    qint64 received = 0;
    qint64 peak = 0;
    bool intact = true;
    QTimer consumer;
    consumer.setInterval(5);
    connect(&consumer, &QTimer::timeout, this, [&] {
        peak = qMax(peak, buffered(client));
        QByteArray slice(512 * 1024, Qt::Uninitialized);
        const int n = client.read(slice.data(), slice.size());
        if (n > 0 && slice.left(n) != pattern(received, n))
            intact = false;
        received += n;
    });
    consumer.start();
    QTRY_VERIFY_WITH_TIMEOUT(received == total, 60000);
    QVERIFY(intact);
    QVERIFY2(peak <= bound, QByteArray::number(peak));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), true);
    QTRY_VERIFY(!pollRunning(client));
    QVERIFY(!client.reply);
}

void TestHttpClient::drainResumesAfterReplyFinished()
{
    // The first part fills our buffer exactly, and the drain that fills it empties the reply,
    // which gives Qt back all of its read buffer. Only then does the rest come: it fits that
    // buffer, so the reply finishes with it still inside. (Sent at once, Qt may hold part of the
    // rest back in its network thread until our buffer drains, and never finish meanwhile.)
    const qint64 first = QHttpClient::kHighWater + 1;
    const qint64 total = first + QHttpClient::kReadSlice;
    std::atomic<bool> sendRest{false};
    HttpTestServer http;
    http.server().Get("/mid", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<size_t>(total), "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const auto at = static_cast<qint64>(offset);
                                     while (at >= first && !sendRest.load()) {
                                         if (!http.waitOrStop(5))
                                             return false;
                                     }
                                     const qint64 end = at < first ? first : total;
                                     const int n = static_cast<int>(qMin<qint64>(qMin<qint64>(static_cast<qint64>(length), 65536), end - at));
                                     const QByteArray bytes = pattern(at, n);
                                     return sink.write(bytes.constData(), static_cast<size_t>(n));
                                 });
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(QUrl(http.url(QStringLiteral("/mid"))), 0, 0, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(buffered(client), first, 10000);
    sendRest = true;
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(buffered(client), first); // the rest still sits in the finished reply
    QVERIFY(client.reply);
    QCOMPARE(client.reply->bytesAvailable(), total - first);

    QByteArray all;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QByteArray slice(256 * 1024, Qt::Uninitialized);
                                 const int n = client.read(slice.data(), slice.size());
                                 all += slice.left(n);
                                 return all.size() == total;
                             }()),
                             5000);
    QCOMPARE(all, pattern(0, static_cast<int>(total)));
    QTRY_VERIFY(!client.reply);
    QVERIFY(!pollRunning(client));
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::smallPiecesMerge()
{
    // The server sends five 100-byte pieces, then one of 2000 bytes, each only after the client
    // has read the one before: every piece is a read of its own however loaded the machine is.
    HttpTestServer http;
    http.server().set_tcp_nodelay(true);
    std::atomic<int> piecesRead{0};
    http.server().Get("/pieces", [&http, &piecesRead](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(2500, "application/octet-stream",
                                 [&http, &piecesRead](size_t offset, size_t, httplib::DataSink& sink) {
                                     const int sent = offset < 500 ? int(offset / 100) : 5;
                                     while (piecesRead.load() < sent) {
                                         if (!http.waitOrStop(1))
                                             return false;
                                     }
                                     const std::string piece(offset < 500 ? 100 : 2000, offset < 500 ? 's' : 'L');
                                     return sink.write(piece.data(), piece.size());
                                 });
    });
    QVERIFY(http.start());

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QSignalSpy data(&client, &QHttpClient::readyRead);
    connect(&client, &QHttpClient::readyRead, this, [&client, &piecesRead] {
        piecesRead.store(int(qMin<qint64>(5, client.peekAll().size() / 100)));
    });
    QVERIFY(client.get(QUrl(http.url(QStringLiteral("/pieces"))), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QVERIFY2(data.count() >= 6, QByteArray::number(data.count()));
    QCOMPARE(chunkSizes(client), (QList<int>{500, 2000}));
    QCOMPARE(client.peekAll(), QByteArray(500, 's') + QByteArray(2000, 'L'));
}

void TestHttpClient::tls_data()
{
    QTest::addColumn<int>("cert");
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<bool>("ok");
    QTest::newRow("trusted CA") << int(HttpTestServer::Cert::Trusted) << true << true;
    QTest::newRow("CA not trusted") << int(HttpTestServer::Cert::Trusted) << false << false;
    QTest::newRow("wrong host") << int(HttpTestServer::Cert::WrongHost) << true << false;
    QTest::newRow("rogue CA") << int(HttpTestServer::Cert::Rogue) << true << false;
}

void TestHttpClient::tls()
{
    if (!QSslSocket::supportsSsl())
        QFAIL("Qt has no TLS backend here (libssl is needed)");
    QFETCH(int, cert);
    QFETCH(bool, trustCa);
    QFETCH(bool, ok);
    HttpTestServer https(static_cast<HttpTestServer::Cert>(cert));
    QVERIFY(https.isValid());
    https.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "application/octet-stream");
    });
    QVERIFY(https.start());
    if (!trustCa)
        endpoints().trustedCaFile.clear();

    QPointer<QHttpClient> client = QHttpClient::createAutoDelete(0, nullptr);
    QSignalSpy done(client.data(), &QHttpClient::downloadCompleted);
    QByteArray body;
    connect(client.data(), &QHttpClient::downloadCompleted, this,
            [&body](bool, QHttpClient* pHttp) { pHttp->peekAll(body); });
    QVERIFY(client->get(QUrl(https.url(QStringLiteral("/secure"))), 0, 0, 5000));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), ok);
    QCOMPARE(body, ok ? QByteArray("secret") : QByteArray());
    QTRY_VERIFY(client.isNull());
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
}

void TestHttpClient::errorLineHidesQueryAndUserInfo_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("HTTP error (Qt's text quotes the URL)") << false;
    QTest::newRow("time-out") << true;
}

void TestHttpClient::errorLineHidesQueryAndUserInfo()
{
    QFETCH(bool, silent);
    HttpTestServer http;
    QVERIFY(http.start());
    RawTcpServer raw;
    QVERIFY(raw.start());
    const quint16 port = silent ? raw.port() : http.port();
    const QUrl url(QStringLiteral("http://tech:pw-s3cret@127.0.0.1:%1/api/user/login?account=bob&password=s3cret%26x&source=pc").arg(port));

    QHttpClient client;
    QSignalSpy done(&client, &QHttpClient::downloadCompleted);
    QVERIFY(client.get(url, 0, 0, 400));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toBool(), false);
    const QStringList lines = g_messages.filter(QStringLiteral("http err("));
    QCOMPARE(lines.size(), 1);
    const QString line = lines.first();
    QVERIFY2(line.endsWith(QStringLiteral("): [http://127.0.0.1:%1/api/user/login]").arg(port)), qPrintable(line));
    for (const QString& text : {line, client.lastError()}) {
        QVERIFY2(!text.contains(QLatin1String("s3cret")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("account=")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("tech")), qPrintable(text));
    }
}

void TestHttpClient::conveniences()
{
    HttpTestServer http;
    http.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("n") + "," + req.get_param_value("s"), "application/octet-stream");
    });
    QVERIFY(http.start());
    const QByteArray base = http.url().toUtf8();

    Receiver receiver;
    QVERIFY(QHttpClient::query(&receiver, (base + "/echo?n=1&s=q").constData(), 7, 5000));
    QTRY_COMPARE(receiver.outcomes.size(), 1);
    QCOMPARE(receiver.outcomes.first(), true);
    QCOMPARE(receiver.tags.first(), 7);
    QCOMPARE(receiver.body, QByteArray("1,q"));

    QVERIFY(QHttpClient::queryf(&receiver, 9, "%s/echo?n=%d&s=%s", base.constData(), 42, "f"));
    QTRY_COMPARE(receiver.outcomes.size(), 2);
    QCOMPARE(receiver.tags.at(1), 9);
    QCOMPARE(receiver.body, QByteArray("42,f"));
    QTRY_COMPARE(receiver.findChildren<QHttpClient*>().size(), 0);

    QObject parent;
    QVERIFY(QHttpClient::getDetached(QString::fromUtf8(base) + QStringLiteral("/echo?n=5"), &parent, 5000));
    QCOMPARE(parent.findChildren<QHttpClient*>().size(), 1);
    QTRY_COMPARE(http.requestCount(), 3);
    QTRY_COMPARE(parent.findChildren<QHttpClient*>().size(), 0);
}

void TestHttpClient::urlBaseAndPath_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("https with port and query") << QUrl(QStringLiteral("https://cloud.test:11443/kiosk/a.html?x=1"))
                                               << QByteArray("https://cloud.test:11443") << QByteArray("/kiosk/a.html?x=1");
    QTest::newRow("http") << QUrl(QStringLiteral("http://h/p")) << QByteArray("http://h") << QByteArray("/p");
    QTest::newRow("no path") << QUrl(QStringLiteral("http://host")) << QByteArray("http://host") << QByteArray();
    QTest::newRow("empty") << QUrl() << QByteArray() << QByteArray();
}

void TestHttpClient::urlBaseAndPath()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, path);
    QHttpClient client;
    client.url = url;
    QCOMPARE(client.urlBase(), base);
    QCOMPARE(client.urlPath(), path);
}

QTEST_MAIN(TestHttpClient)
#include "tst_http_client.moc"
