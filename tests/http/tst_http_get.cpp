/*
 * Runs HttpGet against local test servers and checks its results, time limit, redirect rules,
 * certificate checks, body limit, log lines and lifetime. A _data slot supplies the rows; the test
 * starts its servers, begins a GET through Watched, lets the event loop run until a result is
 * stored, and compares it with the row. Watched keeps a guarded pointer, so tests can also see the
 * request being deleted. Two pieces of state outlive a row: the trusted CA path in endpoints() and
 * the captured log lines, and cleanup() resets both.
 */
#include "http/HttpGet.h"
#include "tests/support/TestHttpServer.h"
#include "util/Endpoints.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <limits>

using rdtest::HttpTestServer;
using rdtest::RawTcpServer;

namespace {

// Texts logged under rd.http since the last cleanup(). Tests count matching lines here, so one
// left over from an earlier row would spoil the count.
QStringList g_httpLines;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text of rd.http messages and passes each message, matching or not, to the handler that
// was installed before, so the normal test output still appears.
void captureHttpLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (qstrcmp(context.category, "rd.http") == 0)
        g_httpLines << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Where a request of a table row goes.
enum class Peer {
    Http,    // the cpp-httplib server of the row
    Raw,     // the raw TCP server of the row, answering the row's bytes
    Refused, // a loopback port bound without listening: refused at once
    None,    // no peer: the URL is not a web address
};

// A loopback port that refuses connections, held for as long as the object lives.
class RefusingPort
{
public:
    // Port 0 lets the system pick a free port. The socket is bound but never listens, so the port
    // stays taken by this process and a connection to it is refused instead of left waiting.
    RefusingPort() { bound = socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    [[nodiscard]] bool isBound() const { return bound; }
    [[nodiscard]] quint16 port() const { return socket.localPort(); }

private:
    QTcpSocket socket;
    bool bound = false;
};

// Starts a GET and keeps every result it reports, stamped when it arrives.
struct Watched {
    // The slot is connected after start() has returned, so a report made inside start() would be
    // missed; the tests rely on it coming later from the event loop, even for an address that is
    // turned down. The lambda holds this, so a Watched must stay in place until its request has
    // reported or is gone.
    Watched(const QUrl& url, int timeoutMs, QObject* parent = nullptr)
    {
        clock.start();
        handle = HttpGet::start(url, timeoutMs, parent);
        QObject::connect(handle.data(), &HttpGet::finished, handle.data(), [this](const HttpResult& result) {
            results << result;
            elapsedMs = clock.elapsed();
        });
    }
    QPointer<HttpGet> handle;
    QList<HttpResult> results;
    QElapsedTimer clock;
    qint64 elapsedMs = -1;
};

QString urlFor(Peer peer, const HttpTestServer& http, const RawTcpServer& raw, const RefusingPort& refusing,
               const QString& path)
{
    switch (peer) {
    case Peer::Http:
        return http.url(path);
    case Peer::Raw:
        return raw.url(path);
    case Peer::Refused:
        return QStringLiteral("http://127.0.0.1:%1%2").arg(refusing.port()).arg(path);
    case Peer::None:
        return QStringLiteral("file:///etc/hostname");
    }
    return {};
}

// A chunked body of total bytes (no length announced, so only the bytes themselves can tell),
// sent as fast as the client takes it.
httplib::ContentProviderWithoutLength chunked(const HttpTestServer& http, size_t total)
{
    // Called repeatedly with the number of bytes sent so far. For a total of 65537 the calls send
    // 65536 bytes, then 1, then close the body with done(). Returning false breaks the transfer
    // off, which ends even an endless body once the client hangs up or the server stops. http is
    // held by reference and must outlive the transfer.
    return [&http, total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
            sink.done();
            return true;
        }
        const std::string piece(std::min<size_t>(total - offset, 65536), 'y');
        return http.waitOrStop(0) && sink.write(piece.data(), piece.size());
    };
}

// The time-out came no earlier than its limit (the two clocks may round a millisecond apart).
bool reachedLimit(qint64 elapsedMs, int limitMs)
{
    return elapsedMs >= limitMs - 1;
}

} // namespace

// Needed to carry these types through QVariant, as QTest::addColumn() and QFETCH do. The macro has
// to stand outside any namespace and ahead of the first use as a column.
Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(rdtest::HttpTestServer::Cert)

class TestHttpGet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void reportsOnceThenDeletes_data();
    void reportsOnceThenDeletes();
    void redirectChain_data();
    void redirectChain();
    void redirectFailures_data();
    void redirectFailures();
    void tls_data();
    void tls();
    void unreadableCaFileWarnsOnce();
    void errorLineHidesQueryAndUserInfo_data();
    void errorLineHidesQueryAndUserInfo();
    void bodyIsBounded_data();
    void bodyIsBounded();
    void endedEarly_data();
    void endedEarly();

private:
    QString caFile;
};

void TestHttpGet::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("rd.http.debug=true"));
    g_previousHandler = qInstallMessageHandler(captureHttpLines);
    caFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
    QVERIFY2(QFile::exists(caFile), qPrintable(caFile));
    endpoints().trustedCaFile = caFile;
}

// Runs after each row, failed ones included, so a test may change the CA path and return early
// without undoing it.
void TestHttpGet::cleanup()
{
    endpoints().trustedCaFile = caFile;
    g_httpLines.clear();
}

// errorPrefix holds only the stable start of an error. For failures named by Qt that is the
// numeric code and a colon, such as "203: " for a 404, because the wording after it is Qt's own.
void TestHttpGet::reportsOnceThenDeletes_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("rawAnswer"); // what the raw server sends, keeping the connection
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorPrefix");
    const QString hello = QStringLiteral("/hello");
    QTest::newRow("200") << Peer::Http << hello << QByteArray() << 5000 << true << 200 << QByteArray("hello body") << QString();
    QTest::newRow("404") << Peer::Http << QStringLiteral("/missing") << QByteArray() << 5000 << false << 404 << QByteArray()
                         << QString::number(QNetworkReply::ContentNotFoundError) + QStringLiteral(": ");
    QTest::newRow("refused port") << Peer::Refused << hello << QByteArray() << 5000 << false << 0 << QByteArray()
                                  << QString::number(QNetworkReply::ConnectionRefusedError) + QStringLiteral(": ");
    // With an empty raw answer the server sends nothing while the connection stays open, so only
    // the 300 ms limit can end the request.
    QTest::newRow("silent peer") << Peer::Raw << hello << QByteArray() << 300 << false << 0 << QByteArray()
                                 << QStringLiteral("Time out.");
    // The time limit covers the whole exchange, not only the wait for the first body data.
    QTest::newRow("one byte, then a stall") << Peer::Raw << hello << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0")
                                            << 300 << false << 200 << QByteArray() << QStringLiteral("Time out.");
    QTest::newRow("not a web address") << Peer::None << hello << QByteArray() << 5000 << false << 0 << QByteArray()
                                       << QStringLiteral("Not a web address.");
}

void TestHttpGet::reportsOnceThenDeletes()
{
    QFETCH(Peer, peer);
    QFETCH(QString, path);
    QFETCH(QByteArray, rawAnswer);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorPrefix);
    HttpTestServer http;
    http.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello body", "application/octet-stream");
    });
    QVERIFY(http.start()); // every other path is 404
    RawTcpServer raw;
    QVERIFY(raw.start());
    // false keeps the connection open once the bytes are sent. A close would end the stalled rows
    // with another error before their time-out.
    raw.setResponse(rawAnswer, false);
    RefusingPort refusing;
    QVERIFY(refusing.isBound());

    Watched get(QUrl(urlFor(peer, http, raw, refusing, path)), timeoutMs);
    QTRY_COMPARE(get.results.size(), 1);
    const HttpResult result = get.results.first();
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.status, status);
    if (ok)
        QCOMPARE(result.body, body);
    QVERIFY2(result.error.startsWith(errorPrefix), qPrintable(result.error));
    QCOMPARE(result.error.isEmpty(), ok);
    if (errorPrefix == QLatin1String("Time out."))
        QVERIFY2(reachedLimit(get.elapsedMs, timeoutMs), qPrintable(QString::number(get.elapsedMs)));
    QTRY_VERIFY(get.handle.isNull());
    QCOMPARE(get.results.size(), 1); // deleted, it cannot report again
    // Every request shares the application's one manager.
    if (peer != Peer::None)
        QCOMPARE(QCoreApplication::instance()->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// The chain takes five answers, so 300 ms for each comes to 1500 ms against a limit of 600 ms. A
// limit that started afresh at each redirect would let the slow row succeed.
void TestHttpGet::redirectChain_data()
{
    QTest::addColumn<int>("hopDelayMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::newRow("within the limit") << 0 << 5000 << true;
    // Every hop answers well within the limit; together they do not.
    QTest::newRow("slower in total than the limit") << 300 << 600 << false;
}

void TestHttpGet::redirectChain()
{
    QFETCH(int, hopDelayMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    HttpTestServer http;
    // From /r/4 the targets run "/r/3", "2", "/r/1", "0". Even numbers send an absolute path, odd
    // ones a relative name that the client has to resolve against the current URL, so "2" received
    // at /r/3 means /r/2.
    http.server().Get(R"(/r/(\d+))", [&http, hopDelayMs](const httplib::Request& req, httplib::Response& res) {
        http.waitOrStop(hopDelayMs);
        const int n = std::stoi(req.matches[1]);
        if (n == 0)
            res.set_content("final", "application/octet-stream");
        else if (n % 2) // relative and absolute targets
            res.set_redirect(std::to_string(n - 1));
        else
            res.set_redirect("/r/" + std::to_string(n - 1));
    });
    QVERIFY(http.start());

    Watched get(QUrl(http.url(QStringLiteral("/r/4"))), timeoutMs);
    // Waits longer than either row's request limit, so a request that runs out of time is seen as
    // a result and not as a missing one.
    QTRY_COMPARE_WITH_TIMEOUT(get.results.size(), 1, 10000);
    const HttpResult result = get.results.first();
    QCOMPARE(result.ok, ok);
    if (ok) {
        QCOMPARE(result.body, QByteArray("final"));
        // One request each for /r/4, /r/3, /r/2, /r/1 and /r/0.
        QCOMPARE(http.requestCount(), 5);
    } else {
        QCOMPARE(result.error, QStringLiteral("Time out."));
        QVERIFY2(reachedLimit(get.elapsedMs, timeoutMs), qPrintable(QString::number(get.elapsedMs)));
    }
    QTRY_VERIFY(get.handle.isNull());
    QCOMPARE(get.results.size(), 1);
}

void TestHttpGet::redirectFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error");
    // The first request and kMaxRedirects followed redirects reach the server; the redirect in the
    // last answer is the one too many.
    QTest::newRow("endless (ping-pong)") << QStringLiteral("/ping") << HttpGet::kMaxRedirects + 1
                                         << QStringLiteral("Too many redirects.");
    QTest::newRow("to a local file") << QStringLiteral("/file") << 1 << QStringLiteral("Redirect refused.");
    QTest::newRow("to another scheme") << QStringLiteral("/ftp") << 1 << QStringLiteral("Redirect refused.");
}

void TestHttpGet::redirectFailures()
{
    QFETCH(QString, path);
    QFETCH(int, requests);
    QFETCH(QString, error);
    HttpTestServer http;
    http.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pong"); });
    http.server().Get("/pong", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ping"); });
    // Here and for /ftp the Location names a foreign scheme. Neither target is this server, so the
    // request count alone cannot tell a refusal from a fetch that was tried and failed; the exact
    // error text does.
    http.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/hostname");
    });
    http.server().Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", "ftp://127.0.0.1/pub");
    });
    QVERIFY(http.start());

    Watched get(QUrl(http.url(path)), 5000);
    QTRY_COMPARE(get.results.size(), 1);
    const HttpResult result = get.results.first();
    QCOMPARE(result.ok, false);
    QCOMPARE(result.error, error);
    QVERIFY(result.body.isEmpty());
    QTRY_VERIFY(get.handle.isNull());
    QCOMPARE(get.results.size(), 1);
    QCOMPARE(http.requestCount(), requests);
}

// cert belongs to the server asked first, hopCert to the redirect target. The redirect rows show
// that a good first connection, or a plain one, does not excuse the next server from its own
// certificate check.
void TestHttpGet::tls_data()
{
    QTest::addColumn<HttpTestServer::Cert>("cert");
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<bool>("redirected"); // the first server sends the request on to a second one
    QTest::addColumn<HttpTestServer::Cert>("hopCert");
    QTest::addColumn<bool>("ok");
    using Cert = HttpTestServer::Cert;
    QTest::newRow("trusted CA") << Cert::Trusted << true << false << Cert::None << true;
    QTest::newRow("CA not trusted") << Cert::Trusted << false << false << Cert::None << false;
    QTest::newRow("wrong host") << Cert::WrongHost << true << false << Cert::None << false;
    QTest::newRow("rogue CA") << Cert::Rogue << true << false << Cert::None << false;
    QTest::newRow("plain HTTP") << Cert::None << true << false << Cert::None << true;
    QTest::newRow("redirect to a trusted server") << Cert::Trusted << true << true << Cert::Trusted << true;
    QTest::newRow("redirect to a rogue CA") << Cert::Trusted << true << true << Cert::Rogue << false;
    QTest::newRow("plain HTTP redirected to a wrong host") << Cert::None << true << true << Cert::WrongHost << false;
}

void TestHttpGet::tls()
{
    // Fails instead of skipping, so a machine without TLS support cannot pass with these checks
    // left out.
    if (!QSslSocket::supportsSsl())
        QFAIL("Qt has no TLS backend here (libssl is needed)");
    QFETCH(HttpTestServer::Cert, cert);
    QFETCH(bool, trustCa);
    QFETCH(bool, redirected);
    QFETCH(HttpTestServer::Cert, hopCert);
    QFETCH(bool, ok);
    HttpTestServer hop(hopCert);
    QVERIFY(hop.isValid());
    hop.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "application/octet-stream");
    });
    QVERIFY(hop.start());
    HttpTestServer first(cert);
    QVERIFY(first.isValid());
    const std::string hopUrl = hop.url(QStringLiteral("/secure")).toStdString();
    first.server().Get("/secure", [redirected, hopUrl](const httplib::Request&, httplib::Response& res) {
        if (redirected)
            res.set_redirect(hopUrl);
        else
            res.set_content("secret", "application/octet-stream");
    });
    QVERIFY(first.start());
    // Has to happen before the request starts; cleanup() puts the path back.
    if (!trustCa)
        endpoints().trustedCaFile.clear();

    Watched get(QUrl(first.url(QStringLiteral("/secure"))), 5000);
    QTRY_COMPARE(get.results.size(), 1);
    QCOMPARE(get.results.first().ok, ok);
    QCOMPARE(get.results.first().body, ok ? QByteArray("secret") : QByteArray());
    // The certificate is judged during the TLS handshake, before an HTTP request is sent, so a
    // server with a bad one still counts 0. Rows without a redirect expect 0 as well.
    QCOMPARE(hop.requestCount(), redirected && ok ? 1 : 0); // a refused hop sees no request
    QTRY_VERIFY(get.handle.isNull());
    QCOMPARE(get.results.size(), 1);
}

void TestHttpGet::unreadableCaFileWarnsOnce()
{
    HttpTestServer https(HttpTestServer::Cert::Trusted);
    QVERIFY(https.isValid());
    QVERIFY(https.start());
    endpoints().trustedCaFile = QDir(QDir::tempPath()).filePath(QStringLiteral("rd-no-such-ca-%1.pem").arg(QCoreApplication::applicationPid()));
    QVERIFY(!QFile::exists(endpoints().trustedCaFile));
    for (int i = 0; i < 2; ++i) {
        Watched get(QUrl(https.url(QStringLiteral("/any"))), 5000);
        QTRY_COMPARE(get.results.size(), 1);
        QCOMPARE(get.results.first().ok, false); // the sandbox CA is not trusted without the file
    }
    QCOMPARE(g_httpLines.filter(QStringLiteral("trusted CA file unreadable")).size(), 1);
}

void TestHttpGet::errorLineHidesQueryAndUserInfo_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::newRow("HTTP error (Qt's text quotes the URL)") << Peer::Http;
    QTest::newRow("refused connection") << Peer::Refused;
    QTest::newRow("time-out") << Peer::Raw;
}

void TestHttpGet::errorLineHidesQueryAndUserInfo()
{
    QFETCH(Peer, peer);
    HttpTestServer http;
    QVERIFY(http.start());
    RawTcpServer raw;
    QVERIFY(raw.start());
    RefusingPort refusing;
    QVERIFY(refusing.isBound());
    const QUrl plain(urlFor(peer, http, raw, refusing, QStringLiteral("/api/user/login")));
    QUrl url(plain);
    // The text s3cret stands both in the user info and in the query, so the one search for it
    // below covers both places.
    url.setUserInfo(QStringLiteral("tech:pw-s3cret"));
    url.setQuery(QStringLiteral("account=bob&password=s3cret%26x&source=pc"));

    Watched get(url, 400);
    QTRY_COMPARE(get.results.size(), 1);
    QCOMPARE(get.results.first().ok, false);
    const QStringList lines = g_httpLines.filter(QStringLiteral("http err("));
    QCOMPARE(lines.size(), 1);
    const QString line = lines.first();
    // The line must end with the bare URL in brackets: scheme, host, port and path stay to show
    // which request failed, while user info and query are gone.
    QVERIFY2(line.endsWith(QStringLiteral("): [") + plain.toString() + QLatin1Char(']')), qPrintable(line));
    for (const QString& text : {line, get.results.first().error}) {
        QVERIFY2(!text.contains(QLatin1String("s3cret")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("account=")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("tech")), qPrintable(text));
    }
}

void TestHttpGet::bodyIsBounded_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("exactly the limit") << Peer::Http << QStringLiteral("/exact") << true;
    QTest::newRow("one byte more, chunked") << Peer::Http << QStringLiteral("/over") << false;
    QTest::newRow("endless, chunked") << Peer::Http << QStringLiteral("/endless") << false;
    // Refused from the announcement: waiting for the body would end in the time-out instead.
    QTest::newRow("announced too large, then silent") << Peer::Raw << QStringLiteral("/announced") << false;
}

void TestHttpGet::bodyIsBounded()
{
    QFETCH(Peer, peer);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    constexpr auto kLimit = static_cast<size_t>(HttpGet::kMaxBodyBytes);
    HttpTestServer http;
    http.server().Get("/exact", [](const httplib::Request&, httplib::Response& res) {
        // set_content() announces the full length, so both the announced size and the bytes
        // received sit exactly at the limit and must be accepted.
        res.set_content(std::string(kLimit, 'x'), "application/octet-stream");
    });
    http.server().Get("/over", [&http](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", chunked(http, kLimit + 1));
    });
    http.server().Get("/endless", [&http](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", chunked(http, std::numeric_limits<size_t>::max()));
    });
    QVERIFY(http.start());
    RawTcpServer raw;
    QVERIFY(raw.start());
    // Announces one byte more than the limit, sends two bytes and then keeps quiet with the
    // connection open. Only a check of the header can give the expected error before the 30 s
    // limit.
    raw.setResponse("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(HttpGet::kMaxBodyBytes + 1) + "\r\n\r\nzz", false);
    RefusingPort unused;

    Watched get(QUrl(urlFor(peer, http, raw, unused, path)), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(get.results.size(), 1, 30000);
    const HttpResult result = get.results.first();
    QCOMPARE(result.ok, ok);
    if (ok) {
        QCOMPARE(result.body, QByteArray(static_cast<int>(HttpGet::kMaxBodyBytes), 'x'));
    } else {
        QCOMPARE(result.error, QStringLiteral("Answer too large."));
        QVERIFY(result.body.isEmpty());
    }
    QTRY_VERIFY(get.handle.isNull());
}

void TestHttpGet::endedEarly_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("inSlot"); // ended while it reports, instead of while it waits
    QTest::addColumn<int>("reports");
    // Three ways of ending at two moments give six rows. In its own report the result has already
    // reached Watched, hence 1; a request ended while waiting must not report at all, hence 0.
    for (const char* how : {"cancel", "delete the handle", "delete its parent"}) {
        QTest::addRow("%s while waiting", how) << QString::fromLatin1(how) << false << 0;
        QTest::addRow("%s in its own report", how) << QString::fromLatin1(how) << true << 1;
    }
}

void TestHttpGet::endedEarly()
{
    QFETCH(QString, how);
    QFETCH(bool, inSlot);
    QFETCH(int, reports);
    // The answer waits until the test lets it go: the request is surely on its way meanwhile.
    std::atomic<bool> answer{false};
    HttpTestServer http;
    http.server().Get("/gated", [&http, &answer](const httplib::Request&, httplib::Response& res) {
        // Polls at 5 ms steps on a thread of the server, which is why answer is atomic. A false
        // from waitOrStop() ends the loop too, so the handler does not hang when the test returns
        // before setting answer.
        while (!answer.load() && http.waitOrStop(5)) {
        }
        res.set_content("late", "application/octet-stream");
    });
    http.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "application/octet-stream");
    });
    QVERIFY(http.start());

    auto* parent = new QObject;
    // Turns null if end() deletes the parent. The delete on the last line then does nothing, and
    // in the other cases it frees the parent.
    QPointer<QObject> parentAlive(parent);
    Watched get(QUrl(http.url(QStringLiteral("/gated"))), 10000, parent);
    const auto end = [&] {
        if (how == QLatin1String("cancel"))
            get.handle->cancel();
        else if (how == QLatin1String("delete the handle"))
            delete get.handle.data();
        else
            delete parent;
    };
    if (inSlot) {
        // Slots run in the order they were connected: Watched stores the result first, then end()
        // cancels or deletes the sender while it is still emitting. HttpGet therefore must not
        // touch its own members after the signal if it has been deleted.
        connect(get.handle.data(), &HttpGet::finished, this, end);
        answer = true;
        QTRY_COMPARE(get.results.size(), 1);
    } else {
        // Waits until the server has seen the request, so it is ended in flight and not before it
        // was sent. The answer is let go only after end(), so it cannot arrive first.
        QTRY_COMPARE(http.requestCount(), 1);
        end();
        answer = true;
    }
    QTRY_VERIFY(get.handle.isNull());
    // A later request on the same manager runs its course: the ended one's reply is gone
    // without reporting to anyone.
    Watched later(QUrl(http.url(QStringLiteral("/hello"))), 5000);
    QTRY_COMPARE(later.results.size(), 1);
    QCOMPARE(later.results.first().body, QByteArray("hello"));
    // Compared after the later request is done, which gives a stray report from the ended one time
    // to show up.
    QCOMPARE(get.results.size(), reports);
    delete parentAlive.data();
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_http_get.moc"
