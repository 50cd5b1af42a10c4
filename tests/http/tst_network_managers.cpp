/*
 * Checks that each thread gets one QNetworkAccessManager of its own, made on demand and gone when
 * the thread ends or when all are released. The tests compare manager addresses, watch lifetimes
 * through QPointer and read managerCount() before and after a step. That count covers the whole
 * process, so most checks are relative to a value taken earlier; only after releaseAllManagers()
 * are exact numbers expected.
 */
#include "http/HttpClient.h"
#include "http/NetworkManagers.h"
#include "tests/support/TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QtTest>

class TestNetworkManagers : public QObject
{
    Q_OBJECT
private slots:
    void sameThreadSameManager();
    void otherThreadOwnManagerGoneWithThread();
    void clientOnWorkerThreadUsesItsManager();
    void releaseAllEmpties();
};

void TestNetworkManagers::sameThreadSameManager()
{
    QNetworkAccessManager* first = managerForCurrentThread();
    QVERIFY(first);
    QCOMPARE(first->thread(), QThread::currentThread());
    // Without a parent, no QObject tree deletes the manager; its lifetime rests on the thread's
    // end or releaseAllManagers().
    QVERIFY(!first->parent());
    const std::size_t entries = managerCount();
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(managerForCurrentThread(), first);
    QCOMPARE(managerCount(), entries);
}

void TestNetworkManagers::otherThreadOwnManagerGoneWithThread()
{
    QNetworkAccessManager* mine = managerForCurrentThread();
    const std::size_t before = managerCount();
    QPointer<QNetworkAccessManager> theirs;
    QThread* owner = nullptr;
    std::size_t during = 0;
    QThread* worker = QThread::create([&] {
        theirs = managerForCurrentThread();
        owner = theirs->thread();
        during = managerCount();
    });
    worker->start();
    // wait() blocks this thread without running its event loop, so the worker's manager must be
    // destroyed by the ending thread itself. A deletion posted to this thread would still be
    // pending at the checks below.
    QVERIFY(worker->wait(5000));
    QCOMPARE(owner, worker);
    QCOMPARE(during, before + 1);
    // A finished thread's manager goes with it: a later thread reusing its id starts afresh.
    QVERIFY(theirs.isNull());
    QCOMPARE(managerCount(), before);
    QCOMPARE(managerForCurrentThread(), mine);
    delete worker;
}

void TestNetworkManagers::clientOnWorkerThreadUsesItsManager()
{
    rdtest::HttpTestServer http;
    http.server().Get("/t", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("threaded", "application/octet-stream");
    });
    QVERIFY(http.start());
    const QUrl url(http.url(QStringLiteral("/t")));

    bool ok = false;
    QByteArray body;
    QNetworkAccessManager* theirs = nullptr;
    // Loop and client are created inside the worker so that they belong to its thread. The
    // completion has to arrive through loop.exec(), since a quit() before exec() would have no
    // effect.
    QThread* worker = QThread::create([&] {
        QEventLoop loop;
        QHttpClient client;
        QObject::connect(&client, &QHttpClient::downloadCompleted, &loop, [&](bool bOk, QHttpClient* pHttp) {
            ok = bOk;
            pHttp->peekAll(body);
            loop.quit();
        });
        theirs = managerForCurrentThread();
        client.get(url, 0, 0, 5000);
        loop.exec();
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QVERIFY(ok);
    QCOMPARE(body, QByteArray("threaded"));
    QVERIFY(theirs != managerForCurrentThread());
}

void TestNetworkManagers::releaseAllEmpties()
{
    QPointer<QNetworkAccessManager> manager = managerForCurrentThread();
    QVERIFY(managerCount() >= 1);
    // Deletes at once: the QPointer is checked below without a turn of the event loop.
    releaseAllManagers();
    QCOMPARE(managerCount(), std::size_t(0));
    QVERIFY(manager.isNull());
    QVERIFY(managerForCurrentThread()); // made again on demand
    QCOMPARE(managerCount(), std::size_t(1));
}

QTEST_MAIN(TestNetworkManagers)
#include "tst_network_managers.moc"
